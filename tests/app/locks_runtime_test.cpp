// Locks, runtime settings, generator hand-over, user mode, restarts and the
// first-launch hand-off.
#include "app_test_support.h"

#include "app/appearance.h"
#include "core/master_verifier.h"
#include "app/generator_payload.h"
#include "wizards/first_launch_helper.h"
#include "support/real_boxes.h"

#include <QElapsedTimer>
#include <QTimer>

namespace qf::test {
namespace {

using app::QuillforgeApp;

// Starts the window as an already configured program. The marker and the settings file must be
// written before the window is built: without the marker it comes up in first-launch mode with no
// pages, as the plain AppTest cases below rely on.
class ShellTest : public AppTest {
protected:
    QuillforgeApp& start(const qf::Json& settings = qf::Json::object())
    {
        write_marker();
        write_settings(settings);
        return make_window();
    }
    // Loads the vault page on demand, so a test that never calls this runs without one. The cast
    // gives null when the page table has no vault page or holds something other than the fake.
    FakeVaultPage* vault() { return dynamic_cast<FakeVaultPage*>(window->ensure_page_loaded("vlt")); }
};

// Time is moved by hand and the check is called directly, so nothing waits. Activity at 299 s
// restarts the count: at 598 s only 299 s are idle and nothing happens, at 599 s the full 300 s
// are reached and the lock runs.
TEST_F(ShellTest, IdleLockRunsAfterEachFullDelayWithoutInput)
{
    auto& w = start({{"idle_lock_sec", 300}});
    EXPECT_EQ(w.idle_lock_sec, 300);
    auto* v = vault();
    v->unlocked = true;
    w.show_page("rnd");
    // Puts a secret on the clipboard, so that the lock can be seen to clear it.
    w.secure_copy_to_clipboard("pw", "random");

    core::Clock::advance_seconds(299);
    w.on_activity();  // a key press at 299 s restarts the count
    core::Clock::advance_seconds(299);
    w.check_idle_lock();
    EXPECT_EQ(v->locks, 0);
    core::Clock::advance_seconds(1);
    w.check_idle_lock();
    EXPECT_EQ(v->locks, 1);
    EXPECT_FALSE(clipboard.content.has_value());
    EXPECT_EQ(w.current_page_name, "dash");
    EXPECT_TRUE(w.vault_locked);
    // Re-armed: again after a further full delay.
    core::Clock::advance_seconds(299);
    w.check_idle_lock();
    EXPECT_EQ(v->locks, 1);
    core::Clock::advance_seconds(1);
    w.check_idle_lock();
    EXPECT_EQ(v->locks, 2);
}

TEST_F(ShellTest, LegacyInMemoryEntryListAndUnlock)
{
    auto& w = start();
    // The seconds are cut off, not rounded: 14:05:59 is stored as 14:05. A fixed clock also gives
    // both "Mail" records the same time, which makes them equal below.
    core::Clock::set_fixed(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 59)));
    EXPECT_TRUE(w.vault.empty());
    // Compares addresses: the two names must refer to one list, not to two lists with equal
    // content.
    EXPECT_EQ(&w.vault_entries, &w.vault);
    w.vault_add({{"service", "Mail"}, {"login", "me"}, {"password", "pässwörd"}, {"extra", 1}});
    w.vault_add({{"service", "Mail"}, {"login", "me"}, {"password", "pässwörd"}});
    w.vault_add(qf::Json::object());
    ASSERT_EQ(w.vault.size(), 3u);
    // Fields left out become empty strings and unknown ones such as "extra" are dropped. The
    // password is kept as Base64 of its UTF-8 bytes: "pässwörd" is 10 bytes, which gives 16
    // characters with two padding signs.
    EXPECT_EQ(w.vault[0], (qf::Json{{"service", "Mail"},
                                    {"category", ""},
                                    {"login", "me"},
                                    {"tag", ""},
                                    {"password", "cMLxe8B9a3CyEM=="},
                                    {"updated", "2024-03-09 14:05"}}));
    EXPECT_EQ(QuillforgeApp::vault_get_password(w.vault[0]), "pässwörd");
    EXPECT_EQ(QuillforgeApp::vault_get_password(w.vault[2]), "");
    // Text that cannot be decoded yields an empty password instead of an exception. "/w==" is
    // valid Base64, but its single byte is not valid UTF-8.
    for (const char* bad : {"not base64!", "/w=="})  // broken Base64, then a lone 0xFF byte
        EXPECT_EQ(QuillforgeApp::vault_get_password({{"password", bad}}), "") << bad;
    EXPECT_EQ(QuillforgeApp::vault_get_password(qf::Json::object()), "");
    // Only the first equal record goes; an absent one changes nothing.
    const qf::Json first = w.vault[0];
    w.vault_delete(first);
    EXPECT_EQ(w.vault.size(), 2u);
    // Records 0 and 1 were equal, so after one deletion the survivor moves to index 0 and still
    // compares equal to the deleted one.
    EXPECT_EQ(w.vault[0], first);
    w.vault_delete({{"service", "none"}});
    EXPECT_EQ(w.vault.size(), 2u);
    // These calls change the list in memory and must not create the vault file.
    EXPECT_FALSE(std::filesystem::exists(data() / "vault_pro.ksb"));

