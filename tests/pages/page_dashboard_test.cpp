// The dashboard page over a real vault page: its refresh cache, the zones it
// draws for a missing, locked and open vault, a failing detail widget, the
// dock, PANIC, the privacy switch and its timers.
#include "app/shell/page_registry.h"
#include "core/clock.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "pages/page_dashboard.h"
#include "pages/page_dashboard_cache.h"
#include "pages/page_vault_support.h"
#include "support/fake_page_host.h"
#include "support/real_boxes.h"
#include "vault/vault_files_support.h"
#include "widgets/pulse_led.h"
#include "widgets/quick_stats_widget.h"
#include "widgets/recent_activity_widget.h"
#include "widgets/rotation_widget.h"
#include "widgets/vault_status_widget.h"

#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>

using namespace qf;
using pages::DashboardCacheKey;
using pages::DashboardRefreshCache;
using pages::PageDashboard;

namespace {

// ---- Refresh cache ----------------------------------------------------------------------

Json entry(const std::string& service, const std::string& password)
{
    // The order of the fields matters: the head of a cache key is cut from this text, where id and
    // service come before the password.
    return Json{{"id", "id-" + service}, {"service", service}, {"password", password}};
}

// A cache key stands for what the dashboard was computed from: the number of entries, the start of
// the first one and whether the vault is open. Equal keys allow the cached data to be used again.
TEST(DashboardCacheKey, NothingAnEmptyVaultOrCountAndHead)
{
    EXPECT_FALSE(pages::dashboard_cache_key(nullptr, true));
    const Json list = Json::array();
    // An array is no vault document, so it gives no key, just like a null pointer.
    EXPECT_FALSE(pages::dashboard_cache_key(&list, true));

    const Json no_entries = Json{{"version", 1}};
    const Json empty = Json{{"version", 1}, {"entries", Json::array()}};
    ASSERT_TRUE(pages::dashboard_cache_key(&no_entries, true));
    EXPECT_EQ(pages::dashboard_cache_key(&no_entries, true)->entry_count, 0u);
    EXPECT_TRUE(pages::dashboard_cache_key(&no_entries, true)->head.empty());
    // A missing entries list and an empty one give equal keys.
    EXPECT_EQ(pages::dashboard_cache_key(&no_entries, true), pages::dashboard_cache_key(&empty, true));

    // 50 code points of the first entry's one-line text.
    const Json doc = Json{{"entries", Json::array({entry("Ünïcödé-Mail", "pw1"), entry("Bank", "pw2")})}};
    const auto key = pages::dashboard_cache_key(&doc, true);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->entry_count, 2u);
    // Counted in code points: 8 for the opening up to the id's quote, 15 for the id, 15 up to the
    // service's quote and 12 for the name make 50. In UTF-8 the accented letters take more than
    // one byte, so a cut by bytes would fall earlier.
    EXPECT_EQ(std::string(key->head.view()), std::string(R"({"id": "id-Ünïcödé-Mail", "service": "Ünïcödé-Mail)"));

    // An edit of the second entry leaves the key alone; one of the first or
    // a new entry changes it.
    Json other_edit = doc;
    other_edit["entries"][1]["password"] = "changed";
    EXPECT_EQ(pages::dashboard_cache_key(&other_edit, true), key);
    Json first_edit = doc;
    first_edit["entries"][0]["service"] = "Mail";
    EXPECT_NE(pages::dashboard_cache_key(&first_edit, true), key);
    Json added = doc;
    added["entries"].push_back(entry("Shop", "pw3"));
    EXPECT_NE(pages::dashboard_cache_key(&added, true), key);
    // A locked vault and an open empty one hold the same empty document.
    EXPECT_NE(pages::dashboard_cache_key(&empty, false), pages::dashboard_cache_key(&empty, true));
}

// Times are plain seconds passed in by the caller, so the limits can be tested without waiting.
TEST(DashboardRefreshCache, ValidForFiveSecondsOverTheSameKey)
{
    const Json doc = Json{{"entries", Json::array({entry("Mail", "pw")})}};
    const Json other = Json{{"entries", Json::array({entry("Bank", "pw")})}};
    DashboardRefreshCache cache;
    // A cache that has stored nothing is valid for no key.
    EXPECT_FALSE(cache.is_valid(pages::dashboard_cache_key(&doc, true), 100.0));
    cache.store(pages::dashboard_cache_key(&doc, true), 100.0);

    struct Case {
        const Json* document;
        double now;
        bool valid;
    };
    // Stored at 100, the data is still valid at exactly 105 and no longer at 105.01. A time before
    // the store is refused as well; otherwise a clock set back would keep old data alive until it
    // caught up.
    const Case cases[] = {
        {&doc, 100.0, true},     {&doc, 105.0, true},     {&doc, 105.01, false},
        {&other, 101.0, false},  {nullptr, 101.0, false}, {&doc, 99.0, false},  // clock set back
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache.is_valid(pages::dashboard_cache_key(c.document, true), c.now), c.valid) << c.now;
    }

