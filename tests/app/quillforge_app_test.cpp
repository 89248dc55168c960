// Main window: construction, sidebar, registry, navigation and snapshot.
#include "app_test_support.h"

#include "app/history_io.h"

#include <QStackedLayout>
#include <QTest>

namespace qf::test {
namespace {

using app::QuillforgeApp;

// These tests drive the main window over fake pages that count their refreshes and shows. Each
// test prepares the data folder first, with write_marker() and, where needed, write_settings(),
// because the window picks up its settings while it is built; make_window() then returns the
// window held by the fixture. Keys land in `created` as page objects are made, which shows what
// was built lazily. Tests that need a second window in the same body reset the first one before
// preparing the next start.
TEST_F(AppTest, OrdinaryStartShowsDashboardAndCreatesOnlyWhatItNeeds)
{
    write_marker();
    auto& w = make_window();
    EXPECT_FALSE(w._is_first_launch);
    EXPECT_EQ(w.current_page_name, "dash");
    ASSERT_NE(w.page("dash"), nullptr);
    // Only the start page exists; the registry was asked for nothing else.
    EXPECT_EQ(created, std::vector<std::string>{"dash"});
    auto* dash = page_as<FakeDashboard>("dash");
    // Shown once (refresh + on_show) then refreshed by refresh_all.
    EXPECT_EQ(dash->shows, 1);
    EXPECT_EQ(dash->refreshes, 2);
    EXPECT_EQ(w.minimumSize(), QSize(900, 580));
    EXPECT_EQ(w.windowTitle(), "Quillforge V-Beta");
    EXPECT_EQ(w.lbl_footer->text(), "Quillforge V-Beta");
    EXPECT_TRUE(w.vault_locked);
    // settings.json was created with the defaults by the settings manager.
    EXPECT_TRUE(std::filesystem::exists(data() / "settings.json"));
}

TEST_F(AppTest, LazyCreationRegistryAndNavigation)
{
    write_marker();
    auto& w = make_window();
    EXPECT_EQ(w.page("rnd"), nullptr);
    app::Page* rnd = w.ensure_page_loaded("rnd");
    ASSERT_NE(rnd, nullptr);
    EXPECT_EQ(w.ensure_page_loaded("rnd"), rnd);  // kept, never rebuilt
    EXPECT_EQ(w.current_page_name, "dash");       // created, not shown
    // The cast is unchecked, so the container's layout has to be a QStackedLayout. Its current
    // widget shows what is really on screen, independently of current_page_name.
    auto* stack = static_cast<QStackedLayout*>(w.container->layout());
    EXPECT_EQ(stack->currentWidget(), w.page("dash"));

    w.show_page("rnd");
    EXPECT_EQ(stack->currentWidget(), rnd);
    EXPECT_EQ(w.current_page_name, "rnd");
    EXPECT_EQ(w._nav_active_key, std::optional<std::string>("rnd"));
    // The highlight is a colour in each button's own style sheet, so one navigation has to restyle
    // two buttons: the new one gains the colour and the old one loses it.
    EXPECT_TRUE(w.nav_buttons.at("rnd")->styleSheet().contains("#22d3ee"));
    EXPECT_FALSE(w.nav_buttons.at("dash")->styleSheet().contains("#22d3ee"));
    // Showing the page that is already current is not skipped. Creation alone counts nothing, so
    // the two show_page calls bring both counters to 2.
    w.show_page("rnd");
    EXPECT_EQ(static_cast<FakePage*>(rnd)->refreshes, 2);
    EXPECT_EQ(static_cast<FakePage*>(rnd)->shows, 2);

    // A key without a page class: nothing, the shown page stays.
    EXPECT_EQ(w.ensure_page_loaded("zzz"), nullptr);
    w.show_page("zzz");
    EXPECT_EQ(w.current_page_name, "rnd");
    EXPECT_EQ(stack->currentWidget(), rnd);
}

TEST_F(AppTest, FailingPageConstructionIsNotStored)
{
    write_marker();
    // This factory throws, and the exception must stop inside ensure_page_loaded, whose caller
    // sees only a null page.
    classes.push_back({"boom", [](QWidget*, app::PageHost*) -> app::Page* { throw std::runtime_error("no"); }});
    auto& w = make_window();
    EXPECT_EQ(w.ensure_page_loaded("boom"), nullptr);
    // Counting the key in the map tells a missing entry from a stored null pointer, which page()
    // alone could not distinguish.
    EXPECT_EQ(w.pages().count("boom"), 0u);
}

TEST_F(AppTest, BackupsPageGetsTheVaultPageOnceWhicheverComesSecond)
{
    // The two pages are created in either order, since the link between them can only be made once
    // the second one exists.
    for (bool backups_first : {true, false}) {
        write_marker();
        auto& w = make_window();
        if (backups_first) {
            w.ensure_page_loaded("bkp");
            w.ensure_page_loaded("vlt");
        } else {
            w.ensure_page_loaded("vlt");
            w.ensure_page_loaded("bkp");
        }
        // Showing both pages afterwards gives the window further chances to hand over the vault
        // page, yet the count below must still be 1.
        w.show_page("bkp");
        w.show_page("vlt");
        auto* backups = page_as<FakeBackupPage>("bkp");
        // This check is fatal because the next line reads element 0.
        ASSERT_EQ(backups->received.size(), 1u) << backups_first;
        EXPECT_EQ(backups->received[0], w.page("vlt"));
        window.reset();
    }
}

TEST_F(AppTest, TheShippedLogoIsTheWindowIconAndWithoutItThereIsNone)
{
    write_marker();
    // The logo beside the test program, as the build ships it.
    const auto shipped = core::resource_dir();
    core::set_resource_dir_for_tests(QCoreApplication::applicationDirPath().toStdString());
    make_window();
    const QIcon icon = window->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull()) << "the program's other windows get it too";
    window.reset();

