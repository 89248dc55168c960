// First-launch marker unit and the six-step wizard.
#include "app/shell/quillforge_app.h"
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "core/settings_manager.h"
#include "support/scripted_prompts.h"
#include "support/widgets.h"
#include "wizards/first_launch_helper.h"
#include "wizards/first_launch_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>

namespace qf::wizards {
namespace {

using qf::testing::child;
using qf::testing::field;

// Runs the first-launch marker functions, the settings writer and the wizard window against a
// temporary data directory, so the real settings stay untouched. Each wizard test calls open()
// first, then clicks buttons found by object name, fills fields and moves with next_step,
// prev_step or show_step. What comes back is read from current_step, user_choices, label texts,
// settings.json on disk, the messages recorded in prompts.shown and the outcomes the wizard's
// callback appends to results. SetUp redirects the data directory before any test body runs, and
// TearDown destroys the wizard before putting the old directory back.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before the switch below, or TearDown would restore the temporary directory
        // instead of the previous one.
        old_data_ = core::data_dir();
        core::set_data_dir_for_tests(dir_.path().toStdString());
        // The reload follows the switch so that it runs against the temporary directory. TearDown
        // keeps the same order for the way back.
        core::reload_core_settings();
    }
    void TearDown() override
    {
        // The wizard goes first, while the temporary directory is still in force and while
        // results, which its callback writes to, still exists. Left to the member destructors,
        // results would be destroyed before the wizard.
        wizard.reset();
        core::set_data_dir_for_tests(old_data_);
        core::reload_core_settings();
    }
    std::filesystem::path data() const { return dir_.path().toStdString(); }
    // Parses the file afresh on each call, so expectations see what reached the disk, not what the
    // wizard holds in memory.
    qf::Json settings() const { return qf::json_loads(core::read_file_bytes(data() / "settings.json")); }

    // Replaces any wizard from an earlier call, so references returned before are dangling
    // afterwards. results is not cleared here; a test that opens a second wizard has to clear it
    // before counting again.
    FirstLaunchWizard& open()
    {
        wizard = std::make_unique<FirstLaunchWizard>(nullptr, [this](const std::optional<qf::Json>& c) {
            results.push_back(c);
        });
        return *wizard;
    }
    // Gives null when no button has the name, and the tests click the result directly, so the step
    // that holds the button must be the current one.
    QPushButton* button(const char* name) { return wizard->findChild<QPushButton*>(name); }
    QStringList label_texts() const
    {
        QStringList out;
        // Searches only below wizard_content, so labels elsewhere in the window cannot satisfy an
        // expectation about the current step.
        for (auto* l : child<QWidget>(*wizard, "wizard_content")->findChildren<QLabel*>()) out << l->text();
        return out;
    }

    QTemporaryDir dir_;
    std::filesystem::path old_data_;
    // Declared before the wizard, so it outlives it even if TearDown did not reset the pointer.
    qf::testing::ScriptedPrompts prompts;
    std::unique_ptr<FirstLaunchWizard> wizard;
    // One entry for each time the callback runs: the choices after a finished wizard, nullopt
    // after a cancelled one.
    std::vector<std::optional<qf::Json>> results;
};

TEST_F(WizardTest, MarkerPresenceDecidesAndItsBytesAreExact)
{
    EXPECT_TRUE(is_first_launch());
    EXPECT_TRUE(should_show_wizard());
    // Vault files play no part.
    core::write_file_atomic(data() / "vault_pro.ksb", "{}");
    EXPECT_TRUE(should_show_wizard());
    // The password is included on purpose: the exact comparison below fails if the marker ever
    // contains it.
    const qf::Json choices = {{"mode", "simple"},
                              {"auto_lock_minutes", 10},
                              {"clipboard_clear", true},
                              {"language", "fr"},
                              {"master_password", "never written"}};
    ASSERT_TRUE(mark_wizard_complete(choices));
    // Comparing whole bytes pins the key order, the two-space indent, the missing final newline
    // and the renaming of "mode" to "user_mode".
    EXPECT_EQ(core::read_file_bytes(get_wizard_config_path()),
              "{\n  \"wizard_completed\": true,\n  \"wizard_version\": \"1.0\",\n  \"user_mode\": \"simple\",\n"
              "  \"auto_lock_minutes\": 10,\n  \"clipboard_clear\": true,\n  \"language\": \"fr\"\n}");
    EXPECT_FALSE(should_show_wizard());
    EXPECT_EQ((*get_wizard_config())["user_mode"], "simple");
    // Defaults for missing choices.
    EXPECT_EQ(qf::json_loads(wizard_marker_text(qf::Json::object()))["auto_lock_minutes"], 10);
    // Invalid content still counts as present.
    core::write_file_atomic(get_wizard_config_path(), "not json");
    EXPECT_FALSE(should_show_wizard());
    // Presence and content are separate questions: the unparsable marker yields no config, yet the
    // wizard stays away because the file exists.
    EXPECT_FALSE(get_wizard_config().has_value());
    // Without the confirming argument the reset refuses and leaves the file alone; with true it
    // deletes it.
    EXPECT_FALSE(reset_wizard());
    EXPECT_TRUE(std::filesystem::exists(get_wizard_config_path()));
    EXPECT_TRUE(reset_wizard(true));
    EXPECT_TRUE(should_show_wizard());
    // The marker is already gone here, so a confirmed reset with nothing to delete still counts as
    // success.
    EXPECT_TRUE(reset_wizard(true));
}