    // "No vault" is a key of its own.
    cache.store(std::nullopt, 200.0);
    EXPECT_TRUE(cache.is_valid(std::nullopt, 201.0));
    // Drops the validity although the key still matches, which forces the next refresh to compute.
    cache.forget_time();
    EXPECT_FALSE(cache.is_valid(std::nullopt, 201.0));
}

// ---- The page ---------------------------------------------------------------------------

class PageDashboardTest : public qf::testing::VaultPageTest {
protected:
    void SetUp() override
    {
        // Both folders are read before the base class sets up and put back after its TearDown(),
        // so that later tests in the same process find them unchanged.
        old_data_ = core::data_dir();
        old_home_ = core::user_home_dir();
        VaultPageTest::SetUp();
        // A fixed clock makes the clock label predictable. Cached data ages only when a test
        // advances this clock, however long the waits take.
        core::Clock::set_fixed(QDateTime(QDate(2026, 3, 12), QTime(17, 7, 35)));
        // Counts the vault pages made, so a test can tell when the dashboard first asks for one.
        // make_page() also stores the page in the fixture, which keeps owning it; the host
        // receives a plain pointer.
        host.make_page = [this](const std::string& key) -> app::Page* {
            if (key != "vlt" || !provide_vault) return nullptr;
            ++vault_pages_made;
            return make_page();
        };
    }
    void TearDown() override
    {
        // The dashboard goes first, while the host and the vault page it uses still exist. The map
        // is emptied next, before the base class cleans up the page that its pointers refer to.
        dash.reset();
        host.page_map.clear();
        VaultPageTest::TearDown();
        core::set_data_dir_for_tests(old_data_);
        core::set_user_home_for_tests(old_home_);
    }

    // Builds the dashboard without showing it. A test that depends on the page being visible has
    // to call show() itself.
    PageDashboard& open_dashboard()
    {
        dash = std::make_unique<PageDashboard>(nullptr, &host);
        return *dash;
    }
    // Longest wait for a delayed step (a vault creation derives a key).
    static constexpr int WAIT_MS = 20000;
    // Lets the page's timers up to `ms` from now run.
    static void run_timers(int ms)
    {
        // Runs for a fixed time instead of waiting for a condition, which suits tests where
        // nothing should happen. The 30 ms leave room for a timer that fires a little late.
        const auto until = QDeadlineTimer(ms + 30);
        while (!until.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QTest::qWait(5);
        }
    }
    // Looks at direct children only, so a widget nested inside a card is not taken for the card
    // itself. Gives null when the column holds a message instead. Columns 0 to 3 hold statistics,
    // activity, vault status and rotation.
    template <class W> W* column_widget(int index) const
    {
        return dash->detail_columns[static_cast<std::size_t>(index)]->findChild<W*>(QString(), Qt::FindDirectChildrenOnly);
    }
    // Reads the message standing directly in a column. Labels inside a card are skipped, so a
    // column filled with a card gives an empty string.
    QString column_label(int index) const
    {
        auto* label = dash->detail_columns[static_cast<std::size_t>(index)]->findChild<QLabel*>(
            QString(), Qt::FindDirectChildrenOnly);
        return label ? label->text() : QString();
    }

