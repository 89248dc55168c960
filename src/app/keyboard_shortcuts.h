// Application-wide keyboard shortcuts with an exact test of the modifier
// keys (Ctrl+G and Ctrl+Shift+G are different shortcuts), display strings
// and a help window listing them by category. On macOS "ctrl" stands for
// the Command key.
#pragma once

#include <QDialog>
#include <QObject>
#include <QWidget>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QKeyEvent;

namespace qf::app {

class KeyboardShortcuts : public QObject {
    Q_OBJECT
public:
    struct Shortcut {
        std::vector<std::string> modifiers;  // lower case; "cmd" for "ctrl" on macOS
        std::string key;                     // as given
        std::function<void()> callback;
        std::string description;
        std::string category;
        std::string shortcut_str;            // "<Control-Shift-v>"
    };
    struct HelpEntry {
        std::string name;
        std::string display;
        std::string description;
    };

    // Modifier bits of a key event's state (others, such as Caps Lock, are
    // ignored).
    static constexpr int STATE_SHIFT = 1;
    static constexpr int STATE_CONTROL = 4;
    static constexpr int STATE_ALT = 131072;

    // An empty registry over `root`. `mac` forces the macOS behaviour on or
    // off (the running system decides when unset).
    explicit KeyboardShortcuts(QWidget* root, std::optional<bool> mac = std::nullopt);
    ~KeyboardShortcuts() override;

    void register_shortcut(const std::string& name, std::vector<std::string> modifiers, const std::string& key,
                           std::function<void()> callback, const std::string& description = {},
                           const std::string& category = "General");
    // Same as register_shortcut.
    void register_(const std::string& name, std::vector<std::string> modifiers, const std::string& key,
                   std::function<void()> callback, const std::string& description = {},
                   const std::string& category = "General")
    {
        register_shortcut(name, std::move(modifiers), key, std::move(callback), description, category);
    }
    void unregister(const std::string& name);

    // "Ctrl+Shift+V" (macOS: "⌘⇧V"); empty for an unknown name.
    std::string get_display_string(const std::string& name) const;
    // Categories in order of first registration, each with its shortcuts in
    // registration order.
    std::vector<std::pair<std::string, std::vector<HelpEntry>>> get_shortcuts_by_category() const;

    // Opens the help window (window-modal, not blocking) and returns it.
    QDialog* show_help_dialog();
    QDialog* show_help() { return show_help_dialog(); }

    // The handler of a shortcut for a key press with `state` (bits above):
    // true when the modifiers matched exactly and the action ran without
    // failing.
    bool handle(const std::string& name, int state);
    // Dispatches a key press of the toolkit (key name and state); true when
    // a bound pattern took it.
    bool dispatch_key(const std::string& key_name, int state);

    // The toolkit's key name of a key event ("g", "comma", "Return", ...),
    // empty for keys that are not bindable (a lone modifier).
    static std::string key_name_of(const QKeyEvent& event);
    static int state_of(const QKeyEvent& event);

    QPointer<QWidget> root;
    std::vector<std::pair<std::string, Shortcut>> shortcuts;  // registration order
    bool is_mac;

    static const std::vector<std::pair<std::string, std::string>>& special_keys();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Shortcut* find(const std::string& name);
    const Shortcut* find(const std::string& name) const;
    // Application-wide bindings: pattern -> shortcut name (a later binding of
    // the same pattern replaces the earlier one).
    std::vector<std::pair<std::string, std::string>> bindings_;
    QPointer<QDialog> help_dialog_;
};

// Same as KeyboardShortcuts.
using ShortcutManager = KeyboardShortcuts;

// A new registry over `root`.
KeyboardShortcuts* create_shortcuts_manager(QWidget* root);

}  // namespace qf::app