TEST_F(WizardTest, ApplyWritesTheChoicesKeyByKeyAndTheVerifierOnly)
{
    // A null host means the choices have to reach settings.json without a main window.
    app::PageHost* no_window = nullptr;
    ASSERT_TRUE(apply_wizard_settings(no_window, {{"mode", "simple"},
                                                  {"auto_lock_minutes", 0},
                                                  {"clipboard_clear", false},
                                                  {"language", "en"},
                                                  {"master_password", "pässwörd 12"}}));
    const qf::Json s = settings();
    EXPECT_EQ(s["language"], "en");
    EXPECT_EQ(s["auto_lock_minutes"], 0);
    // The vault page's own delay follows the choice, so the recap holds.
    EXPECT_EQ(s["vault_auto_lock_minutes"], 0);
    EXPECT_EQ(s["clipboard_auto_clear"], false);
    EXPECT_EQ(s["user_mode"], "simple");
    // The stored value is checked by verifying the password against it, here one with accented
    // letters and a space, rather than by comparing text.
    EXPECT_TRUE(app::QuillforgeApp::_verify_hash("pässwörd 12", s["vault_master_hash"]));
    EXPECT_EQ(core::read_file_bytes(data() / "settings.json").find("pässwörd"), std::string::npos);
}

TEST_F(WizardTest, StepsButtonsAndLanguage)
{
    auto& w = open();
    EXPECT_EQ(w.windowTitle(), "Quillforge - Setup Wizard");
    EXPECT_EQ(w.size(), QSize(850, 750));
    EXPECT_EQ(w.current_step, 0);
    EXPECT_FALSE(child<QPushButton>(w, "wizard_back")->isEnabled());
    // isHidden tells an explicitly hidden button apart; isVisible would be false for every child,
    // since this test never shows the window.
    EXPECT_TRUE(child<QPushButton>(w, "wizard_next")->isHidden());
    EXPECT_TRUE(label_texts().contains(QString::fromUtf8("Welcome • Bienvenue")));
    button("wizard_lang_en")->click();
    EXPECT_EQ(w.current_step, 1);
    EXPECT_EQ(w.user_choices["language"], "en");
    EXPECT_EQ(settings()["language"], "en");  // saved at once
    EXPECT_TRUE(label_texts().contains("Welcome to Quillforge"));
    EXPECT_TRUE(child<QPushButton>(w, "wizard_back")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "wizard_next")->isHidden());
    EXPECT_EQ(child<QPushButton>(w, "wizard_next")->text(), "Next");
    w.prev_step();
    EXPECT_EQ(w.current_step, 0);
    button("wizard_lang_fr")->click();
    EXPECT_TRUE(label_texts().contains("Bienvenue dans Quillforge"));
    w.next_step();
    EXPECT_EQ(w.current_step, 2);
    EXPECT_TRUE(label_texts().contains(QString::fromUtf8("Choisis ton Expérience")));
    // The simple card carries the highlight colour before anything is selected, so simple is the
    // preselected mode.
    EXPECT_TRUE(w.findChild<QFrame*>("wizard_card_simple")->styleSheet().contains("#6366f1"));
    button("wizard_select_advanced")->click();
    // Selecting a card records the mode and restyles both cards but does not advance; moving on is
    // left to next_step.
    EXPECT_EQ(w.current_step, 2);
    EXPECT_EQ(w.user_choices["mode"], "advanced");
    EXPECT_TRUE(w.findChild<QFrame*>("wizard_card_advanced")->styleSheet().contains("#6366f1"));
    EXPECT_TRUE(w.findChild<QFrame*>("wizard_card_simple")->styleSheet().contains("#334155"));
}