    // Declared before dash, so the host outlives the dashboard in the member destruction order
    // too.
    qf::testing::FakePageHost host;
    std::unique_ptr<PageDashboard> dash;
    bool provide_vault = true;
    int vault_pages_made = 0;

private:
    std::filesystem::path old_data_;
    std::filesystem::path old_home_;
};

TEST_F(PageDashboardTest, IsTheRegisteredStartPageAndItsFirstRefreshCreatesTheVaultPage)
{
    const app::PageFactory factory = app::page_class_for("dash");
    ASSERT_TRUE(factory);
    std::unique_ptr<app::Page> made(factory(nullptr, &host));
    EXPECT_NE(dynamic_cast<PageDashboard*>(made.get()), nullptr);
    // The page from the registry served only for the type check. It is removed together with any
    // vault page it caused, and the count restarts, so that the checks below concern a single
    // dashboard.
    made.reset();
    host.page_map.clear();
    page.reset();
    vault_pages_made = 0;

    PageDashboard& d = open_dashboard();
    // The constructor must not load the vault page; the first refresh does so later from the event
    // loop.
    EXPECT_EQ(vault_pages_made, 0);
    EXPECT_EQ(d.score_label->text(), "—/100");
    EXPECT_EQ(d.clock_label->text(), "17:07");
    EXPECT_TRUE(d.status_led->running());
    // The condition is tested between rounds of events, so the refresh that made the vault page
    // has also finished drawing when the wait ends.
    EXPECT_TRUE(QTest::qWaitFor([this] { return vault_pages_made == 1; }, WAIT_MS));

    // A locked vault reads its empty document: an empty vault everywhere.
    EXPECT_EQ(d.score_label->text(), "0/100");
    EXPECT_EQ(d.level_label->text(), "AUCUNE ENTRÉE");
    EXPECT_EQ(d.trend_label->text(), "+ Ajoutez des entrées pour calculer le score");
    EXPECT_EQ(d.state_label->text(), "LOCKED");
    EXPECT_EQ(d.vault_state_label->text(), "Verrouillé");
    EXPECT_EQ(d.vault_icon_label->text(), "🔒");
    EXPECT_EQ(d.alerts_count_label->text(), "0 warning");
    // With no entries there are no details to open.
    EXPECT_FALSE(d.btn_details->isEnabled());
    EXPECT_NE(column_widget<widgets::QuickStatsWidget>(0), nullptr);
    EXPECT_NE(column_widget<widgets::RecentActivityWidget>(1), nullptr);
    EXPECT_NE(column_widget<widgets::VaultStatusWidget>(2), nullptr);
    EXPECT_NE(column_widget<widgets::RotationWidget>(3), nullptr);
}

TEST_F(PageDashboardTest, CacheLinesAndTheKeyNeverReachesTheLog)
{
    create_open_vault();
    // Written straight into the open document and not saved; the dashboard reads the document in
    // memory.
    entries().push_back(Json{{"service", "Mail"}, {"password", "Tr0ub4dor&3-horse"}});
    host.page_map["vlt"] = page.get();
    PageDashboard& d = open_dashboard();
    ASSERT_TRUE(QTest::qWaitFor([this] { return column_widget<widgets::QuickStatsWidget>(0) != nullptr; }, WAIT_MS));
    // Becomes null once the card is deleted, which tells a rebuilt column from one that was left
    // alone.
    QPointer<widgets::QuickStatsWidget> first_card = column_widget<widgets::QuickStatsWidget>(0);
    ASSERT_NE(first_card, nullptr);

    // The capture starts after the first refresh, so the counts below cover just the two calls
    // that follow.
    vault_files_test::ScopedLogCapture logs;
    d.refresh();
    EXPECT_EQ(column_widget<widgets::QuickStatsWidget>(0), first_card.data()) << "a cached refresh rebuilds nothing";
    // Six seconds on the fixed clock pass the five-second limit of the cache.
    core::Clock::advance_seconds(6);
    d.refresh();
    // No events are processed between the refresh and this check, so the old card has to be
    // deleted within refresh(), not later.
    EXPECT_TRUE(first_card.isNull()) << "a computed refresh builds new cards";

    int misses = 0, hits = 0;
    for (const std::string& line : logs.capture->lines()) {
        if (line.find("[PERF] Computing dashboard data (cache miss)") != std::string::npos) ++misses;
        if (line.find("[PERF] Using cached dashboard data") != std::string::npos) ++hits;
        EXPECT_EQ(line.find("Tr0ub4dor"), std::string::npos) << line;
        // The head of the cache key contains the first entry's service name, so a log line that
        // printed the key would be caught here.
        EXPECT_EQ(line.find("\"service\": \"Mail\""), std::string::npos) << line;
    }
    EXPECT_EQ(misses, 1);
    EXPECT_EQ(hits, 1);
}

