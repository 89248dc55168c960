// The history page over the vault page's timeline: the empty states, the
// groups and counts it draws, the filters and search, the CSV export (every
// event whatever the filter) and a clearing that the vault file keeps.
#include "core/clock.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/vault_io.h"
#include "pages/page_history.h"
#include "pages/page_history_model.h"
#include "pages/page_vault_support.h"
#include "pages/vault_access.h"
#include "vault/vault_session.h"
#include "support/fake_page_host.h"
#include "vault/vault_files_support.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>
#include <stdexcept>

using namespace qf;

namespace {

// A vault page stand-in: a session holding the document, a lock state and a
// save that can fail.
class FakeVaultPage : public app::Page, public app::VaultPageServices, public pages::VaultAccess {
public:
    // Starts as an unlocked vault with no metadata and so no timeline until with_timeline() adds
    // one. The body runs once every member exists, so this assignment lands in the session's own
    // document through doc.
    FakeVaultPage() : Page(nullptr, nullptr) { doc = Json{{"version", 1}, {"entries", Json::array()}}; }
    bool is_unlocked() const override { return unlocked; }
    const Json* vault_document() const override { return &doc; }
    vault::VaultSession& session() override { return vault_session; }
    // The lock is looked at before fail_save, so a locked page returns quietly even when saving is
    // set to fail. A reason lands in saves after both tests pass, which makes that list the record
    // of saves that went through.
    void save_vault(const std::string& reason) override
    {
        if (!unlocked) return;
        if (fail_save) throw std::runtime_error("disk full");
        saves.push_back(reason);
    }
    vault::VaultSession vault_session;
    // An alias and not a copy: what the page changes through session() is what vault_document()
    // and the tests read. It has to stay below vault_session, because members are initialised in
    // the order they are declared.
    Json& doc = vault_session.vault_data;
    bool unlocked = true;
    bool fail_save = false;
    std::vector<std::string> saves;
};

Json event(const std::string& ts, const std::string& origin, const std::string& action, const std::string& details = "")
{
    return Json{{"timestamp", ts}, {"origin", origin}, {"action", action}, {"details", details}};
}

class PageHistoryTest : public qf::testing::VaultPageTest {
protected:
    void SetUp() override
    {
        // The shared set-up points the folders back at the program's own
        // when it ends: the tests after these keep the folders they had.
        old_data_ = core::data_dir();
        old_home_ = core::user_home_dir();
        // Comes after the two reads above; once the shared set-up has run, they would pick up the
        // folders of this test instead of the earlier ones.
        VaultPageTest::SetUp();
        // The day names and counts depend on this moment: 12 March 2026 is today and 11 March is
        // yesterday. Moving it changes the expected rows and cards.
        core::Clock::set_fixed(QDateTime(QDate(2026, 3, 12), QTime(17, 7, 35)));
    }
    void TearDown() override
    {
        // The history page goes first, while the host it was given is still whole. The map is
        // emptied next because it holds plain pointers, one of which may be to the real vault page
        // that the tests keep in page.
        history.reset();
        host.page_map.clear();
        VaultPageTest::TearDown();
        // Has to follow the shared tear-down, which sets the folders itself and would overwrite
        // these values.
        core::set_data_dir_for_tests(old_data_);
        core::set_user_home_for_tests(old_home_);
    }
    pages::PageHistory& open_history()
    {
        // There is no parent widget, so the unique_ptr alone owns the page. The returned reference
        // lasts until the next call or TearDown.
        history = std::make_unique<pages::PageHistory>(nullptr, &host);
        return *history;
    }
    void with_timeline(const Json& timeline)
    {
        // Replaces the whole metadata object, not just its timeline. Tests that opened the page
        // beforehand follow this with refresh() or a click on a filter.
        vault_page.doc["metadata"] = Json{{"timeline", timeline}};
        host.page_map["vlt"] = &vault_page;
    }
    // Flattens the model into text so that order, grouping and content are compared in one go. An
    // event without details leaves a gap between its two bars, as in "🎲 Random |  | 10:00".
    QStringList rows() const
    {
        QStringList out;
        for (const auto& row : history->timeline_model->rows()) {
            out << (row.header ? row.title + " | " + row.details
                               : row.icon + " " + row.title + " | " + row.details + " | " + row.time);
        }
        return out;
    }
    QString cards() const
    {
        return history->card_today->text() + "/" + history->card_week->text() + "/" + history->card_total->text();
    }
    bool showing_empty() const { return history->timeline_stack->currentIndex() == 1; }

