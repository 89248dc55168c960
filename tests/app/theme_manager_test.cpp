/*
 * Checks how a theme name becomes colours: the manager looks keys up in the palette of its current
 * theme, and switching also writes the application's QPalette and changes the appearance mode.
 * Each test makes its own manager, so the theme starts at dark, but the QPalette is shared by the
 * whole process and the fixture has to restore it. The widget helpers and the settings dialog are
 * handed that manager explicitly, and their effect is read from style sheets, button texts and the
 * current theme name.
 */
#include "app/theme_manager.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

using namespace qf::app;

namespace {

// Keeps the application's palette as it was.
class ThemeManagerTest : public ::testing::Test {
protected:
    // Saved before the test body runs, so the copy predates any set_theme() call in it.
    void SetUp() override { saved = QApplication::palette(); }
    void TearDown() override { QApplication::setPalette(saved); }
    QPalette saved;
};

}  // namespace

TEST_F(ThemeManagerTest, PalettesAndLookups)
{
    ThemeManager m;
    EXPECT_EQ(m.current_theme_name, "dark");
    EXPECT_EQ(m.appearance_mode(), "");  // constructing applies nothing
    // Auto has no colours of its own: it compares equal to dark, and so its name further down
    // reads "Dark".
    EXPECT_EQ(m.themes.at("auto"), m.themes.at("dark"));
    EXPECT_EQ(m.themes.at("dark")->colors.size(), 25u);
    EXPECT_EQ(m.themes.at("light")->colors.size(), 25u);
    EXPECT_EQ(m.themes.at("light")->name, "Light");
    EXPECT_EQ(m.themes.at("auto")->name, "Dark");

    struct Case {
        const char* theme;
        const char* key;
        const char* color;
    };
    // The last row asks for a key the palette lacks and gets black, the fallback when the caller
    // names none.
    for (const Case& c : {Case{"dark", "bg_primary", "#0f172a"}, Case{"light", "bg_primary", "#ffffff"},
                          Case{"dark", "glass", "rgba(30, 41, 59, 0.8)"},
                          Case{"light", "overlay", "rgba(255, 255, 255, 0.95)"},
                          Case{"light", "text_tertiary", "#94a3b8"}, Case{"dark", "nope", "#000000"}}) {
        // get_color() answers for the current theme, so the theme has to be switched before each
        // lookup.
        m.set_theme(c.theme);
        EXPECT_EQ(m.get_color(c.key), c.color) << c.theme << " " << c.key;
    }
    // A fallback given by the caller takes the place of black for a missing key.
    EXPECT_EQ(m.get_color("nope", "#123456"), "#123456");
}

// The translucent shades come out of the theme table as the same texts.
TEST_F(ThemeManagerTest, TranslucentShadesKeepTheirTexts)
{
    ThemeManager m;
    struct Case {
        const char* theme;
        const char* key;
        const char* color;
    };
    for (const Case& c :
         {Case{"dark", "shadow", "rgba(0, 0, 0, 0.5)"}, Case{"dark", "glass", "rgba(30, 41, 59, 0.8)"},
          Case{"dark", "overlay", "rgba(15, 23, 42, 0.95)"}, Case{"light", "shadow", "rgba(0, 0, 0, 0.1)"},
          Case{"light", "glass", "rgba(248, 250, 252, 0.8)"}, Case{"light", "overlay", "rgba(255, 255, 255, 0.95)"}}) {
        // Read straight from the theme table, so no theme is switched and the application's
        // palette stays untouched.
        EXPECT_EQ(m.themes.at(c.theme)->get(c.key), c.color) << c.theme << " " << c.key;
    }
}