TEST_F(PageDashboardTest, NoVaultPageLeavesTheFourthColumnAlone)
{
    provide_vault = false;
    // With the fixture's page gone and the factory giving null, the dashboard can neither find nor
    // create a vault page.
    page.reset();
    PageDashboard& d = open_dashboard();
    // Stands for content left by an earlier refresh. The first three columns are replaced by the
    // unlock message, while this one has to survive.
    auto* earlier = new QLabel("earlier rotation rows", d.detail_columns[3]);
    d.detail_columns[3]->layout()->addWidget(earlier);
    d.refresh();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(column_label(i), "🔒 Unlock vault to see analytics") << i;
    EXPECT_EQ(column_label(3), "earlier rotation rows");
    // Without a vault page the score stays a dash. A locked vault, whose empty document can be
    // read, shows 0 instead.
    EXPECT_EQ(d.score_label->text(), "—/100");
    EXPECT_EQ(d.level_label->text(), "COFFRE VERROUILLÉ");

    // The actions have nothing to drive; PANIC still tells the user.
    d._unlock();
    d._lock();
    // Waits past the dock's delay, so a step that the two calls had put off would have run and
    // shown itself.
    run_timers(PageDashboard::DOCK_DELAY_MS);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(toasts.empty());
}

TEST_F(PageDashboardTest, AFailingDetailWidgetPutsTheErrorInEveryColumn)
{
    vault_files_test::ScopedLogCapture logs;
    create_open_vault();
    host.page_map["vlt"] = page.get();
    PageDashboard& d = open_dashboard();
    d.refresh();
    ASSERT_NE(column_widget<widgets::QuickStatsWidget>(0), nullptr);

    // Entries that are not a list: the detail widgets refuse to build.
    page->session().settle();
    // A string where a list is expected.
    page->vault_data["entries"] = "broken";
    // The earlier result is now too old, so the refresh has to build the widgets again from the
    // damaged document.
    core::Clock::advance_seconds(6);
    d.refresh();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(column_label(i).startsWith("Warning: Error: ")) << i << " " << column_label(i).toStdString();
        // Cards from the good refresh, or built before the failure, must not remain beside the
        // error text.
        EXPECT_EQ(column_widget<widgets::QuickStatsWidget>(i), nullptr);
        EXPECT_EQ(column_widget<widgets::RotationWidget>(i), nullptr);
    }
    EXPECT_TRUE(logs.capture->contains("Error creating V4 widgets: "));
    // The KPI zone carries on by itself.
    EXPECT_EQ(d.state_label->text(), "UNLOCKED");
}