    w.vault_master_hash = core::make_master_verifier("right one", 1000);
    FakeVaultPage* page = vault();
    EXPECT_FALSE(w.vault_unlock("wrong"));
    EXPECT_TRUE(w.vault_locked);
    EXPECT_TRUE(w.vault_unlock("right one"));
    EXPECT_FALSE(w.vault_locked);
    // The page redraws its lock state after each attempt, the refused one as well as the accepted
    // one.
    EXPECT_EQ(page->lock_ui_redraws, 2);
}

TEST_F(ShellTest, WindowComesToTheFrontWhenShown)
{
    QWidget other;
    other.show();
    other.activateWindow();
    // Another window has to be active first; otherwise the final check could pass without the main
    // window having taken the focus. Activation arrives through the event loop, hence the waits.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 1000));
    auto& w = start();
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w, 1000));
    EXPECT_EQ(QApplication::activeWindow(), &w);
}

// A delay of zero switches the idle lock off; it does not mean "lock at once".
TEST_F(ShellTest, IdleLockOffAtZero)
{
    auto& w = start({{"idle_lock_sec", 0}});
    auto* v = vault();
    core::Clock::advance_seconds(100000);
    w.check_idle_lock();
    EXPECT_EQ(v->locks, 0);
}

// The clock stands still between the calls, so the exact comparisons hold: a mouse move leaves the
// old time in place, while the key press stores the time 10 s later.
TEST_F(ShellTest, KeyAndMouseButtonMarkActivityButMovementDoesNot)
{
    auto& w = start();
    const double before = w.last_activity;
    core::Clock::advance_seconds(10);
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    EXPECT_EQ(w.last_activity, before);
    QTest::keyClick(&w, Qt::Key_A);
    EXPECT_EQ(w.last_activity, before + 10);
}

// Returns once a timer of `ms` started now has run: every timer of a shorter
// interval started before has run too, however late a loaded machine runs
// them.
void wait_past_timers_of(int ms)
{
    bool passed = false;
    // Ties the timer to this scope. If the wait gives up, the context is destroyed before
    // `passed`, so the callback cannot write to a variable that is gone.
    QObject context;
    QTimer::singleShot(ms, &context, [&passed] { passed = true; });
    // A failed assertion here leaves this helper only. The failure is recorded, but the calling
    // test carries on.
    ASSERT_TRUE(QTest::qWaitFor([&passed] { return passed; }, ms + 20000));
}

TEST_F(ShellTest, MinimiseLocksAnOpenVaultAfter200ms)
{
    auto& w = start();
    auto* v = vault();
    v->unlocked = true;
    w.show_page("rnd");
    QElapsedTimer clock;
    clock.start();
    w.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(v->locks, 0) << "not at once";
    // Waits for the lock itself rather than for a fixed time. A slow machine may take long, while
    // the elapsed time checked next still catches a lock that comes too early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->locks > 0; }, 20000));
    EXPECT_GE(clock.elapsed(), 190) << "after 200 ms (a coarse timer may run 5% early)";
    EXPECT_EQ(v->locks, 1);
    EXPECT_EQ(w.current_page_name, "dash");
    EXPECT_FALSE(clipboard.content.has_value());

    // Restored before the 200 ms: nothing, once the 200 ms have passed.
    v->unlocked = true;
    // Both changes happen before control returns to the event loop, so the delayed check finds the
    // window restored. Waiting on a 400 ms timer then proves that the 200 ms one has already run.
    w.setWindowState(Qt::WindowMinimized);
    w.setWindowState(Qt::WindowNoState);
    wait_past_timers_of(400);
    EXPECT_EQ(v->locks, 1);

    // Locked vault: nothing (no record, no notice).
    v->unlocked = false;
    const auto records = w.history().size();
    w.setWindowState(Qt::WindowMinimized);
    wait_past_timers_of(400);
    EXPECT_EQ(v->locks, 1);
    EXPECT_EQ(w.history().size(), records);
}

