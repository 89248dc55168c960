/*
 * Builds small styled widgets from the core's style table and lets the core's centring routine
 * work on a real QWidget. The builders share two private helpers, one for coloured labels and one
 * for see-through frames, so fonts and colours are applied in one place. Each widget is created
 * under the given parent, which then owns it, but is not put into the parent's layout; placing it
 * is up to the caller.
 */
#include "app/style_widgets.h"

#include "app/text.h"
#include "app/ui_helpers.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qf::core {
namespace {

// Adapter between a QWidget and the core's centring interface. It borrows the widget and lives
// only for one center_window call.
class WidgetWindow : public CenterableWindow {
public:
    explicit WidgetWindow(QWidget* w) : w_(w) {}
    void finish_pending_layout() override
    {
        // A widget may have no layout. Activating one applies its pending changes now, before the
        // window is sized.
        if (w_->layout() != nullptr) w_->layout()->activate();
        // Handles queued events, so other slots can run in the middle of a centring call.
        QApplication::processEvents();
    }
    ScreenSize screen_size() const override
    {
        // Falls back to the primary screen when the widget reports none. With neither, the throw
        // below stops the call before a null screen is read.
        QScreen* screen = w_->screen() != nullptr ? w_->screen() : QGuiApplication::primaryScreen();
        if (screen == nullptr) throw std::runtime_error("no screen");
        const QRect g = screen->geometry();
        return {g.width(), g.height()};
    }
    void set_geometry(int x, int y, int width, int height) override
    {
        w_->resize(width, height);
        w_->move(x, y);
    }

private:
    QWidget* w_;
};

// The transparent background lets the card or page behind show through the text.
QLabel* label(QWidget* parent, const QString& text, const UiFont& font, std::string_view colour)
{
    auto* l = new QLabel(text, parent);
    l->setFont(to_qfont(font));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(app::qs(colour)));
    return l;
}

// The style has no selector, so it also reaches child widgets unless their own style sheet says
// otherwise.
QFrame* transparent_frame(QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setStyleSheet("background: transparent;");
    return f;
}

}  // namespace

QFont to_qfont(const UiFont& font)
{
    // The size is in points, so it follows the screen's DPI; Qt accepts only values above zero.
    QFont f(app::qs(font.family));
    f.setPointSize(font.size);
    f.setBold(font.bold);
    return f;
}

void center_window(QWidget* window, int width, int height) noexcept
{
    if (window == nullptr) return;
    // Passing the adapter selects the core's overload for CenterableWindow, so this is not a
    // recursive call.
    WidgetWindow adapter(window);
    center_window(adapter, width, height);
}

QFrame* ui_title(QWidget* parent, const QString& title, const QString& subtitle)
{
    auto* frame = transparent_frame(parent);
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(UI.PAD_X, 10, UI.PAD_X, 6);
    col->addWidget(label(frame, title, UI.H1, UI.TEXT_MAIN));
    // An empty subtitle adds no label, so no blank line or spacing is left under the title.
    if (!subtitle.isEmpty()) col->addWidget(label(frame, subtitle, UI.SM, UI.TEXT_MUTED));
    return frame;
}

std::pair<QFrame*, QFrame*> ui_card(QWidget* parent, const QString& title, const QString& subtitle)
{
    auto* card = new QFrame(parent);
    card->setObjectName("coreCard");
    // The object name in the selector keeps the background and rounded corners on the card itself;
    // without it the widgets inside would inherit them.
    card->setStyleSheet(QStringLiteral("#coreCard { background: %1; border-radius: 18px; }").arg(app::qs(GLASS_COLOR)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(UI.PAD_X, UI.PAD_Y, UI.PAD_X, UI.PAD_Y);
    if (!title.isEmpty()) col->addWidget(label(card, title, UI.SEC, UI.TEXT_MAIN));
    if (!subtitle.isEmpty()) col->addWidget(label(card, subtitle, UI.SM, UI.TEXT_MUTED));
    auto* body = transparent_frame(card);
    col->addWidget(body);
    // The body already has its column when it is returned. Callers add to body->layout(), since Qt
    // refuses a second layout on the same widget.
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(UI.CARD_PAD, UI.CARD_PAD, UI.CARD_PAD, UI.CARD_PAD);
    return {card, body};
}

QLabel* ui_section(QWidget* parent, const QString& text)
{
    return label(parent, text, UI.SEC, UI.TEXT_MAIN);
}

QLabel* ui_hint(QWidget* parent, const QString& text)
{
    auto* l = label(parent, text, UI.SM, UI.TEXT_MUTED);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// Comes without a layout, so the caller sets one. The 8 above is the frame's own margin and adds
// to whatever margins that layout has.
QFrame* ui_row(QWidget* parent)
{
    auto* row = transparent_frame(parent);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->setContentsMargins(0, 8, 0, 0);
    return row;
}

QPushButton* ui_button(QWidget* parent, const QString& text, std::function<void()> action, const QString& kind,
                       int width)
{
    // Starting from the primary pair means an unknown kind still leaves a valid pointer.
    const ButtonColors* pair = &UI.BTN_PRIMARY;
    if (kind == "neutral") pair = &UI.BTN_NEUTRAL;
    else if (kind == "success") pair = &UI.BTN_SUCCESS;
    else if (kind == "danger") pair = &UI.BTN_DANGER;
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(app::button_style(app::qs(pair->fg), app::qs(pair->hover)));
    // Zero or a negative width means the default: 0 gives BTN_W, 120 gives 120.
    button->setFixedWidth(width > 0 ? width : UI.BTN_W);
    // An empty action is not connected, because calling an empty std::function throws. The lambda
    // keeps its own copy of the action, so whatever that action refers to must stay valid as long
    // as the button can be clicked.
    if (action) QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
    return button;
}

void reveal_entry_temporarily(QLineEdit* entry, double seconds, const QString& mask)
{
    // The app:: prefix matters: without it this function would call itself.
    app::reveal_entry_temporarily(entry, seconds, mask);
}

}  // namespace qf::core