TEST_F(PageDashboardTest, UnlockFromTheDockThenAddAnEntry)
{
    // The vault page exists, but no vault was created, so its state is locked.
    make_page();
    host.page_map["vlt"] = page.get();
    PageDashboard& d = open_dashboard();
    d.refresh();
    EXPECT_EQ(d.state_label->text(), "LOCKED");

    // No vault file yet: the dock's unlock creates it.
    prompts.string_answers = {QString("secret1"), QString("secret1")};
    // Creating a vault asks for the password twice, hence the two equal answers. The creation
    // finishes later, from the event loop, so its result is waited for.
    d._unlock();
    EXPECT_TRUE(QTest::qWaitFor([&d] { return d.state_label->text() == "UNLOCKED"; }, WAIT_MS));
    ASSERT_TRUE(page->unlocked);
    EXPECT_EQ(d.vault_state_label->text(), "Déverrouillé");
    EXPECT_TRUE(host.shown.empty()) << "the dashboard stays shown";

    // Unlocking again asks nothing and refreshes at once.
    const std::size_t asked = prompts.shown.size();
    // The count of prompts taken just before must not grow: an open vault needs no password.
    d._unlock();
    EXPECT_EQ(prompts.shown.size(), asked);

    // The entry dialog opens once the dock's delay has passed.
    QTimer::singleShot(PageDashboard::DOCK_DELAY_MS + 10, [this] {
        // Scheduled before _add_entry() because the dialog opens from a timer inside the wait
        // below. Firing 10 ms after the dock's delay makes the answer find the dialog already
        // open.
        answer_entry_dialog([](vault::VaultEntryDialog& dialog) { fill_basic(dialog, "Mail", "me", "abc"); });
    });
    d._add_entry();
    // The password "abc" is weak, which accounts for the one warning.
    EXPECT_TRUE(QTest::qWaitFor([&d] { return d.alerts_count_label->text() == "1 warning"; }, WAIT_MS));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_NE(d.score_label->text(), "0/100");
    EXPECT_NE(d.level_label->text(), "AUCUNE ENTRÉE");
    EXPECT_TRUE(d.btn_details->isEnabled());
    auto* stats = column_widget<widgets::QuickStatsWidget>(0);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->view().total, 1);
}

TEST_F(PageDashboardTest, AnAddAnEditAndADeleteOnTheVaultPageReachTheShownDashboardUnsaved)
{
    create_open_vault();
    host.page_map["vlt"] = page.get();
    PageDashboard& d = open_dashboard();
    // The dashboard has to be visible: a hidden one puts off part of its drawing until it is next
    // shown.
    d.show();
    d.refresh();
    // Gives -1 when the column holds no statistics card, which keeps that case apart from an empty
    // vault's 0.
    const auto total = [this] {
        auto* stats = column_widget<widgets::QuickStatsWidget>(0);
        return stats ? stats->view().total : -1;
    };
    ASSERT_EQ(total(), 0);
    // From here every save fails: a folder holds the vault file's place.
    const std::filesystem::path file = core::get_vault_path();
    std::filesystem::remove(file);
    // A directory under the file's own name cannot be replaced by a written file, so each later
    // save fails while the document in memory still changes.
    std::filesystem::create_directory(file);

    answer_entry_dialog([](vault::VaultEntryDialog& dialog) { fill_basic(dialog, "Mail", "me", "abc"); });
    page->add_entry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return total() == 1; }, WAIT_MS));
    // Kept for comparison: the edit leaves the total at 1, so the score is what shows that it
    // arrived.
    const QString weak_score = d.score_label->text();

    page->select_entry_at(0);
    answer_entry_dialog([](vault::VaultEntryDialog& dialog) {
        fill_basic(dialog, "Mail", "me", "Correct-Horse-Battery-Staple-42!");
    });
    page->edit_entry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.score_label->text() != weak_score; }, WAIT_MS));

    // With confirmation off, the delete goes ahead without a question that would need an answer.
    core::core_settings()["confirm_sensitive_actions"] = false;
    page->select_entry_at(0);
    page->delete_entry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return total() == 0; }, WAIT_MS));

    // None of the three reached the file.
    int failures = 0;
    for (const auto& shown : prompts.shown) failures += shown.title == "Enregistrement échoué" ? 1 : 0;
    // One failed save for each of the three changes, so what the dashboard showed came from memory
    // and not from the file.
    EXPECT_EQ(failures, 3);
}

