/*
 * Runs named shortcuts from key presses seen anywhere in the application. Two lists work together:
 * shortcuts holds the records by name, and bindings_ maps a key pattern such as "<Control-s>" to a
 * name. A key press goes from eventFilter through key_name_of and state_of to dispatch_key, which
 * picks the best binding, and then to handle, which checks the modifiers exactly and runs the
 * callback. The same records supply the display strings and categories of the help dialog.
 */
#include "app/keyboard_shortcuts.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "common/errors.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <map>

namespace qf::app {

namespace {

constexpr const char* kLogUnit = "keyboard_shortcuts";

std::string lower(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of non-ASCII text can be when char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

bool has(const std::vector<std::string>& v, const char* x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

// The toolkit's key name of a registered key.
std::string key_name_for(const std::string& key)
{
    // Aliases meet here: "esc" and "escape" both become "Escape", "enter" becomes "Return". A key
    // that is not in the table keeps its spelling and case.
    const std::string k = lower(key);
    for (const auto& [name, toolkit] : KeyboardShortcuts::special_keys())
        if (name == k) return toolkit;
    return key;
}

// "<Control-Shift-v>": modifiers, in the given order, then the key.
std::string pattern_for(const std::vector<std::string>& modifiers, const std::string& key)
{
    // Expects lower-case names, which register_shortcut provides. A modifier not listed here is
    // left out of the pattern. The order given is kept, so shift before ctrl makes a different
    // pattern string from ctrl before shift.
    static const std::map<std::string, std::string> names = {
        {"ctrl", "Control"}, {"cmd", "Command"}, {"shift", "Shift"}, {"alt", "Alt"}, {"option", "Option"}};
    std::string mods;
    for (const auto& m : modifiers) {
        auto it = names.find(m);
        if (it != names.end()) mods += it->second + "-";
    }
    return "<" + mods + key_name_for(key) + ">";
}

// Splits a pattern into its modifier names and key name.
std::pair<std::vector<std::string>, std::string> split_pattern(const std::string& pattern)
{
    // Drops the angle brackets that pattern_for put around the body.
    std::string body = pattern.substr(1, pattern.size() - 2);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The key itself may be "-"? Keys are names, so split on every hyphen
    // but keep the last part as the key.
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A hyphen at the start of a part does not split. "Control-Shift-v" gives Control, Shift
        // and the key "v", while "Control--" gives Control and the key "-".
        if (body[i] == '-' && i > start) {
            parts.push_back(body.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string key = body.substr(start);
    return {parts, key};
}

int state_bits_for(const std::vector<std::string>& pattern_mods)
{
    int bits = 0;
    for (const auto& m : pattern_mods) {
        // Command shares the Control bit because Qt reports the Command key on macOS as
        // ControlModifier.
        if (m == "Control" || m == "Command") bits |= KeyboardShortcuts::STATE_CONTROL;
        if (m == "Shift") bits |= KeyboardShortcuts::STATE_SHIFT;
        if (m == "Alt" || m == "Option") bits |= KeyboardShortcuts::STATE_ALT;
    }
    return bits;
}

int bit_count(int v)
{
    int n = 0;
    // v &= v - 1 clears the lowest set bit, so the loop runs once per set bit: 5 becomes 4, then
    // 0, which counts 2.
    for (; v; v &= v - 1) ++n;
    return n;
}

bool is_dark_appearance()
{
    // Lightness runs from 0 to 255, so a window background in the lower half counts as dark.
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& KeyboardShortcuts::special_keys()
{
    // The left side is compared in lower case. The right side has to agree with the names
    // key_name_of returns, or the shortcut would never match a key press.
    static const std::vector<std::pair<std::string, std::string>> keys = {
        {"return", "Return"}, {"enter", "Return"},       {"esc", "Escape"},    {"escape", "Escape"},
        {"tab", "Tab"},       {"space", "space"},        {"backspace", "BackSpace"}, {"delete", "Delete"},
    };
    return keys;
}

KeyboardShortcuts::KeyboardShortcuts(QWidget* root_in, std::optional<bool> mac)
    : QObject(root_in), root(root_in)
{
#if defined(Q_OS_MACOS)
    is_mac = mac.value_or(true);
#else
    // A value passed in mac overrides the platform. is_mac decides both how ctrl is registered and
    // how shortcuts are displayed.
    is_mac = mac.value_or(false);
#endif
    // A filter on the application object sees the events of every window and widget, not just
    // those of root.
    if (qApp) qApp->installEventFilter(this);
}

KeyboardShortcuts::~KeyboardShortcuts()
{
    // The application object may already be gone when this runs, so qApp is checked again.
    if (qApp) qApp->removeEventFilter(this);
}

KeyboardShortcuts::Shortcut* KeyboardShortcuts::find(const std::string& name)
{
    // The pointer leads into shortcuts itself, so it should not be kept across a registration or
    // removal.
    for (auto& [n, s] : shortcuts)
        if (n == name) return &s;
    return nullptr;
}

const KeyboardShortcuts::Shortcut* KeyboardShortcuts::find(const std::string& name) const
{
    for (const auto& [n, s] : shortcuts)
        if (n == name) return &s;
    return nullptr;
}

void KeyboardShortcuts::register_shortcut(const std::string& name, std::vector<std::string> modifiers,
                                          const std::string& key, std::function<void()> callback,
                                          const std::string& description, const std::string& category)
{
    // Lower-casing comes before the record is built, because pattern_for and handle compare with
    // lower-case names. On a Mac, ctrl is turned into cmd: {"Ctrl"} with "S" is stored as cmd and
    // bound as "<Command-S>".
    for (auto& m : modifiers) {
        m = lower(m);
        if (is_mac && m == "ctrl") m = "cmd";
    }
    Shortcut record{modifiers, key, std::move(callback), description, category, pattern_for(modifiers, key)};
    // Registering a known name replaces its record in place, so it keeps its position in the help.
    if (Shortcut* existing = find(name))
        *existing = std::move(record);
    else
        shortcuts.emplace_back(name, std::move(record));

    const std::string pattern = find(name)->shortcut_str;
    // A pattern leads to one name. A second shortcut with the same pattern takes the binding over,
    // while the earlier record stays in shortcuts.
    auto it = std::find_if(bindings_.begin(), bindings_.end(), [&](const auto& b) { return b.first == pattern; });
    if (it != bindings_.end())
        it->second = name;
    else
        bindings_.emplace_back(pattern, name);
}

void KeyboardShortcuts::unregister(const std::string& name)
{
    auto it = std::find_if(shortcuts.begin(), shortcuts.end(), [&](const auto& s) { return s.first == name; });
    if (it == shortcuts.end()) return;
    const std::string pattern = it->second.shortcut_str;
    bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                   [&](const auto& b) { return b.first == pattern; }),
                    bindings_.end());
    shortcuts.erase(it);
}

std::string KeyboardShortcuts::get_display_string(const std::string& name) const
{
    const Shortcut* s = find(name);
    if (!s) return {};
    std::vector<std::string> parts;
    for (const auto& m : s->modifiers) {
        if (is_mac) {
            if (m == "cmd")
                parts.push_back("⌘");
            else if (m == "shift")
                parts.push_back("⇧");
            else if (m == "alt" || m == "option")
                parts.push_back("⌥");
            else if (m == "ctrl")
                parts.push_back("⌃");
            else
                parts.push_back(m);
        } else {
            if (m == "ctrl")
                parts.push_back("Ctrl");
            else if (m == "shift")
                parts.push_back("Shift");
            else if (m == "alt")
                parts.push_back("Alt");
            else {
                // Any other modifier is shown with a capital first letter, so "option" becomes
                // "Option".
                std::string cap = m;
                if (!cap.empty()) cap[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cap[0])));
                parts.push_back(cap);
            }
        }
    }
    parts.push_back(upper(s->key));
    std::string out;
    // Mac symbols stand next to each other, other names are joined by a plus: cmd, shift and "s"
    // give "⌘⇧S", while ctrl, shift and "s" give "Ctrl+Shift+S".
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i && !is_mac) out += "+";
        out += parts[i];
    }
    return out;
}

std::vector<std::pair<std::string, std::vector<KeyboardShortcuts::HelpEntry>>>
KeyboardShortcuts::get_shortcuts_by_category() const
{
    std::vector<std::pair<std::string, std::vector<HelpEntry>>> out;
    for (const auto& [name, s] : shortcuts) {
        // Categories appear in the order their first shortcut was registered, and entries keep
        // registration order within them.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& c) { return c.first == s.category; });
        if (it == out.end()) {
            out.emplace_back(s.category, std::vector<HelpEntry>{});
            // The iterator was end() and emplace_back may have invalidated it, so it is taken
            // again.
            it = std::prev(out.end());
        }
        it->second.push_back({name, get_display_string(name), s.description});
    }
    return out;
}

bool KeyboardShortcuts::handle(const std::string& name, int state)
{
    const Shortcut* s = find(name);
    if (!s) return false;
    const bool ctrl = (state & STATE_CONTROL) != 0;
    const bool shift = (state & STATE_SHIFT) != 0;
    const bool alt = (state & STATE_ALT) != 0;
    const bool ctrl_expected = has(s->modifiers, "ctrl") || has(s->modifiers, "cmd");
    const bool shift_expected = has(s->modifiers, "shift");
    const bool alt_expected = has(s->modifiers, "alt") || has(s->modifiers, "option");
    // The match is exact both ways. If only Ctrl+S is registered, pressing Ctrl+Shift+S still
    // selects it in dispatch_key, but the extra Shift makes this check refuse it and the key goes
    // on to the widget.
    if (ctrl != ctrl_expected || shift != shift_expected || alt != alt_expected) {
        log_debug(kLogUnit, "[DEBUG] Modifiers check FAILED for " + name);
        return false;
    }
    const auto callback = s->callback;  // the action may replace the record
    // After the error line, the failure also goes to standard error.
    const FailureReport traceback = [](QWidget*, const Failure& failure) {
        std::fprintf(stderr, "Traceback: %s: %s\n", failure.kind.c_str(), failure.text.c_str());
    };
    return run_action({.tag = "Shortcuts",
                       .unit = "keyboard_shortcuts",
                       .lead = "Failed to execute " + name + ": ",
                       .text = FailureText::text,
                       .report = traceback},
                      [&] {
                          // A shortcut may have been registered with an empty function, and
                          // calling one would throw std::bad_function_call.
                          if (callback) callback();
                      });
}

bool KeyboardShortcuts::dispatch_key(const std::string& key_name, int state)
{
    if (key_name.empty()) return false;
    // The most specific bound pattern whose modifiers are all down.
    const std::string* chosen = nullptr;
    // Starts below zero so that a pattern without modifiers, which counts 0 bits, can still be
    // chosen.
    int chosen_bits = -1;
    for (const auto& [pattern, name] : bindings_) {
        auto [mods, key] = split_pattern(pattern);
        // Ignoring case lets a key registered as "S" match the "s" that key_name_of returns.
        if (lower(key) != lower(key_name)) continue;
        const int bits = state_bits_for(mods);
        if ((state & bits) != bits) continue;
        // With Ctrl and Shift down, "<Control-Shift-v>" counts 2 and beats "<Control-v>" with 1.
        // On a tie the earlier binding stays.
        if (bit_count(bits) > chosen_bits) {
            chosen_bits = bit_count(bits);
            chosen = &name;
        }
    }
    if (!chosen) return false;
    // Copied because chosen points into bindings_, which the callback may change while handle
    // still holds a reference to the name.
    const std::string name = *chosen;
    return handle(name, state);
}

std::string KeyboardShortcuts::key_name_of(const QKeyEvent& event)
{
    const int key = event.key();
    // Qt gives a letter the same key code with or without Shift, so letters come out in lower case
    // and Shift is known only from state_of.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return "F" + std::to_string(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Comma: return "comma";
    case Qt::Key_Period: return "period";
    case Qt::Key_Minus: return "minus";
    case Qt::Key_Plus: return "plus";
    case Qt::Key_Slash: return "slash";
    // The keypad's Enter shares the name of the main Return key, so one registration serves both.
    case Qt::Key_Return:
    case Qt::Key_Enter: return "Return";
    case Qt::Key_Escape: return "Escape";
    case Qt::Key_Tab: return "Tab";
    case Qt::Key_Space: return "space";
    case Qt::Key_Backspace: return "BackSpace";
    case Qt::Key_Delete: return "Delete";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Down: return "Down";
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    // A key without a name here, such as Home or Ctrl pressed alone, gives an empty name, which
    // dispatch_key turns down at once.
    default: return {};
    }
}

