// A self-contained theme manager: two named colour palettes (dark and
// light), a switch between them that sets the application's palette, an
// operation that colours a widget from the current palette, and a small
// theme-chooser dialog. The program's own look comes from the runtime
// settings and the style table; nothing else depends on this unit.
#pragma once

#include "app/palette.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QPushButton;
class QWidget;

namespace qf::app {

class Theme {
public:
    Theme(std::string name, std::vector<std::pair<std::string, std::string>> colors)
        : name(std::move(name)), colors(std::move(colors))
    {
    }

    // The colour of `key`, or `fallback`.
    std::string get(const std::string& key, const std::string& fallback = app::palette::BLACK) const;

    std::string name;
    std::vector<std::pair<std::string, std::string>> colors;  // 25 keys, in table order
};

// The two palettes.
std::shared_ptr<Theme> make_dark_theme();
std::shared_ptr<Theme> make_light_theme();

class ThemeManager {
public:
    // "dark" current; the application is not touched.
    ThemeManager();

    // Unknown key: debug line "[Theme] Unknown theme: <key>", nothing
    // changes. Otherwise makes it current, applies it and logs
    // "[Theme] Applied: <key>".
    void set_theme(const std::string& theme_key);
    std::string get_color(const std::string& key, const std::string& fallback = app::palette::BLACK) const;
    // "dark" becomes "light"; any other theme becomes "dark".
    void toggle_theme();

    // The appearance last applied to the application: "dark", "light" or
    // "system" (empty before the first apply), and its colour theme.
    const std::string& appearance_mode() const { return appearance_mode_; }
    const std::string& color_theme() const { return color_theme_; }

    std::map<std::string, std::shared_ptr<Theme>> themes;  // "dark", "light", "auto" (same object as "dark")
    std::string current_theme_name;
    std::shared_ptr<Theme> current_theme;

private:
    void apply_theme(const std::string& theme_key);
    std::string appearance_mode_;
    std::string color_theme_;
};

// The one process-wide manager, made at the first call.
ThemeManager& get_theme_manager();

// Base for widgets that follow the theme: subclasses colour themselves in
// apply_theme().
class ThemedWidget {
public:
    explicit ThemedWidget(ThemeManager* theme_manager = nullptr)
        : theme_manager(theme_manager ? theme_manager : &get_theme_manager())
    {
    }
    virtual ~ThemedWidget() = default;
    // Throws qf::NotImplementedError unless a subclass overrides it.
    virtual void apply_theme();
    void on_theme_changed() { apply_theme(); }

    ThemeManager* theme_manager;
};

// Colours a label, button, text entry or frame from the manager's palette
// (by its class name; the first match wins); other widgets are left alone.
void apply_theme_to_widget(QWidget* widget, ThemeManager* manager = nullptr);

class ThemeSettings {
public:
    // Opens (non-modal) the "Theme Settings" window and returns it.
    static QDialog* show_theme_selector(QWidget* parent, ThemeManager* manager = nullptr);
    // A 60-wide "🌙" button that toggles the theme.
    static QPushButton* create_theme_toggle_button(QWidget* parent, ThemeManager* manager = nullptr);
};

}  // namespace qf::app
