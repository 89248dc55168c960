/*
 * Asks for an entry's one-time code secret and reports one of three outcomes: a text to store, an
 * empty text to remove the secret, or nothing when cancelled. Each edit runs check_secret(), which
 * only updates the status and preview labels. on_save() and on_remove() are the two places that
 * set the answer, and both do so before closing the dialog. show_totp_setup_dialog() runs it
 * modally and reads that answer afterwards.
 */
#include "vault/totp_setup_dialog.h"

#include "app/accessibility.h"
#include "app/palette.h"
#include "vault/totp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qf::vault {

TotpSetupDialog::TotpSetupDialog(QWidget* parent, const QString& current_secret) : QDialog(parent)
{
    setWindowTitle("Configure TOTP (2FA)");
    setFixedSize(480, 340);
    setModal(true);
    // Changing window flags of a shown dialog hides it (and ends a running
    // exec()), so the window is only raised and focused when it opens.
    QTimer::singleShot(0, this, [this] {
        // The zero delay makes this run from the event loop, once exec() has shown the window.
        raise();
        activateWindow();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    auto* panel = new QFrame(this);
    panel->setObjectName("totpSetupPanel");
    panel->setStyleSheet(app::css("#totpSetupPanel { background: @GLASS_COLOR; border-radius: 16px; }"));
    outer->addWidget(panel);
    auto* col = new QVBoxLayout(panel);

    auto* heading = new QLabel("Two-Factor Authentication (TOTP)", panel);
    heading->setStyleSheet(app::css("color: @SKY_400; font: bold 16pt 'Arial';"));
    col->addWidget(heading);
    auto* info = new QLabel("Enter the base32 secret from your authenticator app.\n"
                            "Accepts secrets from Google Authenticator, Authy, etc.",
                            panel);
    info->setWordWrap(true);
    info->setMaximumWidth(400);
    info->setStyleSheet(app::css("color: @TEXT_TERTIARY; font: 11pt 'Arial';"));
    col->addWidget(info);

    auto* row = new QHBoxLayout();
    auto* label = new QLabel("Secret:", panel);
    label->setFixedWidth(70);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet("font: 12pt 'Arial';");
    field_ = new QLineEdit(current_secret, panel);
    field_->setFixedWidth(300);
    field_->setPlaceholderText("QRTV7NMA4WZCUB6L");
    app::label_widget(label, field_);
    row->addWidget(label);
    row->addWidget(field_);
    row->addStretch(1);
    col->addLayout(row);

    status_ = new QLabel(panel);
    status_->setStyleSheet(app::css("color: @ACCENT_WARNING; font: 11pt 'Arial';"));
    col->addWidget(status_);
    preview_ = new QLabel(panel);
    preview_->setStyleSheet(app::css("color: @TOAST_SUCCESS; font: bold 22pt 'Courier';"));
    col->addWidget(preview_);

    auto* buttons = new QHBoxLayout();
    btn_save_ = new QPushButton("Save", panel);
    btn_save_->setFixedWidth(100);
    btn_save_->setStyleSheet(app::css(
        "QPushButton { background: @BUTTON_PRIMARY_HOVER; color: white; } QPushButton:hover { background: @BLUE_700; }"));
    buttons->addWidget(btn_save_);
    // Without a current secret there is nothing to remove, so btn_remove_ stays null and
    // remove_button() returns null.
    if (!current_secret.isEmpty()) {
        btn_remove_ = new QPushButton("Remove 2FA", panel);
        btn_remove_->setFixedWidth(110);
        btn_remove_->setStyleSheet(app::css(
            "QPushButton { background: @BTN_DANGER_HOVER; color: white; } QPushButton:hover { background: @RED_800; }"));
        buttons->addWidget(btn_remove_);
        connect(btn_remove_, &QPushButton::clicked, this, &TotpSetupDialog::on_remove);
    }
    btn_cancel_ = new QPushButton("Cancel", panel);
    btn_cancel_->setFixedWidth(80);
    btn_cancel_->setStyleSheet(app::css(
        "QPushButton { background: @BTN_NEUTRAL_HOVER; color: white; } QPushButton:hover { background: @GRAY_600; }"));
    buttons->addWidget(btn_cancel_);
    buttons->addStretch(1);
    col->addLayout(buttons);

    // textEdited fires for the user's edits only, not for text set by code.
    connect(field_, &QLineEdit::textEdited, this, [this] { check_secret(); });
    connect(btn_save_, &QPushButton::clicked, this, &TotpSetupDialog::on_save);
    connect(btn_cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The prefilled secret raises no textEdited, so its status and preview are asked for here.
    if (!current_secret.isEmpty()) check_secret();
    field_->setFocus();
}

// Judges the trimmed text and shows the result; it neither closes the dialog nor touches the
// answer, and Save stays enabled whatever it finds.
void TotpSetupDialog::check_secret()
{
    const QString text = field_->text().trimmed();
    // An empty field counts as neither valid nor invalid, so both labels go blank.
    if (text.isEmpty()) {
        status_->clear();
        preview_->clear();
        return;
    }
    const auto [ok, message] = validate_totp_secret(text);
    if (ok) {
        status_->setText("Valid secret");
        // The colour is set along with the text in both branches, because the label keeps the
        // style of the previous check.
        status_->setStyleSheet(app::css("color: @TOAST_SUCCESS; font: 11pt 'Arial';"));
        // No period or digit count is passed, so the preview uses the defaults of 30 seconds and 6
        // digits. It is computed once per check, not kept running by a timer.
        const auto code = generate_totp(text);
        preview_->setText(code ? format_totp_code(*code) : QString("------"));
    } else {
        status_->setText("Invalid: " + message);
        status_->setStyleSheet(app::css("color: @ACCENT_ERROR; font: 11pt 'Arial';"));
        preview_->clear();
    }
}

// Validates again, since the live check does not block Save. On a bad secret the reason is shown,
// the dialog stays open and the answer stays unset. A field holding only spaces trims to the empty
// text, skips validation and is saved as a removal, the same answer as on_remove() gives.
void TotpSetupDialog::on_save()
{
    const QString text = field_->text().trimmed();
    if (!text.isEmpty()) {
        const auto [ok, message] = validate_totp_secret(text);
        if (!ok) {
            status_->setText("Cannot save: " + message);
            status_->setStyleSheet(app::css("color: @ACCENT_ERROR; font: 11pt 'Arial';"));
            return;
        }
    }
    // Only the outer spaces are gone: spaces or dashes inside the secret are kept in the answer,
    // and clean_totp_secret() is what strips those.
    answer_ = text;
    accept();
}

void TotpSetupDialog::on_remove()
{
    // An empty QString still fills the optional; that is how a caller tells removal from
    // cancelling, where the optional holds nothing.
    answer_ = QString();
    accept();
}

// The result code of exec() is not needed, because a cancelled dialog leaves the answer unset. The
// return type is a value, so the answer is copied out before the local dialog is destroyed.
std::optional<QString> show_totp_setup_dialog(QWidget* parent, const QString& current_secret)
{
    TotpSetupDialog dialog(parent, current_secret);
    dialog.exec();
    return dialog.answer();
}

}  // namespace qf::vault