TEST_F(PageDashboardTest, LockFromTheDockAndFromTheVaultPage)
{
    create_open_vault();
    host.page_map["vlt"] = page.get();
    PageDashboard& d = open_dashboard();
    d.refresh();
    EXPECT_EQ(d.state_label->text(), "UNLOCKED");

    d._lock();
    // The vault is locked when _lock() returns, whereas the dashboard's labels follow later from
    // the event loop, hence the wait below.
    EXPECT_FALSE(page->unlocked);
    EXPECT_TRUE(toast_texts("success").contains("Vault locked"));
    EXPECT_TRUE(QTest::qWaitFor([&d] { return d.state_label->text() == "LOCKED"; }, WAIT_MS));

    // Already locked: the lock still runs and the toast shows again.
    toasts.clear();
    // The earlier toasts were cleared, so the one found next must come from this second call.
    d._lock();
    EXPECT_TRUE(toast_texts("success").contains("Vault locked"));

    // A lock-state change made elsewhere reaches the page without waiting
    // for the 5-second watch.
    prompts.string_answers = {QString("secret1")};
    // The vault file exists now, so a single password is enough.
    ASSERT_TRUE(page->ensure_unlocked());
    // One round of events without waiting: a redraw left to the periodic watch would not have
    // happened yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(d.state_label->text(), "UNLOCKED");
    EXPECT_EQ(d.last_unlocked_state, std::optional<bool>(true));
}

TEST_F(PageDashboardTest, AnUnlockWhileHiddenShowsTheStateAndScoresAtTheNextShowing)
{
    create_open_vault();
    host.page_map["vlt"] = page.get();
    answer_entry_dialog([](vault::VaultEntryDialog& dialog) { fill_basic(dialog, "Mail", "me", "abc"); });
    page->add_entry();
    // Locked before the dashboard exists, so its first refresh sees the empty document of a locked
    // vault and not the entry just added.
    page->lock_vault(true);
    PageDashboard& d = open_dashboard();
    run_timers(PageDashboard::FIRST_REFRESH_MS + 50);
    ASSERT_EQ(d.state_label->text(), "LOCKED");
    const QString locked_score = d.score_label->text();

    // Hidden (the user is on the vault page): the unlock draws the state
    // only; no password is scored.
    prompts.string_answers = {QString("secret1")};
    ASSERT_TRUE(page->ensure_unlocked());
    // Time for the queued redraw of the state to run, short enough not to bring in the periodic
    // watch.
    run_timers(50);
    EXPECT_EQ(d.state_label->text(), "UNLOCKED");
    EXPECT_EQ(d.vault_state_label->text(), "Déverrouillé");
    EXPECT_EQ(d.score_label->text(), locked_score);
    ASSERT_NE(column_widget<widgets::QuickStatsWidget>(0), nullptr);
    // The total still comes from the locked vault: the card was not rebuilt although an entry can
    // now be read.
    EXPECT_EQ(column_widget<widgets::QuickStatsWidget>(0)->view().total, 0);

    // Shown, as the main window does it: the whole dashboard.
    d.show();
    // The fixed clock has not moved, yet the data computed while locked is not used again, because
    // the open state and the entry count are part of the cache key.
    d.refresh();
    EXPECT_NE(d.score_label->text(), locked_score);
    auto* stats = column_widget<widgets::QuickStatsWidget>(0);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->view().total, 1);

    // A lock is drawn whole at once, shown or hidden.
    d.hide();
    // Unlike an unlock, a lock may not wait for the next showing: the score of the open vault has
    // to leave the screen even while the page is hidden.
    page->lock_vault(true);
    run_timers(50);
    EXPECT_EQ(d.state_label->text(), "LOCKED");
    EXPECT_EQ(d.score_label->text(), locked_score);
}