TEST_F(WizardTest, PasswordStepChecks)
{
    auto& w = open();
    button("wizard_lang_en")->click();
    // Jumps over steps 1 and 2, so only the language has been chosen when the password checks run.
    w.show_step(3);
    // Only the first entry: error, stays.
    field(w, "wizard_password")->setText("something");
    w.next_step();
    EXPECT_EQ(w.current_step, 3);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Error");
    EXPECT_EQ(prompts.shown[0].text, "Please enter a master password.");
    // Mismatch.
    field(w, "wizard_password")->setText("abcdefgh");
    // Both entries have 8 characters and differ only in the last, so the mismatch is reported
    // without the length warning coming into play.
    field(w, "wizard_confirm")->setText("abcdefgX");
    w.next_step();
    EXPECT_EQ(prompts.shown.back().text, "Passwords don't match.");
    EXPECT_EQ(w.current_step, 3);
    // Short: one warning, then accepted as typed (blanks kept).
    field(w, "wizard_password")->setText(" abc ");
    field(w, "wizard_confirm")->setText(" abc ");
    w.next_step();
    EXPECT_EQ(prompts.shown.back().kind, "warning");
    EXPECT_EQ(prompts.shown.back().text, "Password should be at least 8 characters.\nRecommended: 12+ characters.");
    // Three messages in total: missing confirmation, mismatch and short password. The five
    // characters of " abc " cost one warning and do not block the step.
    EXPECT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(w.current_step, 4);
    EXPECT_EQ(w.user_choices["master_password"], " abc ");
    EXPECT_EQ(child<QPushButton>(w, "wizard_next")->text(), "Finish");
    // Back to step 3: entries empty, the password is demanded again.
    w.prev_step();
    EXPECT_TRUE(field(w, "wizard_password")->text().isEmpty());
    EXPECT_TRUE(field(w, "wizard_confirm")->text().isEmpty());
    // Both entries are empty again, so the step refuses to advance although a password was
    // accepted earlier.
    w.next_step();
    EXPECT_EQ(w.current_step, 3);
}

TEST_F(WizardTest, FrenchErrorTexts)
{
    auto& w = open();
    button("wizard_lang_fr")->click();
    w.show_step(3);
    w.next_step();
    EXPECT_EQ(prompts.shown.back().text, "Please enter a master password.");  // tr default
    field(w, "wizard_password")->setText("abcdefgh");
    field(w, "wizard_confirm")->setText("zzzzzzzz");
    w.next_step();
    EXPECT_EQ(prompts.shown.back().title, "Erreur");
    EXPECT_EQ(prompts.shown.back().text, "Les mots de passe ne correspondent pas.");
}

TEST_F(WizardTest, QuickSettingsCaptureAndRecap)
{
    // One row per run: the language button to click, the menu entry to pick, the minutes expected
    // in user_choices and the text expected in the recap.
    struct Case {
        const char* language;
        const char* menu;
        int minutes;
        const char* recap;
    };
    // "Never" and "Jamais" both have to become 0 minutes, which shows that the translated entry is
    // understood; the recap then reads "0 min".
    for (const Case& c : {Case{"en", "15 minutes", 15, "15 min"}, Case{"en", "Never", 0, "0 min"},
                          Case{"fr", "Jamais", 0, "0 min"}}) {
        auto& w = open();
        button(c.language[0] == 'e' ? "wizard_lang_en" : "wizard_lang_fr")->click();
        w.show_step(4);
        EXPECT_EQ(child<QComboBox>(w, "wizard_auto_lock")->currentText(), "10 minutes");
        EXPECT_TRUE(child<QCheckBox>(w, "wizard_clipboard")->isChecked());
        child<QComboBox>(w, "wizard_auto_lock")->setCurrentText(c.menu);
        child<QCheckBox>(w, "wizard_clipboard")->setChecked(false);
        // Leaving step 4 is what copies the menu and the switch into user_choices: "15 minutes"
        // becomes the number 15.
        w.next_step();
        EXPECT_EQ(w.current_step, 5);
        EXPECT_EQ(w.user_choices["auto_lock_minutes"], c.minutes) << c.menu;
        EXPECT_EQ(w.user_choices["clipboard_clear"], false);
        EXPECT_EQ(w.findChild<QLabel*>("wizard_recap_2")->text(), c.recap);
        EXPECT_FALSE(child<QPushButton>(w, "wizard_back")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(w, "wizard_next")->isHidden());
        // Showing step 4 again resets the menu and the switch.
        w.show_step(4);
        EXPECT_EQ(child<QComboBox>(w, "wizard_auto_lock")->currentText(), "10 minutes");
        EXPECT_TRUE(child<QCheckBox>(w, "wizard_clipboard")->isChecked());
        // Destroys this run's wizard before the next open(), which would otherwise build the new
        // one while the old still exists. w must not be used after this.
        wizard.reset();
    }
}