TEST_F(ShellTest, MinimiseLockOffAndNoVaultPage)
{
    auto& w = start({{"lock_on_minimize", false}});
    w.setWindowState(Qt::WindowMinimized);
    QTest::qWait(260);
    // `page` looks a page up without building it, unlike `ensure_page_loaded`. Minimising must not
    // load the vault page as a side effect.
    EXPECT_EQ(w.page("vlt"), nullptr);
    // Destroys the first window, so `w` must not be used from here on; the rest works on `w2`.
    window.reset();
    auto& w2 = start();
    w2._event_lock("minimize");  // no vault page: nothing
    EXPECT_EQ(w2.page("vlt"), nullptr);
}

// Both focus checks are called directly instead of waiting for a focus change. Off Windows there
// is no foreground process id, and the vault must stay open even though the setting is on. On
// Windows this test makes no assertion.
TEST_F(ShellTest, ForegroundLockNeverFiresOffWindows)
{
    auto& w = start({{"lock_on_focus_out", true}});
    auto* v = vault();
    v->unlocked = true;
    w._check_focus_loss_foreground();
    w._focus_loss_watchdog();
#ifndef _WIN32
    EXPECT_FALSE(QuillforgeApp::_get_foreground_process_id().has_value());
    EXPECT_EQ(v->locks, 0);
#endif
}

TEST_F(ShellTest, ParanoidForcesTheCoreMapButTheFileKeepsTheUserValues)
{
    start({{"parano_mode", "yes"},
           {"lock_on_minimize", false},
           {"lock_on_focus_out", false},
           {"clipboard_auto_clear", false},
           {"backup_compression", true}});
    // Paranoid mode overlays the settings held in memory: each of these keys reads true there,
    // while the file still says false. The user's own choices therefore survive on disk.
    for (const char* key : {"clipboard_auto_clear", "lock_on_minimize", "lock_on_focus_out"}) {
        EXPECT_EQ(core::core_settings()[key], true) << key;
        EXPECT_EQ(read_json("settings.json")[key], false) << key;
    }
    EXPECT_EQ(core::core_settings()["backup_compression"], true);
    EXPECT_EQ(core::PARANO_MODE, "yes");
}

// Settings are read when the window is built and again on each `apply_settings_runtime`, so
// rewriting the file and calling it takes the place of a restart.
TEST_F(ShellTest, RuntimeApplyDelaysThemeBiometricsAndVaultAutoLock)
{
    auto& w = start({{"idle_lock_sec", 42}, {"clipboard_clear_sec", 7}, {"theme_mode", "purple"}});
    EXPECT_EQ(w.idle_lock_sec, 42);
    EXPECT_EQ(w._clipboard_clear_delay, 7);
    EXPECT_EQ(w.clipboard_clear_sec, 7);
    // The unknown theme name "purple" falls back to dark.
    EXPECT_EQ(app::current_appearance(), "dark");
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");

    auto* v = vault();
    w._biometric_session_password = core::Secret("kept");
    write_settings({{"theme_mode", "light"}, {"vault_auto_lock_minutes", 9}, {"biometric_unlock", false}});
    w.apply_settings_runtime(true);
    // Switching biometric unlock off must also drop the password kept for the session, or it would
    // stay in memory with no use left.
    EXPECT_FALSE(w._biometric_session_password.has_value());
    EXPECT_EQ(app::current_appearance(), "light");
    ASSERT_FALSE(v->auto_lock_minutes.empty());
    EXPECT_EQ(v->auto_lock_minutes.back(), 9);
    // The rewritten file has no idle delay, so the value goes from 42 to the default of 300
    // instead of keeping the previous one.
    EXPECT_EQ(w.idle_lock_sec, 300);
    write_settings({{"theme_mode", "system"}});
    w.apply_settings_runtime();
    EXPECT_EQ(app::current_appearance(), "system");
    // The appearance belongs to the whole process rather than to this window, so ending on dark
    // keeps the light and system themes from carrying over.
    write_settings({{"theme_mode", "dark"}});
    w.apply_settings_runtime();
}