int KeyboardShortcuts::state_of(const QKeyEvent& event)
{
    // Other modifiers are dropped, including the keypad's own, so Ctrl with the keypad's Enter
    // counts as Ctrl+Return.
    const auto mods = event.modifiers();
    int state = 0;
    if (mods & Qt::ControlModifier) state |= STATE_CONTROL;
    if (mods & Qt::ShiftModifier) state |= STATE_SHIFT;
    if (mods & Qt::AltModifier) state |= STATE_ALT;
    return state;
}

bool KeyboardShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    // Qt also delivers a key press to the native window object before the widget. Accepting
    // widgets only keeps one press from being handled at both stages.
    if (event->type() == QEvent::KeyPress && watched && watched->isWidgetType()) {
        bool dispatched = false;
        // An exception must not travel through Qt's event delivery. If one is thrown, dispatched
        // stays false and the key goes on as usual.
        run_action({.tag = "Shortcuts", .unit = "keyboard_shortcuts", .text = FailureText::text}, [&] {
            const auto* key = static_cast<QKeyEvent*>(event);
            dispatched = dispatch_key(key_name_of(*key), state_of(*key));
        });
        // Returning true stops the event, so the focused widget does not also act on the key.
        if (dispatched) return true;
    }
    return QObject::eventFilter(watched, event);
}