    // The application icon outlives the window, and a widget without an icon of its own reports
    // the application's. Without this line the second window would still show the logo.
    QApplication::setWindowIcon(QIcon());
    QTemporaryDir empty;
    core::set_resource_dir_for_tests(empty.path().toStdString());
    make_window();
    EXPECT_TRUE(window->windowIcon().isNull());
    window.reset();
    core::set_resource_dir_for_tests(shipped);
}

TEST_F(AppTest, SidebarButtonsFollowTheUserMode)
{
    write_marker();
    struct Case {
        const char* mode;
        std::size_t buttons;
        bool has_advanced;
    };
    // Simple mode drops exactly the three advanced buttons: 11 - 3 = 8.
    for (const Case& c : {Case{"advanced", 11, true}, Case{"simple", 8, false}}) {
        write_settings({{"user_mode", c.mode}});
        auto& w = make_window();
        EXPECT_EQ(w.user_mode, c.mode);
        EXPECT_EQ(w.nav_buttons.size(), c.buttons) << c.mode;
        // Each count is 0 or 1, so a sum of 3 means that all three buttons are there and 0 that
        // none is.
        EXPECT_EQ(w.nav_buttons.count("pph") + w.nav_buttons.count("ana") + w.nav_buttons.count("bat"),
                  c.has_advanced ? 3u : 0u);
        // The separators do not depend on the mode: both cases expect three.
        EXPECT_EQ(w.findChildren<QWidget*>("qf_nav_separator").size(), 3);
        // Pages of hidden buttons stay reachable.
        w.show_page("ana");
        EXPECT_EQ(w.current_page_name, "ana");
        EXPECT_EQ(w.nav_buttons.at("vlt")->text(), QString::fromUtf8("Coffre-fort"));
        window.reset();
    }
}

TEST_F(AppTest, StartPageRules)
{
    write_marker();
    struct Case {
        qf::Json settings;
        std::string expected;
    };
    // The second case holds the same start page as the first but is not marked as the user's
    // choice, so "vlt" is ignored and the dashboard opens.
    const Case cases[] = {
        {{{"start_page", "vlt"}, {"start_page_user_set", true}, {"start_page_migrated_v3", true}}, "vlt"},
        {{{"start_page", "vlt"}, {"start_page_user_set", false}, {"start_page_migrated_v3", true}}, "dash"},
        {{{"start_page", "rnd"}, {"start_page_user_set", true}, {"start_page_migrated_v3", true}}, "rnd"},
    };
    for (const Case& c : cases) {
        write_settings(c.settings);
        created.clear();
        auto& w = make_window();
        EXPECT_EQ(w.current_page_name, c.expected) << qf::json_dumps(c.settings);
        // The target holds the resolved page, not the raw setting: in the second case it is "dash"
        // although the file says "vlt".
        EXPECT_EQ(w._startup_page_target, c.expected);
        window.reset();
    }
}

TEST_F(AppTest, StartPageWithoutClassLeavesContentEmptyAndEnforcementReturnsToStart)
{
    write_marker();
    write_settings({{"start_page", "nope"}, {"start_page_user_set", true}, {"start_page_migrated_v3", true}});
    auto& w = make_window();
    EXPECT_TRUE(w.pages().empty());
    // An unknown key is kept as the target and does not fall back to the dashboard, which is why
    // no page at all was created.
    EXPECT_EQ(w._startup_page_target, "nope");

    // A valid start page comes back after the user navigated away.
    window.reset();
    write_settings({{"start_page", "vlt"}, {"start_page_user_set", true}, {"start_page_migrated_v3", true}});
    auto& w2 = make_window();
    w2.show_page("rnd");
    // The enforcement runs from a timer: wait for it rather than for a fixed time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w2.current_page_name == "vlt"; }, 10000));
    // Repeated after the wait so that a timeout also prints the page that was current.
    EXPECT_EQ(w2.current_page_name, "vlt");
}

TEST_F(AppTest, HideActivityRedirectsHistoryToDashboard)
{
    write_marker();
    write_settings({{"hide_activity", true}});
    auto& w = make_window();
    w.show_page("his");
    EXPECT_EQ(w.current_page_name, "dash");
    // The redirect comes before lazy creation, so the history page is never built.
    EXPECT_EQ(w.page("his"), nullptr);
    EXPECT_EQ(w._nav_active_key, std::optional<std::string>("dash"));
    EXPECT_FALSE(w.nav_buttons.at("his")->isEnabled());
    EXPECT_EQ(w.nav_buttons.at("his")->text(), "History hidden");
}

TEST_F(AppTest, RefreshAllRefreshesDashboardVaultAndHistoryOnly)
{
    write_marker();
    auto& w = make_window();
    for (const char* key : {"vlt", "his", "rnd"}) w.ensure_page_loaded(key);
    // The start has already refreshed the dashboard, so its count is compared with a baseline. The
    // other pages were created without being shown and start from 0.
    const int dash_before = page_as<FakePage>("dash")->refreshes;
    w.refresh_all();
    EXPECT_EQ(page_as<FakePage>("dash")->refreshes, dash_before + 1);
    EXPECT_EQ(page_as<FakePage>("vlt")->refreshes, 1);
    EXPECT_EQ(page_as<FakePage>("his")->refreshes, 1);
    EXPECT_EQ(page_as<FakePage>("rnd")->refreshes, 0);
}

TEST_F(AppTest, ShowingTheVaultPageRedrawsWhenUnlockedAndOffersThePayload)
{
    write_marker();
    auto& w = make_window();
    auto* vault = static_cast<FakeVaultPage*>(dynamic_cast<FakeVaultPage*>(w.ensure_page_loaded("vlt")));
    w.show_page("vlt");
    EXPECT_EQ(vault->table_refreshes, 0);
    // The payload is offered on every show, locked or not, while the table is redrawn only when
    // unlocked. The two shows therefore give 2 consumes but 1 redraw.
    EXPECT_EQ(vault->consumes, 1);
    vault->unlocked = true;
    w.show_page("vlt");
    EXPECT_EQ(vault->table_refreshes, 1);
    EXPECT_EQ(vault->consumes, 2);
}

TEST_F(AppTest, SnapshotRightAfterConstruction)
{
    write_marker();
    auto& w = make_window();
    w.ensure_page_loaded("rnd");
    const auto snap = w.get_performance_snapshot();
    EXPECT_EQ(snap.current_page, "dash");
    EXPECT_EQ(snap.uptime_sec, 0);
    EXPECT_EQ(snap.idle_age_sec, 0);
    // The start page and "rnd" count as loaded, although "rnd" was never shown.
    EXPECT_EQ(snap.loaded_pages, 2);
    EXPECT_EQ(snap.page_keys, (std::vector<std::string>{"dash", "rnd"}));
    const qf::Json j = snap.to_json();
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(qf::json_dumps(j["caches"]),
              R"({"search_cache": 0, "entry_cache": 0, "stats_cache": 0, "ui_cache": 0})");
    // Seconds are cut, not rounded: 7.9 is reported as 7.
    core::Clock::advance_seconds(7.9);
    EXPECT_EQ(w.get_performance_snapshot().uptime_sec, 7);
    EXPECT_EQ(w.get_performance_snapshot().idle_age_sec, 7);
}

TEST_F(AppTest, VerifierIsReadFromTheSettings)
{
    write_marker();
    write_settings({{"vault_master_hash", "pbkdf2sha256$1000$abc$def"}});
    auto& w = make_window();
    EXPECT_EQ(w.vault_master_hash, "pbkdf2sha256$1000$abc$def");
}

TEST_F(AppTest, StealthModeNamesTitleSidebarAndFooter)
{
    write_marker();
    // The setting is the string "yes" rather than a JSON true, and it must still switch the mode
    // on.
    write_settings({{"stealth_mode", "yes"}});
    auto& w = make_window();
    EXPECT_EQ(w.windowTitle(), "System Tools Monitor V-Beta");
    // The sidebar shows the bare name, while the title and the footer add the version.
    EXPECT_EQ(w.lbl_app_name->text(), "System Tools Monitor");
    EXPECT_EQ(w.lbl_footer->text(), "System Tools Monitor V-Beta");
}

}  // namespace
}  // namespace qf::test
