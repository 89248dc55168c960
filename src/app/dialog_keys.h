// Return and Escape in a dialog or a tool window: one handler every window of
// the program uses instead of writing its own keyPressEvent.
//
// Use: in the window's constructor,
//     app::use_dialog_keys(this, {.escape = app::EscapeKey::close,
//                                 .on_return = [this] { save(); }});
// The window then sees Return and Escape as the rules say; every other key
// (and a key a child handled) goes on as before. A key event reaches the
// window only after its focused child left it (a line edit leaves Return, a
// button with auto-default takes it), so a child's own handling comes first.
#pragma once

#include <functional>

class QKeyEvent;
class QWidget;

namespace qf::app {

// What Escape does.
enum class EscapeKey {
    pass_on,  // the window's own handling (a QDialog rejects, a QWidget ignores)
    close,    // close() the window
    ignore,   // nothing, and the key goes no further
};

// The rules of a window. Return (or the keypad's Enter) first presses the
// focused push button when `press_focused_button` and that button is enabled
// and shown; otherwise it runs `on_return`; with neither, it does nothing and
// goes no further, unless `return_passes_on` gives it to the window's own
// handling. No button is ever pressed as a hidden default.
struct DialogKeys {
    EscapeKey escape = EscapeKey::pass_on;
    bool press_focused_button = true;
    std::function<void()> on_return = {};
    bool return_passes_on = false;
    // Return with Ctrl, Shift, Alt or Meta held is left alone (the keypad's
    // own modifier does not count).
    bool plain_return_only = false;
};

// Installs the rules on `window` (an event filter it owns). Call once.
void use_dialog_keys(QWidget* window, DialogKeys keys);

// The rules applied to one key event of `window`: true when they took it.
bool apply_dialog_keys(QWidget* window, QKeyEvent* event, const DialogKeys& keys);

}  // namespace qf::app