    qf::testing::FakePageHost host;
    FakeVaultPage vault_page;
    std::unique_ptr<pages::PageHistory> history;

private:
    std::filesystem::path old_data_;
    std::filesystem::path old_home_;
};

// Stored oldest first, with the unreadable timestamp last, so the page has to reorder it. The
// entries also cover fractions of a second in two lengths, an origin in two spellings (generator,
// Generator) and empty details.
const Json TIMELINE = Json::array({
    event("2026-03-04T08:00:00", "system", "Batch", "12 passwords"),
    event("2026-03-11T23:59:00.000001", "generator", "clipboard:random", "masked"),
    event("2026-03-12T09:15:00.5", "vault", "copy_password", "Mail (Web)"),
    event("2026-03-12T10:00:00", "Generator", "Random", ""),
    event("garbage-text", "vault", "unlock", ""),
});

TEST_F(PageHistoryTest, WithoutAVaultPageShowsTheEmptyStateAndZeroes)
{
    open_history();
    EXPECT_TRUE(host.shown.empty());  // the vault page is never created from here
    EXPECT_EQ(host.page("vlt"), nullptr);
    EXPECT_TRUE(showing_empty());
    EXPECT_EQ(history->empty_headline->text(), "Aucun événement pour le moment");
    EXPECT_EQ(history->empty_hint->text(), "Commence à utiliser Quillforge pour voir l’activité ici");
    EXPECT_EQ(cards(), "0/0/0");
    // Zero takes the singular, like one; the plural starts at two.
    EXPECT_EQ(history->count_label->text(), "0 événement");
}

TEST_F(PageHistoryTest, DrawsDayGroupsNewestFirstWithCountsAndTimes)
{
    with_timeline(TIMELINE);
    open_history();
    // Checks the model when it is built and again on each change signal until the test ends. In
    // Warning mode a broken model rule is logged and does not fail the test.
    QAbstractItemModelTester tester(history->timeline_model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_FALSE(showing_empty());
    // Days go by calendar date, not by elapsed hours: 23:59 on 11 March is about 17 hours before
    // the fixed clock, yet counts as yesterday. The unreadable timestamp gets a group of its own,
    // titled with its first ten characters and showing its first five as the time. Both spellings
    // of the generator origin get the same icon.
    EXPECT_EQ(rows(), (QStringList{
                          "📅 garbage-te | 1 événement",
                          "🔐 unlock |  | garba",
                          "📅 Aujourd’hui | 2 événements",
                          "🎲 Random |  | 10:00",
                          "🔐 copy_password | Mail (Web) | 09:15",
                          "📅 Hier | 1 événement",
                          "🎲 clipboard:random | masked | 23:59",
                          "📅 March 04, 2026 | 1 événement",
                          "⚙️ Batch | 12 passwords | 08:00",
                      }));
    // Today has the 09:15 and 10:00 events; the week adds 23:59 from the day before. 4 March is
    // eight days back and falls outside it, and the unreadable timestamp counts in the total
    // alone.
    EXPECT_EQ(cards(), "2/3/5");
    EXPECT_EQ(history->count_label->text(), "5 événements");
    EXPECT_EQ(history->title_label->text(), "📜 Historique & Timeline");
}

TEST_F(PageHistoryTest, FiltersAndSearchNarrowTheListButNotTheCards)
{
    with_timeline(TIMELINE);
    open_history();
    QTest::mouseClick(history->filter_buttons.at("system"), Qt::LeftButton);
    EXPECT_EQ(history->current_filter(), "system");
    EXPECT_EQ(history->count_label->text(), "1 événement");
    EXPECT_EQ(cards(), "2/3/5");

    QTest::mouseClick(history->filter_buttons.at("all"), Qt::LeftButton);
    // Typed in capitals to show that case is ignored: it finds both "clipboard:random" and
    // "Random".
    QTest::keyClicks(history->search_entry, "RANDOM");
    EXPECT_EQ(history->shown_events().size(), 2u);
    EXPECT_EQ(history->count_label->text(), "2 événements");

    // The search text survives the change of filter. Neither vault event contains "random", so the
    // two conditions together leave nothing, and the empty state speaks of filters instead of a
    // vault without events.
    QTest::mouseClick(history->filter_buttons.at("vault"), Qt::LeftButton);
    EXPECT_TRUE(showing_empty());
    EXPECT_EQ(history->empty_headline->text(), "Aucun événement ne correspond");
    EXPECT_EQ(history->empty_hint->text(), "Essaie d’ajuster tes filtres");

    // The privacy step empties the field; the next refresh shows the type's events.
    history->clear_search();
    EXPECT_TRUE(history->search_entry->text().isEmpty());
    EXPECT_EQ(history->shown_events().size(), 0u);  // not filtered again yet
    history->refresh();
    // Both vault events, copy_password and unlock, are back: emptying the search left the type
    // filter alone.
    EXPECT_EQ(history->shown_events().size(), 2u);
    EXPECT_EQ(history->current_filter(), "vault");
}

TEST_F(PageHistoryTest, ExportWritesEveryEventWhateverTheFilter)
{
    open_history();
    history->export_csv();
    EXPECT_EQ(toast_texts("warning").last(), "❌ Aucun événement à exporter");

    // The details hold a comma in one event and double quotes in the other, the characters that
    // CSV has to quote.
    with_timeline(Json::array({event("2026-03-12T10:00:00", "vault", "copy_password", "Mail, Web"),
                               event("2026-03-11T09:00:00", "generator", "Random", "say \"hi\"")}));
    // Leaves one of the two events on screen, so a file with both rows shows that the filter was
    // not applied to it.
    QTest::mouseClick(history->filter_buttons.at("vault"), Qt::LeftButton);
    // An empty file name is how the dialog reports that the user cancelled.
    prompts.file_answers = {QString()};
    history->export_csv();  // cancelled: nothing, no message
    EXPECT_EQ(prompts.shown.back().kind, "save");
    EXPECT_TRUE(toast_texts("success").isEmpty());

    const QString target = dir.path() + "/history_export";
    prompts.file_answers = {target};
    history->export_csv();
    // The extension was added to the chosen name. Only fields with a comma or a quote are wrapped,
    // inner quotes are doubled, and every row, the last included, ends in CRLF.
    EXPECT_EQ(vault_files_test::read((target + ".csv").toStdString()),
              "Timestamp,Type,Action,Details\r\n"
              "2026-03-12T10:00:00,vault,copy_password,\"Mail, Web\"\r\n"
              "2026-03-11T09:00:00,generator,Random,\"say \"\"hi\"\"\"\r\n");
    EXPECT_EQ(toast_texts("success").last(), "✅ 2 événements exportés en CSV");

    vault_files_test::ScopedLogCapture log;
    // The parent folders do not exist, so the file cannot be opened for writing.
    prompts.file_answers = {dir.path() + "/missing/folder/h.csv"};
    history->export_csv();
    EXPECT_EQ(toast_texts("error").last(), "❌ Échec de l’export");
    EXPECT_TRUE(log.capture->contains("[ERROR] export_csv: "));
}

TEST_F(PageHistoryTest, ClearingAsksEmptiesTheTimelineAndSavesIt)
{
    open_history();
    history->clear_history();
    EXPECT_EQ(toast_texts("info").last(), "📭 L’historique est déjà vide");

    with_timeline(TIMELINE);
    history->refresh();
    // Answering no must leave both the document and the list of saves as they were.
    prompts.yes_no_answers = {false};
    history->clear_history();
    EXPECT_EQ(prompts.shown.back().title, "Vider l’historique");
    EXPECT_EQ(prompts.shown.back().text, "Supprimer les 5 événements ?\n\nCette action est irréversible.");
    EXPECT_EQ(vault_page.doc["metadata"]["timeline"].size(), 5u);
    EXPECT_TRUE(vault_page.saves.empty());

    prompts.yes_no_answers = {true};
    history->clear_history();
    EXPECT_TRUE(vault_page.doc["metadata"]["timeline"].empty());
    // Comparing the whole list proves that there was one save, not merely that one took place.
    EXPECT_EQ(vault_page.saves, std::vector<std::string>{"auto_save"});
    EXPECT_EQ(toast_texts("success").last(), "🗑️ Historique vidé");
    EXPECT_TRUE(showing_empty());

    // A failed save: the error toast, while the timeline in memory is empty.
    with_timeline(TIMELINE);
    history->refresh();
    vault_page.fail_save = true;
    vault_files_test::ScopedLogCapture log;
    prompts.yes_no_answers = {true};
    // The fake throws from save_vault(), so the page has to catch it here; the last check shows
    // that the emptied timeline is not put back.
    history->clear_history();
    EXPECT_EQ(toast_texts("error").last(), "❌ Impossible de vider l’historique");
    EXPECT_TRUE(log.capture->contains("[ERROR] clear_history: disk full"));
    EXPECT_TRUE(vault_page.doc["metadata"]["timeline"].empty());

    // Locked: the toast, and nothing written.
    with_timeline(TIMELINE);
    history->refresh();
    vault_page.fail_save = false;
    vault_page.unlocked = false;
    // The confirmed clearing above left an entry in the list, which would hide whether this one
    // writes.
    vault_page.saves.clear();
    prompts.yes_no_answers = {true};
    history->clear_history();
    EXPECT_EQ(toast_texts("success").last(), "🗑️ Historique vidé");
    EXPECT_TRUE(vault_page.saves.empty());
}

TEST_F(PageHistoryTest, AClearedTimelineIsEmptyWhenTheVaultIsOpenedAgain)
{
    core::Clock::reset();
    // The real vault page takes the place of the fake, so that clearing goes through to an
    // encrypted file on disk.
    page = std::make_unique<pages::PageVault>(nullptr, &host);
    host.page_map["vlt"] = page.get();
    create_open_vault("pw-123456");
    page->lock_vault(true);
    prompts.string_answers = {QString("pw-123456")};
    ASSERT_TRUE(page->ensure_unlocked());
    open_history();
    // Guards the test: with no events, clearing would stop at the "already empty" message and
    // prove nothing about the file.
    ASSERT_FALSE(history->events().empty());

    prompts.yes_no_answers = {true};
    history->clear_history();
    // Decrypts the file afresh with the password, so the result does not depend on what either
    // page holds in memory.
    const Json reopened = core::decrypt_vault_file(core::get_vault_path(), "pw-123456");
    EXPECT_EQ(reopened["metadata"]["timeline"], Json::array());
    EXPECT_TRUE(history->events().empty());
}

TEST_F(PageHistoryTest, FollowsTheVaultWhileOnScreen)
{
    core::Clock::reset();
    page = std::make_unique<pages::PageVault>(nullptr, &host);
    host.page_map["vlt"] = page.get();
    open_history();
    create_open_vault("pw-123456");
    EXPECT_TRUE(history->events().empty());  // off screen: nothing redrawn

    history->show();
    history->refresh();
    const std::size_t before = history->events().size();
    ASSERT_GT(before, 0u);
    page->_log_vault_action("add", "[PRO] Mail");
    // No refresh() is called here: a page on screen picks up the new event by itself, and puts it
    // first.
    EXPECT_EQ(history->events().size(), before + 1);
    EXPECT_EQ(history->events().front().action, "add");

    page->lock_vault(true);
    EXPECT_TRUE(history->events().empty());  // the locked vault's empty document
    history->hide();
    prompts.string_answers = {QString("pw-123456")};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_TRUE(history->events().empty());
    history->refresh();
    // The earlier count was taken before the "add" event, so a larger number shows that events
    // survived the lock and came back on the explicit refresh.
    EXPECT_GT(history->events().size(), before);
}

}  // namespace