TEST_F(ThemeManagerTest, SwitchingAndToggling)
{
    ThemeManager m;
    m.set_theme("light");
    EXPECT_EQ(m.appearance_mode(), "light");
    EXPECT_EQ(m.color_theme(), "blue");
    // The window colour of the application follows the theme's bg_primary, here white and then the
    // dark #0f172a.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#ffffff"));
    m.set_theme("dark");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#0f172a"));

    m.set_theme("auto");
    EXPECT_EQ(m.appearance_mode(), "system");
    EXPECT_EQ(m.get_color("bg_primary"), "#0f172a");  // still the dark palette
    // Toggling from auto goes to dark, not light, although auto already shows the dark colours;
    // only the second toggle reaches light.
    m.toggle_theme();
    EXPECT_EQ(m.current_theme_name, "dark");
    m.toggle_theme();
    EXPECT_EQ(m.current_theme_name, "light");

    m.set_theme("purple");  // unknown: nothing changes
    EXPECT_EQ(m.current_theme_name, "light");
    EXPECT_EQ(m.appearance_mode(), "light");
    // Comparing addresses shows that both calls return the same shared manager, not two equal
    // ones.
    EXPECT_EQ(&get_theme_manager(), &get_theme_manager());
}

TEST_F(ThemeManagerTest, WidgetsAreColouredByKind)
{
    ThemeManager m;
    QLabel label;
    QPushButton button;
    QLineEdit entry;
    QFrame frame;
    QSlider other;
    // The list is typed as QWidget* so that five different classes fit in it; the helper has to
    // find the kind from the object itself.
    for (QWidget* w : std::initializer_list<QWidget*>{&label, &button, &entry, &frame, &other})
        apply_theme_to_widget(w, &m);
    // A QLabel is also a QFrame, so the missing border here shows that labels are told apart
    // before the general frame case applies.
    EXPECT_EQ(label.styleSheet(), "color: #f1f5f9; background-color: #1e293b;");
    EXPECT_TRUE(button.styleSheet().contains("background-color: #3b82f6"));
    EXPECT_TRUE(button.styleSheet().contains(":hover { background-color: #2563eb; }"));
    EXPECT_EQ(entry.styleSheet(), "background-color: #1e293b; border: 1px solid #475569; color: #f1f5f9;");
    EXPECT_EQ(frame.styleSheet(), "background-color: #1e293b; border: 1px solid #475569;");
    // A kind the helper has no rule for is left without a style sheet.
    EXPECT_TRUE(other.styleSheet().isEmpty());

    // Adds no override, so the call below reaches the base's on_theme_changed(), which throws to
    // make each themed widget supply its own.
    struct Plain : ThemedWidget {
        using ThemedWidget::ThemedWidget;
    } plain(&m);
    EXPECT_THROW(plain.on_theme_changed(), qf::NotImplementedError);
}

TEST_F(ThemeManagerTest, SelectorAndToggleButton)
{
    ThemeManager m;
    QWidget parent;
    QDialog* dialog = ThemeSettings::show_theme_selector(&parent, &m);
    EXPECT_EQ(dialog->windowTitle(), "Theme Settings");
    auto radios = dialog->findChildren<QRadioButton*>();
    // The radios are then used by position: dark at 0, light at 1.
    ASSERT_EQ(radios.size(), 3);
    EXPECT_TRUE(radios[0]->isChecked());
    EXPECT_EQ(radios[1]->text(), QString::fromUtf8("☀️ Light Theme"));
    radios[1]->setChecked(true);
    // The button is found by its object name, so renaming it would make this lookup return null.
    dialog->findChild<QPushButton*>("apply_theme")->click();
    EXPECT_EQ(m.current_theme_name, "light");

    QPushButton* toggle = ThemeSettings::create_theme_toggle_button(&parent, &m);
    EXPECT_EQ(toggle->text(), QString::fromUtf8("🌙"));
    toggle->click();  // light -> dark
    EXPECT_EQ(m.current_theme_name, "dark");
    EXPECT_EQ(toggle->text(), QString::fromUtf8("🌙"));
    toggle->click();
    EXPECT_EQ(toggle->text(), QString::fromUtf8("☀️"));
}