TEST_F(ShellTest, HideActivitySwitchedOnWhileHistoryIsShown)
{
    auto& w = start();
    w.show_page("his");
    ASSERT_EQ(w.current_page_name, "his");
    write_settings({{"hide_activity", true}});
    w.apply_settings_runtime();
    // The history page is on screen when the setting is switched on, so the window has to leave it
    // as well as disable its button.
    EXPECT_EQ(w.current_page_name, "dash");
    EXPECT_FALSE(w.nav_buttons.at("his")->isEnabled());
    EXPECT_EQ(w.nav_buttons.at("his")->text(), "History hidden");
    EXPECT_EQ(page_as<FakeDashboard>("dash")->privacy.back(), true);
    // Clearing the search more than once is harmless, so at least one clear is enough.
    EXPECT_GE(page_as<FakeHistoryPage>("his")->search_clears, 1);
    write_settings({{"hide_activity", false}});
    w.apply_settings_runtime();
    EXPECT_TRUE(w.nav_buttons.at("his")->isEnabled());
    EXPECT_EQ(w.nav_buttons.at("his")->text(), "Historique");
}

TEST_F(ShellTest, HandOverAnswersAndSlot)
{
    auto& w = start();
    // Not a map.
    w.pending_vault_payload = app::make_generator_payload("keep", "x");
    // A payload that is not a map is refused before the slot is touched, so the one already
    // waiting there survives.
    EXPECT_EQ(w.deliver_generator_payload_to_vault(qf::Json::array({1, 2})), "unavailable");
    EXPECT_EQ((*w.pending_vault_payload)["site"], "keep");
    w.pending_vault_payload.reset();

    // Locked, open flag false: queued, waits, no page change.
    EXPECT_EQ(w.deliver_generator_payload_to_vault(app::make_generator_payload("a.com", "one"), false), "queued");
    // The slot holds a single payload and the newest wins: "b.com" replaces "a.com", which is
    // never delivered.
    EXPECT_EQ(w.deliver_generator_payload_to_vault(app::make_generator_payload("b.com", "two"), false), "queued");
    EXPECT_EQ(w.current_page_name, "dash");
    EXPECT_EQ((*w.pending_vault_payload)["site"], "b.com");
    auto* v = vault();
    // Lets the fake accept a payload while locked, so the delivery that comes with showing the
    // page can be observed without unlocking it.
    v->take_payload_when_locked = true;
    w.show_page("vlt");  // only the second payload reaches the vault
    ASSERT_TRUE(v->consumed);
    EXPECT_EQ((*v->consumed)["site"], "b.com");
    EXPECT_FALSE(w.pending_vault_payload);

    // Unlocked: saved at once, silent by default.
    v->unlocked = true;
    w.show_page("dash");
    // An unlocked vault takes the payload directly. The slot stays empty and the current page does
    // not change, although the open flag is left at its default.
    EXPECT_EQ(w.deliver_generator_payload_to_vault(app::make_generator_payload("c.com", "three")), "saved");
    EXPECT_FALSE(w.pending_vault_payload);
    EXPECT_EQ((*v->consumed)["site"], "c.com");
    EXPECT_EQ(v->consume_feedback.back(), false);
    EXPECT_EQ(w.current_page_name, "dash");

    // Locked with the open flag: queued and the vault page shown.
    v->unlocked = false;
    v->take_payload_when_locked = false;
    // No flag is passed here, so the default applies: it opens the vault page when the payload has
    // to wait, unlike the explicit false above.
    EXPECT_EQ(w.deliver_generator_payload_to_vault(app::make_generator_payload("d.com", "four")), "queued");
    EXPECT_EQ(w.current_page_name, "vlt");
}

TEST_F(ShellTest, HandOverWithoutVaultPageIsUnavailable)
{
    // The page table must lose its vault entry before the window is built. With no page that could
    // ever collect the payload, the answer is "unavailable" and nothing is left in the slot.
    classes.erase(std::remove_if(classes.begin(), classes.end(), [](const auto& c) { return c.first == "vlt"; }),
                  classes.end());
    auto& w = start();
    EXPECT_EQ(w.deliver_generator_payload_to_vault(app::make_generator_payload("a", "b")), "unavailable");
    EXPECT_FALSE(w.pending_vault_payload);
}