QDialog* KeyboardShortcuts::show_help_dialog()
{
    auto* dialog = new QDialog(root);
    // Closing deletes the dialog, so a caller must not use the returned pointer after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("shortcuts_help");
    dialog->setWindowTitle("Raccourcis Clavier - Quillforge");
    dialog->resize(600, 500);
    // Blocks the parent window while the dialog is open, yet show() below returns at once.
    dialog->setWindowModality(Qt::WindowModal);
    const bool dark = is_dark_appearance();

    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel("Raccourcis Clavier", dialog);
    QFont hf = heading->font();
    hf.setPointSize(20);
    hf.setBold(true);
    heading->setFont(hf);
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 20, 0, 10);
    layout->addWidget(heading);

    auto* scroll = new QScrollArea(dialog);
    scroll->setFixedSize(560, 380);
    // Lets the inner widget follow the width of the scroll area, which the stretch in each row
    // uses to push the keys to the right.
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* rows = new QVBoxLayout(inner);
    auto categories = get_shortcuts_by_category();
    // Sorted only in this local copy; the shortcuts inside a category stay in registration order.
    std::sort(categories.begin(), categories.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [category, entries] : categories) {
        auto* title = new QLabel(QString::fromStdString(category), inner);
        QFont tf = title->font();
        tf.setPointSize(14);
        tf.setBold(true);
        title->setFont(tf);
        title->setContentsMargins(0, 15, 0, 5);
        rows->addWidget(title);
        for (const auto& e : entries) {
            auto* row = new QHBoxLayout();
            auto* desc = new QLabel(QString::fromStdString(e.description), inner);
            auto* keys = new QLabel(QString::fromStdString(e.display), inner);
            keys->setObjectName("shortcut_display");
            QFont kf("Monaco");
            kf.setPointSize(11);
            keys->setFont(kf);
            // The colour is chosen once, when the dialog is built, and does not follow a later
            // change of appearance.
            keys->setStyleSheet(QString("background-color: %1; border-radius: 4px; padding: 2px 6px;")
                                    .arg(dark ? app::palette::TOOLTIP_BORDER_LIGHT : app::palette::GRAY85));
            row->addWidget(desc);
            row->addStretch(1);
            row->addWidget(keys);
            rows->addLayout(row);
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 0, Qt::AlignHCenter);

    auto* close = new QPushButton("Fermer", dialog);
    close->setFixedWidth(100);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    help_dialog_ = dialog;
    dialog->show();
    return dialog;
}

KeyboardShortcuts* create_shortcuts_manager(QWidget* root)
{
    // The root becomes the Qt parent and deletes the manager with itself. With a null root, the
    // caller has to delete it.
    return new KeyboardShortcuts(root);
}

}  // namespace qf::app