TEST_F(PageDashboardTest, PanicAskedFirst)
{
    provide_vault = false;
    page.reset();
    PageDashboard& d = open_dashboard();
    // PANIC stays available without a vault page.
    EXPECT_TRUE(d.btn_panic->isEnabled());

    prompts.yes_no_answers = {false};
    // Answering no ends it after the one question, with no toast.
    d._panic();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "PANIC MODE");
    EXPECT_EQ(prompts.shown[0].text,
              "Activer le mode PANIC ?\n\n• Verrouillage immédiat\n• Effacement clipboard\n• Score plafonné à 60");
    EXPECT_TRUE(toasts.empty());

    // Without a vault page: only the toast and the refresh.
    prompts.yes_no_answers = {true};
    d._panic();
    EXPECT_EQ(toast_texts("error"), QStringList{"🚨 PANIC MODE ACTIVATED"});
}

TEST_F(PageDashboardTest, PanicQuestionCarriesTheWarningIconAndEscapeAnswersNo)
{
    create_open_vault();
    host.page_map["vlt"] = page.get();
    PageDashboard& d = open_dashboard();
    // Uses real message boxes instead of scripted answers, since the icon and the effect of Escape
    // belong to the box itself.
    qf::testing::RealBoxes boxes(prompts);
    QTest::mouseClick(d.btn_panic, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "PANIC MODE");
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    // The vault still open and no toast shown mean that Escape counted as no.
    EXPECT_TRUE(page->unlocked);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(PageDashboardTest, PanicLocksAndTheVaultKeepsItsScoreCapped)
{
    create_open_vault();
    entries().push_back(Json{{"service", "Bank"}, {"username", "me"}, {"password", "q7#Lz!v9R@x2Wm$4Kp8&"}});
    // Saved to the file, because the vault is locked and opened again below and the entry has to
    // come back.
    page->save_vault();
    host.page_map["vlt"] = page.get();
    PageDashboard& d = open_dashboard();
    d.refresh();
    // Takes the part before the slash: "87/100" gives 87, while the dash of an unknown score would
    // give 0.
    const int before = d.score_label->text().section('/', 0, 0).toInt();
    // The score has to start above 60, or the check of the cap at the end would pass without any
    // cap.
    ASSERT_GT(before, 60) << d.score_label->text().toStdString();

    prompts.yes_no_answers = {true};
    d._panic();
    EXPECT_FALSE(page->unlocked);
    EXPECT_TRUE(toast_texts("error").contains("🚨 PANIC MODE ACTIVATED"));
    EXPECT_TRUE(QTest::qWaitFor([&d] { return d.state_label->text() == "LOCKED"; }, WAIT_MS));

    // The flag went into the vault file: the next unlock shows the score
    // capped at 60.
    prompts.string_answers = {QString("secret1")};
    ASSERT_TRUE(page->ensure_unlocked());
    // Read after the vault was opened again, so the flag must have been saved before or during the
    // lock.
    EXPECT_EQ(page->vault_data["metadata"].value("panic_triggered", false), true);
    EXPECT_TRUE(QTest::qWaitFor([&d] { return d.state_label->text() == "UNLOCKED"; }, WAIT_MS));
    const int after = d.score_label->text().section('/', 0, 0).toInt();
    EXPECT_LE(after, 60) << d.score_label->text().toStdString();
}

TEST_F(PageDashboardTest, PrivacyHidesTheActivityColumnUntilRestored)
{
    create_open_vault();
    host.page_map["vlt"] = page.get();
    PageDashboard& d = open_dashboard();
    d.refresh();
    ASSERT_NE(column_widget<widgets::RecentActivityWidget>(1), nullptr);

    // Takes effect at once, without a call to refresh().
    d.apply_privacy_mode(true);
    EXPECT_EQ(column_label(1), "Activity hidden by privacy settings");
    EXPECT_EQ(column_widget<widgets::RecentActivityWidget>(1), nullptr);
    // A later computed refresh keeps it hidden.
    core::Clock::advance_seconds(6);
    d.refresh();
    EXPECT_EQ(column_label(1), "Activity hidden by privacy settings");
    EXPECT_NE(column_widget<widgets::QuickStatsWidget>(0), nullptr);

    // Restoring within 5 s of the last computation rebuilds it at once.
    d.apply_privacy_mode(false);
    // The clock stands still here, so the cached data is still valid; the activity card has to be
    // rebuilt even so.
    EXPECT_NE(column_widget<widgets::RecentActivityWidget>(1), nullptr);
}

TEST_F(PageDashboardTest, MoreMenuShowsTheVaultPageBeforeRestoreAndExport)
{
    create_open_vault();
    host.page_map["vlt"] = page.get();
    PageDashboard& d = open_dashboard();
    // The call returns while the menu is still open, which lets the test read its actions and
    // close it.
    d._show_more_menu();
    ASSERT_NE(d.more_menu, nullptr);
    QStringList items;
    for (QAction* action : d.more_menu->actions()) {
        items << (action->isSeparator() ? "-" : action->text());
        EXPECT_TRUE(action->isEnabled());
    }
    EXPECT_EQ(items, (QStringList{"🔄 Restaurer", "📤 Exporter", "-", "⚙️ Paramètres"}));
    d.more_menu->close();

    // Restore asks its question on the vault page (answered no), export
    // asks for a file (cancelled).
    d._restore();
    // The page asks the host to show the vault before the question, so the user sees what the
    // restore applies to.
    EXPECT_EQ(host.shown, std::vector<std::string>{"vlt"});
    EXPECT_EQ(prompts.texts("yes_no").size(), 1);
    d._export();
    // A second entry, as each action asks for the vault page by itself.
    EXPECT_EQ(host.shown, (std::vector<std::string>{"vlt", "vlt"}));
    EXPECT_EQ(prompts.texts("save").size(), 1);

    d._settings();
    EXPECT_EQ(host.shown.back(), "prm");
}

TEST_F(PageDashboardTest, VaultStatusButtonsDriveTheVaultPage)
{
    create_open_vault();
    host.page_map["vlt"] = page.get();
    PageDashboard& d = open_dashboard();
    d.refresh();
    auto* status = column_widget<widgets::VaultStatusWidget>(2);
    ASSERT_NE(status, nullptr);
    // The starting number is noted so that the test depends on one backup being added, not on how
    // many exist.
    const long long backups = status->backup().count;

    status->backup_button()->click();
    EXPECT_TRUE(toast_texts("success").contains("Backup created successfully!"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The column is searched again in each round, because the refresh after the backup
            // replaces the card and may leave none for a moment.
            auto* rebuilt = column_widget<widgets::VaultStatusWidget>(2);
            return rebuilt && rebuilt->backup().count == backups + 1;
        },
        WAIT_MS));

    // The change of master password reaches the vault page, which refuses
    // it in read-only mode.
    page->read_only = true;
    // Fetched anew: the card held in status was replaced by the rebuild, so that pointer must not
    // be used any more.
    column_widget<widgets::VaultStatusWidget>(2)->password_button()->click();
    EXPECT_TRUE(toast_texts("warning").contains("Cannot change master password in read-only mode."));
}

TEST_F(PageDashboardTest, TimersDieWithThePage)
{
    create_open_vault();
    host.page_map["vlt"] = page.get();
    open_dashboard();
    // Gives a delayed unlock what it needs to succeed, so that one surviving the page would be
    // noticed below.
    prompts.string_answers = {QString("secret1")};
    dash->_lock();
    dash->_unlock();
    dash->_add_entry();
    // Destroyed before any event is processed, so the steps put off by the three calls, and the
    // first refresh, are still pending.
    dash.reset();
    // The first refresh, the dock delays and the session's queued calls
    // would all have run by now.
    run_timers(PageDashboard::DOCK_DELAY_MS + PageDashboard::AFTER_ADD_MS);
    // Still locked, so the delayed unlock did not run after its page was gone.
    EXPECT_FALSE(page->unlocked);
    // Changes the lock state once more with no dashboard left; the notice and the events it queues
    // must not reach the destroyed page.
    page->ensure_unlocked();
    QCoreApplication::processEvents();
}

}  // namespace