TEST_F(WizardTest, StartReportsTheChoicesOnceAndCloseReportsNothing)
{
    {
        auto& w = open();
        button("wizard_lang_fr")->click();
        w.show_step(3);
        field(w, "wizard_password")->setText("correct horse");
        field(w, "wizard_confirm")->setText("correct horse");
        w.next_step();
        // The first call accepts the password on step 3, the second takes the untouched quick
        // settings of step 4, which leads to the recap.
        w.next_step();
        ASSERT_EQ(w.current_step, 5);
        EXPECT_EQ(w.findChild<QLabel*>("wizard_recap_4")->text(), QString::fromUtf8("Français"));
        button("wizard_start")->click();
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].has_value());
        const qf::Json& c = *results[0];
        // Step 2 was skipped and step 4 left alone, so mode, delay and clipboard are the wizard's
        // defaults.
        EXPECT_EQ(c["mode"], "simple");
        EXPECT_EQ(c["auto_lock_minutes"], 10);
        EXPECT_EQ(c["clipboard_clear"], true);
        EXPECT_EQ(c["language"], "fr");
        EXPECT_EQ(c["master_password"], "correct horse");
        EXPECT_FALSE(w.user_choices.contains("master_password"));  // forgotten once handed over
        w.close();
        // Closing after the start button must not add a cancellation to the outcome already
        // reported.
        EXPECT_EQ(results.size(), 1u);
        wizard.reset();
    }
    // Empties the first wizard's outcome, so the count of one below belongs to the second wizard
    // alone.
    results.clear();
    auto& w = open();
    w.show_step(4);
    w.close();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
}

TEST_F(WizardTest, KeysReturnGoesForwardOnSteps1To4AndEscapeNeverCancels)
{
    auto& w = open();
    // Keyboard focus needs a shown window, and the event loop has to run once for the show to take
    // effect.
    w.show();
    QApplication::processEvents();
    // Sends the key to the focused widget, as a real keyboard would, and falls back to the window
    // itself when the focus is nowhere or in another window.
    auto press = [&](int key) {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != &w) target = &w;
        QTest::keyClick(target, static_cast<Qt::Key>(key));
        QApplication::processEvents();
    };
    // In a dialog Return clicks the default button, so a default button could take the key away
    // from the step logic.
    auto no_default_button = [&] {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->isDefault()) return false;
        return true;
    };

    // Step 0: neither key does anything; only a language button moves on.
    press(Qt::Key_Escape);
    press(Qt::Key_Return);
    EXPECT_EQ(w.current_step, 0);
    EXPECT_TRUE(w.isVisible());
    button("wizard_lang_en")->click();
    // Steps 1 and 2: Escape stays, Return is Next.
    for (int step : {1, 2}) {
        ASSERT_EQ(w.current_step, step);
        EXPECT_TRUE(no_default_button()) << step;
        press(Qt::Key_Escape);
        EXPECT_EQ(w.current_step, step);
        press(Qt::Key_Return);
        EXPECT_EQ(w.current_step, step + 1);
    }
    // Step 3: Return in the second field checks and moves on; the typed
    // passwords are kept, not dropped by a step back.
    ASSERT_EQ(w.current_step, 3);
    // Showing step 3 puts the focus in the first field, which the later presses rely on to reach
    // it.
    EXPECT_EQ(QApplication::focusWidget(), field(w, "wizard_password"));
    QTest::keyClicks(field(w, "wizard_password"), "long enough 1");
    press(Qt::Key_Escape);
    EXPECT_EQ(w.current_step, 3);
    EXPECT_EQ(field(w, "wizard_password")->text(), "long enough 1");
    press(Qt::Key_Return);  // confirmation still empty: error, stays
    EXPECT_EQ(w.current_step, 3);
    EXPECT_EQ(prompts.shown.back().text, "Please enter a master password.");
    EXPECT_EQ(field(w, "wizard_password")->text(), "long enough 1");
    field(w, "wizard_confirm")->setFocus();
    QTest::keyClicks(field(w, "wizard_confirm"), "long enough 1");
    press(Qt::Key_Return);
    ASSERT_EQ(w.current_step, 4);
    EXPECT_EQ(w.user_choices["master_password"], "long enough 1");
    // Step 4: Return in the menu is Finish.
    child<QComboBox>(w, "wizard_auto_lock")->setFocus();
    child<QComboBox>(w, "wizard_auto_lock")->setCurrentText("30 minutes");
    press(Qt::Key_Escape);
    EXPECT_EQ(w.current_step, 4);
    press(Qt::Key_Return);
    // The menu has the focus, so this shows that it does not swallow Return, and the 30 minutes
    // picked just before are captured on the way.
    ASSERT_EQ(w.current_step, 5);
    EXPECT_EQ(w.user_choices["auto_lock_minutes"], 30);
    // Step 5: only the start button ends the wizard.
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    EXPECT_EQ(w.current_step, 5);
    EXPECT_TRUE(w.isVisible());
    // None of the Return and Escape presses so far may have reported an outcome, so the single
    // entry below comes from close().
    EXPECT_TRUE(results.empty());
    // The close control still cancels.
    w.close();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
}

}  // namespace
}  // namespace qf::wizards