TEST_F(ShellTest, UserModeChange)
{
    auto& w = start();
    const std::string before = core::read_file_bytes(data() / "settings.json");
    // An unknown mode and the mode already in use are both ignored: no question, and the settings
    // file stays the same byte for byte.
    w.change_user_mode("expert");
    w.change_user_mode("advanced");
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(core::read_file_bytes(data() / "settings.json"), before);

    // Answering No refuses the restart, not the change: the new mode is still written and takes
    // effect at the next start.
    prompts.yes_no_answers = {false};
    w.change_user_mode("simple");
    EXPECT_EQ(read_json("settings.json")["user_mode"], "simple");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, QString::fromUtf8("Redémarrage requis"));
    EXPECT_TRUE(prompts.shown[0].text.startsWith(QString::fromUtf8("Mode utilisateur changé en Simple.\n\n")));
    EXPECT_EQ(w.nav_buttons.size(), 11u);  // the sidebar waits for the restart
    EXPECT_TRUE(started.empty());

    // The language setting selects the texts of the question, which were French above where no
    // language was set.
    write_settings({{"language", "en"}, {"user_mode", "simple"}});
    prompts.yes_no_answers = {true};
    w.change_user_mode("advanced");
    EXPECT_EQ(prompts.shown.back().title, "Restart Required");
    EXPECT_TRUE(prompts.shown.back().text.startsWith("User mode changed to Advanced."));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(exits, std::vector<int>{0});
}

// Process starts and exits are recorded by the fixture instead of happening, so one test can go
// through several restarts in a row.
TEST_F(ShellTest, RestartStartsOwnExecutableWithoutArgumentsAndAsksToSaveAnOpenVault)
{
    auto& w = start();
    w.restart_application();  // no vault page: no question
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(started[0].second.isEmpty());
    EXPECT_EQ(exits, std::vector<int>{0});

    auto* v = vault();
    v->unlocked = true;
    prompts.yes_no_answers = {true};
    w.restart_application();
    EXPECT_EQ(prompts.shown.back().title, QString::fromUtf8("Sauvegarder le coffre ?"));
    EXPECT_EQ(v->saves, 1);
    EXPECT_EQ(started.size(), 2u);

    // Even a failed start ends the process.
    QuillforgeApp::set_process_starter_for_tests([](const QString&, const QStringList&) { return false; });
    // The exit code is recorded a third time although the starter reported failure.
    w._restart_app();
    EXPECT_EQ(exits, (std::vector<int>{0, 0, 0}));
}

TEST_F(ShellTest, RestartSaveQuestionCarriesTheWarningIcon)
{
    auto& w = start();
    auto* v = vault();
    v->unlocked = true;
    {
        qf::testing::RealBoxes boxes(prompts);
        w.restart_application();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    }
    EXPECT_EQ(v->saves, 0);  // Escape: No
    // Declining the save does not cancel the restart; the program starts again without saving.
    EXPECT_EQ(started.size(), 1u);
}

// No marker is written, which is what makes this a first launch: the window stays invisible and
// builds no pages while the wizard runs.
TEST_F(AppTest, FirstLaunchKeepsTheWindowHiddenAndHandsOverToTheWizard)
{
    auto& w = make_window();
    EXPECT_TRUE(w._is_first_launch);
    EXPECT_TRUE(w.pages().empty());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowOpacity(), 0.0);
    QTest::qWait(300);  // hand-off at 100 ms; the maximise at 200 ms reveals nothing
    EXPECT_EQ(wizard_runs, 1);
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(wizard_callback);

    // Cancelled: the program ends, nothing is written.
    wizard_callback(std::nullopt);
    // An empty result stands for a cancelled wizard. Without a marker on disk, the next start
    // offers the wizard again.
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(std::filesystem::exists(data() / "wizard_complete.json"));
}

