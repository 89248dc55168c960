/*
 * Keeps one secret's code, countdown and progress bar up to date on screen and copies the shown
 * code on request. start() sets the running flag and calls tick(), which fills the labels, hands
 * the bar its share of the period and arms the timer for the next tick; stop() breaks that chain.
 * The widgets belong to the Qt frame and are held through QPointer, because the parent window may
 * delete them before this object goes. The constructor only builds the frame, so the placeholder
 * stays until start() is called.
 */
#include "vault/totp_manager.h"

#include "app/log.h"
#include "app/palette.h"
#include "app/ui_kit.h"
#include "core/secret.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace qf::vault {

namespace {

constexpr const char* kUnit = "vault.totp_manager";

// The progress bar under the code: a track and a fill whose width and colour
// follow the seconds left.
class TotpBar : public QWidget {
public:
    explicit TotpBar(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(4);
        fill_ = new QWidget(this);
        setAutoFillBackground(true);
        setStyleSheet(app::css("background: @BG_SECONDARY;"));
    }
    void set_ratio(double ratio)
    {
        ratio_ = ratio;
        redraw();
    }

protected:
    void resizeEvent(QResizeEvent*) override { redraw(); }

private:
    // A width of 0 or 1 means the bar has no usable size yet, so 200 pixels stand in until
    // resizeEvent() draws it again. With 15 of 30 seconds left the ratio is 0.5, and a 300-pixel
    // bar gets a 150-pixel fill.
    void redraw()
    {
        const int bar_width = width() > 1 ? width() : 200;
        const int fill = static_cast<int>(std::floor(bar_width * ratio_));
        // Both limits are exclusive: in a 30-second period, 13 seconds still give the success
        // colour, 12 (exactly 0.4) the warning colour, and 6 (exactly 0.2) the error colour.
        const char* colour = ratio_ > 0.4   ? app::palette::TOAST_SUCCESS
                             : ratio_ > 0.2 ? app::palette::ACCENT_WARNING
                                            : app::palette::ACCENT_ERROR;
        fill_->setStyleSheet(QString("background: %1;").arg(colour));
        fill_->setGeometry(0, 0, fill, 4);
        fill_->setVisible(fill > 0);
    }
    QWidget* fill_;
    double ratio_ = 1.0;
};

}  // namespace

// A zero or negative period becomes 30, which also keeps the division in tick() away from zero.
TOTPWidget::TOTPWidget(QWidget* parent, const QString& secret, int period)
    : secret_(secret), period_(period > 0 ? period : 30)
{
    frame_ = new QFrame(parent);
    frame_->setObjectName("totpFrame");
    frame_->setStyleSheet(
        app::css("#totpFrame { background: @GLASS_COLOR; border: 1px solid @NAVY; border-radius: 10px; }"));
    auto* outer = new QVBoxLayout(frame_);
    outer->setContentsMargins(12, 6, 12, 6);
    auto* row = new QHBoxLayout();
    auto* title = new QLabel("2FA Code", frame_);
    title->setStyleSheet(app::css("color: @SLATE_500; font: bold 10pt 'Arial';"));
    // copy_code() compares against this placeholder, so the two texts must stay the same.
    lbl_code_ = new QLabel("------", frame_);
    lbl_code_->setStyleSheet(app::css("color: @SKY_400; font: bold 20pt 'Courier';"));
    lbl_countdown_ = new QLabel("30s", frame_);
    lbl_countdown_->setFixedWidth(36);
    lbl_countdown_->setStyleSheet(app::css("color: @TEXT_TERTIARY; font: 11pt 'Arial';"));
    btn_copy_ = new QPushButton("Copy", frame_);
    btn_copy_->setFixedSize(60, 28);
    btn_copy_->setStyleSheet(
        app::css("QPushButton { background: @NAVY; color: white; font: 11pt 'Arial'; border-radius: 6px; }"
                 "QPushButton:hover { background: @BUTTON_PRIMARY_HOVER; }"));
    row->addWidget(title);
    row->addWidget(lbl_code_);
    row->addStretch(1);
    row->addWidget(lbl_countdown_);
    row->addWidget(btn_copy_);
    outer->addLayout(row);
    bar_ = new TotpBar(frame_);
    outer->addWidget(bar_);
    if (parent && parent->layout()) parent->layout()->addWidget(frame_);
    timer_ = new QTimer(frame_);
    // Single-shot, because tick() arms it again when its work is done; ticks therefore cannot pile
    // up behind a slow one.
    timer_->setSingleShot(true);
    timer_->setInterval(1000);
    // With the frame as context, the connection ends when the frame is deleted.
    QObject::connect(timer_, &QTimer::timeout, frame_, [this] { tick(); });
    QObject::connect(btn_copy_, &QPushButton::clicked, frame_, [this] {
        // Qt does not support exceptions thrown through its signal delivery, so none may leave
        // this handler.
        try {
            copy_code();
        } catch (...) {
            app::log_debug(kUnit, "[TOTP] copy error");
        }
    });
}

// The ticks stop before the secret is wiped, since tick() computes from it.
TOTPWidget::~TOTPWidget()
{
    destroy();
    core::wipe(secret_);
}

void TOTPWidget::start()
{
    running_ = true;
    tick();
}

void TOTPWidget::stop()
{
    running_ = false;
    if (timer_) timer_->stop();
}

// deleteLater() leaves the frame alive until control returns to the event loop, so this may run
// inside a handler of one of its children. Clearing frame_ at once makes a late tick() return
// early and a second destroy() harmless.
void TOTPWidget::destroy()
{
    stop();
    if (frame_) {
        frame_->hide();
        frame_->deleteLater();
        frame_ = nullptr;
    }
}

QString TOTPWidget::code_text() const { return lbl_code_ ? lbl_code_->text() : QString(); }
QString TOTPWidget::countdown_text() const { return lbl_countdown_ ? lbl_countdown_->text() : QString(); }

void TOTPWidget::tick()
{
    if (!running_ || !frame_) return;
    try {
        const auto code = generate_totp(secret_, period_);
        const int remaining = totp_remaining_seconds(period_);
        lbl_code_->setText(code ? format_totp_code(*code) : QString("ERROR"));
        lbl_countdown_->setText(QString("%1s").arg(remaining));
        // The cast holds because bar_ is only ever given a TotpBar.
        static_cast<TotpBar*>(bar_.data())->set_ratio(static_cast<double>(remaining) / period_);
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[TOTP] tick error: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a caught error too, so a failed refresh is tried again a second later.
    if (running_ && timer_) timer_->start();
}

// Takes the label's text instead of computing a code, so the clipboard gets what the user sees
// even when the period has just turned.
void TOTPWidget::copy_code()
{
    const QString shown = code_text();
    if (shown.isEmpty() || shown == "------" || shown == "ERROR") return;
    if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(shown);
    btn_copy_->setText("Copied!");
    QPointer<QPushButton> button = btn_copy_;
    // The button may be deleted within the 1.5 seconds; the context object and the QPointer both
    // cover that.
    QTimer::singleShot(1500, btn_copy_, [button] {
        if (button) button->setText("Copy");
    });
    app::toast(frame_ ? frame_->window() : nullptr, "Code 2FA copié dans le presse-papiers", "success");
}

}  // namespace qf::vault
