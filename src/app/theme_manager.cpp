/*
 * Keeps the dark and light colour tables and puts the chosen one into the application's QPalette.
 * A choice enters through set_theme, which finds the key in the themes map, makes that table
 * current and hands the key to apply_theme to build the palette. Colour lookups go through
 * get_color to the current table, which is also where apply_theme_to_widget takes its style sheet
 * colours. The chooser window and the toggle button work on the shared manager unless the caller
 * passes another, and hold a raw pointer to it, so it must outlive them.
 */
#include "app/theme_manager.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "common/errors.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qf::app {

namespace {

constexpr const char* kLogUnit = "dark_mode";

// The rgba form is split by hand because QColor's text constructor takes colour names and # forms
// but not CSS rgba(). Text that does not split into four parts goes on to QColor, which gives an
// invalid colour for a text it cannot read.
QColor css_color(const std::string& text)
{
    // "rgba(r, g, b, a)" as well as "#rrggbb".
    const QString t = QString::fromStdString(text).trimmed();
    if (t.startsWith("rgba(") && t.endsWith(")")) {
        // Cuts the five characters of "rgba(" and the closing bracket: "rgba(0, 0, 0, 0.5)" has 18
        // characters, so mid(5, 12) leaves "0, 0, 0, 0.5".
        const QStringList parts = t.mid(5, t.size() - 6).split(',');
        if (parts.size() == 4) {
            QColor c(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt());
            // CSS gives alpha as a fraction from 0 to 1 while the other three parts run from 0 to
            // 255, hence setAlphaF and not a fourth constructor argument.
            c.setAlphaF(static_cast<float>(parts[3].trimmed().toDouble()));
            return c;
        }
    }
    return QColor(t);
}

// Maps theme keys to Qt's colour roles. setColor without a group sets active, inactive and
// disabled alike, so disabled text gets the normal text colour. A key missing from the table comes
// back as get()'s default, so a misspelt key shows as black instead of failing.
QPalette palette_of(const Theme& theme)
{
    QPalette p;
    auto c = [&theme](const char* key) { return css_color(theme.get(key)); };
    p.setColor(QPalette::Window, c("bg_primary"));
    p.setColor(QPalette::WindowText, c("text_primary"));
    p.setColor(QPalette::Base, c("input_bg"));
    p.setColor(QPalette::AlternateBase, c("bg_secondary"));
    p.setColor(QPalette::Text, c("text_primary"));
    p.setColor(QPalette::PlaceholderText, c("text_tertiary"));
    p.setColor(QPalette::Button, c("bg_secondary"));
    p.setColor(QPalette::ButtonText, c("text_primary"));
    p.setColor(QPalette::ToolTipBase, c("bg_tertiary"));
    p.setColor(QPalette::ToolTipText, c("text_primary"));
    p.setColor(QPalette::Mid, c("border"));
    p.setColor(QPalette::Highlight, c("accent_primary"));
    p.setColor(QPalette::HighlightedText, QColor(app::palette::WHITE));
    p.setColor(QPalette::Link, c("accent_primary"));
    return p;
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

// Searches from the front, so the first of two equal keys wins. The result is a copy and stays
// valid when the table changes.
std::string Theme::get(const std::string& key, const std::string& fallback) const
{
    for (const auto& [k, v] : colors)
        if (k == key) return v;
    return fallback;
}

// The keys must match those of make_light_theme: callers ask by key whichever theme is current,
// and a key missing from one table would give the fallback there.
std::shared_ptr<Theme> make_dark_theme()
{
    return std::make_shared<Theme>("Dark", std::vector<std::pair<std::string, std::string>>{
                                               {"bg_primary", app::palette::GLASS_COLOR},
                                               {"bg_secondary", app::palette::BG_SECONDARY},
                                               {"bg_tertiary", app::palette::BG_TERTIARY},
                                               {"text_primary", app::palette::TEXT_PRIMARY},
                                               {"text_secondary", app::palette::TEXT_SECONDARY},
                                               {"text_tertiary", app::palette::TEXT_TERTIARY},
                                               {"accent_primary", app::palette::ACCENT_PRIMARY},
                                               {"accent_success", app::palette::ACCENT_SUCCESS},
                                               {"accent_warning", app::palette::ACCENT_WARNING},
                                               {"accent_error", app::palette::ACCENT_ERROR},
                                               {"accent_info", app::palette::ACCENT_INFO},
                                               {"border", app::palette::BORDER},
                                               {"border_light", app::palette::BG_TERTIARY},
                                               {"shadow", app::palette::DARK_SHADOW},
                                               {"button_primary", app::palette::ACCENT_PRIMARY},
                                               {"button_primary_hover", app::palette::BUTTON_PRIMARY_HOVER},
                                               {"button_success", app::palette::ACCENT_SUCCESS},
                                               {"button_success_hover", app::palette::BUTTON_SUCCESS_HOVER},
                                               {"button_danger", app::palette::ACCENT_ERROR},
                                               {"button_danger_hover", app::palette::BUTTON_DANGER_HOVER},
                                               {"input_bg", app::palette::BG_SECONDARY},
                                               {"input_border", app::palette::BORDER},
                                               {"input_focus", app::palette::ACCENT_PRIMARY},
                                               {"glass", app::palette::DARK_GLASS},
                                               {"overlay", app::palette::DARK_OVERLAY},
                                           });
}

// Several constants change roles against the dark table: GLASS_COLOR, the window colour there, is
// the main text colour here, and BORDER and TEXT_SECONDARY trade places between secondary text and
// borders. Changing one of them in the palette therefore shows in both themes. The accent and
// button colours are the same in both.
std::shared_ptr<Theme> make_light_theme()
{
    return std::make_shared<Theme>("Light", std::vector<std::pair<std::string, std::string>>{
                                                {"bg_primary", app::palette::WHITE},
                                                {"bg_secondary", app::palette::LIGHT_BG_SECONDARY},
                                                {"bg_tertiary", app::palette::LIGHT_BG_TERTIARY},
                                                {"text_primary", app::palette::GLASS_COLOR},
                                                {"text_secondary", app::palette::BORDER},
                                                {"text_tertiary", app::palette::TEXT_TERTIARY},
                                                {"accent_primary", app::palette::ACCENT_PRIMARY},
                                                {"accent_success", app::palette::ACCENT_SUCCESS},
                                                {"accent_warning", app::palette::ACCENT_WARNING},
                                                {"accent_error", app::palette::ACCENT_ERROR},
                                                {"accent_info", app::palette::ACCENT_INFO},
                                                {"border", app::palette::TEXT_SECONDARY},
                                                {"border_light", app::palette::LIGHT_BG_TERTIARY},
                                                {"shadow", app::palette::LIGHT_SHADOW},
                                                {"button_primary", app::palette::ACCENT_PRIMARY},
                                                {"button_primary_hover", app::palette::BUTTON_PRIMARY_HOVER},
                                                {"button_success", app::palette::ACCENT_SUCCESS},
                                                {"button_success_hover", app::palette::BUTTON_SUCCESS_HOVER},
                                                {"button_danger", app::palette::ACCENT_ERROR},
                                                {"button_danger_hover", app::palette::BUTTON_DANGER_HOVER},
                                                {"input_bg", app::palette::WHITE},
                                                {"input_border", app::palette::TEXT_SECONDARY},
                                                {"input_focus", app::palette::ACCENT_PRIMARY},
                                                {"glass", app::palette::LIGHT_GLASS},
                                                {"overlay", app::palette::LIGHT_OVERLAY},
                                            });
}

ThemeManager::ThemeManager()
{
    auto dark = make_dark_theme();
    themes["dark"] = dark;
    themes["light"] = make_light_theme();
    // Shares the dark object instead of copying it, so a colour edited under "dark" changes under
    // "auto" too.
    themes["auto"] = dark;
    // Assigned directly, since set_theme would also call apply_theme and replace the application's
    // palette.
    current_theme_name = "dark";
    current_theme = dark;
}

void ThemeManager::set_theme(const std::string& theme_key)
{
    auto it = themes.find(theme_key);
    // Leaving before the first assignment keeps the name, the table and the applied palette in
    // step when the key is unknown.
    if (it == themes.end()) {
        log_debug(kLogUnit, "[Theme] Unknown theme: " + theme_key);
        return;
    }
    current_theme_name = theme_key;
    current_theme = it->second;
    apply_theme(theme_key);
    log_debug(kLogUnit, "[Theme] Applied: " + theme_key);
}

// Takes the palette from a table for "dark" and "light"; another key gets the standard palette of
// the widget style and the mode "system". Under "auto", get_color therefore still answers from the
// dark table while the application has the style's colours. set_theme has already found the key in
// the map, so at() finds it too.
void ThemeManager::apply_theme(const std::string& theme_key)
{
    QPalette palette;
    if (theme_key == "dark") {
        appearance_mode_ = "dark";
        palette = palette_of(*themes.at("dark"));
    } else if (theme_key == "light") {
        appearance_mode_ = "light";
        palette = palette_of(*themes.at("light"));
    } else {
        appearance_mode_ = "system";
        palette = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
    }
    color_theme_ = "blue";
    // Matters for the standard palette, which brings its own highlight; the dark and light tables
    // as built above already have ACCENT_PRIMARY here.
    palette.setColor(QPalette::Highlight, QColor(app::palette::ACCENT_PRIMARY));
    // The cast gives null when the application object is missing or is not a QApplication. The
    // mode and colour theme are then still recorded, but no palette is set.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::setPalette(palette);
}

std::string ThemeManager::get_color(const std::string& key, const std::string& fallback) const
{
    // current_theme is public and may be reset to null; the fallback then answers for the missing
    // table.
    return current_theme ? current_theme->get(key, fallback) : fallback;
}

void ThemeManager::toggle_theme()
{
    // Tests the name and not the table: "auto" shares the dark table but has another name, so it
    // goes to "dark" first and to "light" at the next call.
    set_theme(current_theme_name == "dark" ? "light" : "dark");
}

ThemeManager& get_theme_manager()
{
    // A function-local static is built once, even if several threads make the first call, and
    // lives until the program ends, so widgets and handlers can keep a raw pointer to it.
    static ThemeManager manager;
    return manager;
}

// Not pure virtual, so a subclass without an override still compiles and can be created; the
// omission shows at the first call, also when that comes through on_theme_changed().
void ThemedWidget::apply_theme()
{
    throw NotImplementedError("Subclasses must implement apply_theme()");
}

// Writes the colours of the moment into the widget's own style sheet, replacing what was there.
// Nothing ties the widget to the manager afterwards, so call it again after a theme change.
void apply_theme_to_widget(QWidget* widget, ThemeManager* manager)
{
    if (!widget) return;
    ThemeManager& m = manager ? *manager : get_theme_manager();
    // className() names the nearest class that has Q_OBJECT, so a subclass without the macro is
    // matched and styled under its base's name.
    const QString cls = QString::fromLatin1(widget->metaObject()->className());
    const auto color = [&m](const char* key) { return q(m.get_color(key)); };
    // The words are searched as substrings, so the order of the tests decides when two fit: a
    // class called "LabelButton" would be coloured as a label, and a QRadioButton takes the button
    // branch.
    if (cls.contains("Label")) {
        widget->setStyleSheet(
            QString("color: %1; background-color: %2;").arg(color("text_primary"), color("bg_secondary")));
    } else if (cls.contains("Button")) {
        // A button needs a selector, because a bare list of declarations has no place for the
        // :hover rule. arg() puts the class name into both %1 marks.
        widget->setStyleSheet(QString("%1 { background-color: %2; color: %3; } %1:hover { background-color: %4; }")
                                  .arg(cls, color("button_primary"), color("text_primary"),
                                       color("button_primary_hover")));
    } else if (cls.contains("Entry") || cls.contains("LineEdit")) {
        widget->setStyleSheet(QString("background-color: %1; border: 1px solid %2; color: %3;")
                                  .arg(color("input_bg"), color("input_border"), color("text_primary")));
    } else if (cls.contains("Frame")) {
        widget->setStyleSheet(
            QString("background-color: %1; border: 1px solid %2;").arg(color("bg_secondary"), color("border")));
    }
}

QDialog* ThemeSettings::show_theme_selector(QWidget* parent, ThemeManager* manager)
{
    ThemeManager* m = manager ? manager : &get_theme_manager();
    auto* dialog = new QDialog(parent);
    // The window deletes itself when closed, so the returned pointer is valid only until then; a
    // caller that keeps it should hold it in a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("theme_selector");
    dialog->setWindowTitle("Theme Settings");
    dialog->resize(400, 350);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* header = new QLabel("Choose Theme", dialog);
    QFont font = header->font();
    font.setPointSize(18);
    font.setBold(true);
    header->setFont(font);
    layout->addWidget(header);

    // Gives the Apply handler one place to ask for the checked radio. As a child of the dialog it
    // is deleted with it.
    auto* group = new QButtonGroup(dialog);
    const std::pair<const char*, const char*> choices[] = {
        {"🌙 Dark Theme", "dark"}, {"☀️ Light Theme", "light"}, {"🔄 Auto (System)", "auto"}};
    for (const auto& [label, key] : choices) {
        auto* radio = new QRadioButton(QString::fromUtf8(label), dialog);
        // Carries the key to the Apply handler, so labels can be reworded or reordered without
        // touching the handler.
        radio->setProperty("theme_key", QString::fromLatin1(key));
        // If the current name is none of the three keys, no radio starts checked, and Apply
        // without a choice only closes the window.
        radio->setChecked(m->current_theme_name == key);
        group->addButton(radio);
        layout->addWidget(radio);
    }
    auto* hint = new QLabel("Theme will be applied immediately", dialog);
    hint->setStyleSheet("color: gray;");
    layout->addWidget(hint);
    layout->addStretch(1);
    auto* apply = new QPushButton("Apply Theme", dialog);
    apply->setObjectName("apply_theme");
    layout->addWidget(apply);
    // The dialog is the context object, so the connection ends with it. The inner lambda captures
    // by reference and so has to run before run_action returns.
    QObject::connect(apply, &QPushButton::clicked, dialog, [dialog, group, m] {
        run_action(dialog, {.tag = "dark_mode.apply_theme", .unit = "dark_mode", .text = FailureText::text}, [&] {
            if (auto* chosen = group->checkedButton())
                m->set_theme(chosen->property("theme_key").toString().toStdString());
        });
        // Placed after the action and outside the test for a chosen radio, so the window closes
        // without a choice as well.
        dialog->close();
    });
    dialog->show();
    return dialog;
}

QPushButton* ThemeSettings::create_theme_toggle_button(QWidget* parent, ThemeManager* manager)
{
    ThemeManager* m = manager ? manager : &get_theme_manager();
    auto* button = new QPushButton(QString::fromUtf8("🌙"), parent);
    button->setFixedWidth(60);
    QObject::connect(button, &QPushButton::clicked, button, [button, m] {
        run_action(button, {.tag = "dark_mode.toggle", .unit = "dark_mode", .text = FailureText::text}, [&] {
            m->toggle_theme();
            // Read after the toggle, so the sign shows the theme that is now current: a click
            // under "dark" makes "light" current and shows the sun.
            button->setText(m->current_theme_name == "dark" ? QString::fromUtf8("🌙") : QString::fromUtf8("☀️"));
        });
    });
    return button;
}

}  // namespace qf::app