TEST_F(AppTest, WizardCompletionWritesMarkerSettingsVerifierAndRestarts)
{
    auto& w = make_window();
    const qf::Json choices = {{"mode", "advanced"},
                              {"auto_lock_minutes", 15},
                              {"clipboard_clear", false},
                              {"language", "en"},
                              {"master_password", "Tr0ub4dor&3x"}};
    // Feeds the wizard's choices in directly. Two keys change their name on the way to the
    // settings file: "mode" becomes "user_mode" and "clipboard_clear" becomes
    // "clipboard_auto_clear".
    w.on_wizard_complete(choices);
    EXPECT_TRUE(std::filesystem::exists(data() / "wizard_complete.json"));
    const qf::Json s = read_json("settings.json");
    EXPECT_EQ(s["user_mode"], "advanced");
    EXPECT_EQ(s["auto_lock_minutes"], 15);
    EXPECT_EQ(s["clipboard_auto_clear"], false);
    EXPECT_EQ(s["language"], "en");
    // The password reaches the file as a verifier, and the window holds the same one in memory, so
    // it can check the password before the restart.
    EXPECT_TRUE(QuillforgeApp::_verify_hash("Tr0ub4dor&3x", s["vault_master_hash"]));
    EXPECT_EQ(w.vault_master_hash, s["vault_master_hash"]);
    EXPECT_FALSE(w.vault_locked);
    EXPECT_FALSE(w._is_first_launch);
    for (const char* f : {"settings.json", "wizard_complete.json"})
        EXPECT_EQ(core::read_file_bytes(data() / f).find("Tr0ub4dor"), std::string::npos) << f;
    auto toasts = w.findChildren<app::Toast*>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0]->message(), "Setup complete! Restarting...");
    EXPECT_TRUE(started.empty());
    // The restart is delayed, which leaves the toast on screen for a while: nothing has started
    // right after completion, and exactly one start is recorded once the wait is over.
    QTest::qWait(2100);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(AppTest, UnwritableMarkerShowsTheDataFolderAndDoesNotRestart)
{
    auto& w = make_window();
    // A folder with content at the marker's path makes the write fail, because it can neither be
    // opened as a file nor replaced by one. This does not depend on file permissions.
    std::filesystem::create_directories(data() / "wizard_complete.json" / "blocker");
    w.on_wizard_complete(qf::Json{{"master_password", "abcdefgh"}});
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_TRUE(prompts.texts("error")[0].contains(QString::fromStdString(data().string())));
    // When the marker fails, the verifier must not be stored either, or a master password would
    // remain from a setup that never completed.
    EXPECT_FALSE(read_json("settings.json").contains("vault_master_hash"));
    QTest::qWait(2100);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(quits, 1);
}

TEST_F(AppTest, FailedSettingsApplyRemovesTheMarkerAndDoesNotRestart)
{
    auto& w = make_window();
    wizards::set_apply_wizard_settings_for_tests([](app::PageHost*, const qf::Json&) { return false; });
    w.on_wizard_complete(qf::Json{{"language", "fr"}, {"master_password", "abcdefgh"}});
    // The marker has to be taken back. If it stayed, the next start would skip the wizard although
    // its settings were never saved.
    EXPECT_FALSE(std::filesystem::exists(data() / "wizard_complete.json"));
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_TRUE(prompts.texts("error")[0].startsWith("Impossible de sauvegarder la configuration."));
    QTest::qWait(2100);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(quits, 1);
    // An empty function removes the stub. It is set process-wide, so later tests would otherwise
    // see their settings refused.
    wizards::set_apply_wizard_settings_for_tests({});
}

}  // namespace
}  // namespace qf::test

namespace qf::test {
namespace {

// Runs against the real vault page instead of the fake. The window reaches it through the services
// interface, so queuing a payload and locking must work without the fake's class.
TEST_F(AppTest, RealVaultPageIsReachedThroughItsServices)
{
    write_marker();
    app::set_page_classes_for_tests(nullptr);  // the program's own page table
    auto& w = make_window();
    ASSERT_NE(w.ensure_page_loaded("vlt"), nullptr);
    auto* services = w.vault_page_services();
    ASSERT_NE(services, nullptr);
    EXPECT_FALSE(services->is_unlocked());
    EXPECT_EQ(w.deliver_generator_payload_to_vault(app::make_generator_payload("a.com", "pw"), false), "queued");
    EXPECT_TRUE(w.pending_vault_payload.has_value());
    w.vault_lock();  // a locked vault page locks again without complaint
    EXPECT_TRUE(w.vault_locked);
}

}  // namespace
}  // namespace qf::test
