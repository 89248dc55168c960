/*
 * Gives a window its own handling of Escape and Return, as set by a DialogKeys value.
 * use_dialog_keys() installs an event filter that passes the window's key presses to
 * apply_dialog_keys(), where a result of true stops the event and false lets the window handle it
 * as usual.
 */
#include "app/dialog_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <utility>

namespace qf::app {

namespace {

class DialogKeyFilter : public QObject {
public:
    // The window is the filter's parent and deletes it, so window_ stays valid for as long as the
    // filter is in use.
    DialogKeyFilter(QWidget* window, DialogKeys keys) : QObject(window), window_(window), keys_(std::move(keys)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::KeyPress)
            return apply_dialog_keys(window_, static_cast<QKeyEvent*>(event), keys_);
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    DialogKeys keys_;
};

// A disabled or hidden button does not count as pressed, so Return goes on to the next rule.
bool press_focused(QWidget* window)
{
    auto* button = qobject_cast<QPushButton*>(window->focusWidget());
    if (!button || !button->isEnabled() || !button->isVisible()) return false;
    button->click();
    return true;
}

}  // namespace

bool apply_dialog_keys(QWidget* window, QKeyEvent* event, const DialogKeys& keys)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        switch (keys.escape) {
        case EscapeKey::pass_on: return false;
        case EscapeKey::close:
            event->accept();
            window->close();
            return true;
        case EscapeKey::ignore: event->accept(); return true;
        }
        return false;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // Enter on the number pad carries KeypadModifier, which is masked out so that it still counts
    // as plain; Shift+Return is passed on.
    if (keys.plain_return_only && (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    // The order matters: a focused button wins over on_return, which in turn wins over
    // return_passes_on.
    if (keys.press_focused_button && press_focused(window)) {
        event->accept();
        return true;
    }
    if (keys.on_return) {
        event->accept();
        keys.on_return();
        return true;
    }
    if (keys.return_passes_on) return false;
    // Swallowed on purpose, since a QDialog would otherwise click its default button.
    event->accept();
    return true;
}

void use_dialog_keys(QWidget* window, DialogKeys keys)
{
    window->installEventFilter(new DialogKeyFilter(window, std::move(keys)));
}

}  // namespace qf::app
