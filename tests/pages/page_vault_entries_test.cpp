/*
 * Drives a vault page through whole user actions and checks what each leaves in the entries in
 * memory, in the widgets and messages, and, for many of them, in the vault file decrypted again. A
 * test opens a vault first, then queues the answers a dialog or question will need, because the
 * page call that follows blocks until they are given. Records pushed straight into the entries
 * bypass the page, so the table is refreshed before a row is selected or counted. Several tests
 * lock the vault or remove a record while a dialog is open, to check that the page looks again at
 * its state once the dialog returns.
 */
#include "page_vault_support.h"

#include "core/atomic_file.h"
#include "sealcask/sealcask.h"
#include "support/real_boxes.h"
#include "vault/tags_widget.h"
#include "vault/totp_manager.h"
#include "vault/vault_document.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <chrono>
#include <future>

using namespace qf;
using qf::testing::child;
using qf::testing::field;
using qf::testing::VaultPageTest;

namespace {

// Decrypts the bytes on disk without going through the page, so a match proves that the change was
// saved and not just held in memory. The password must be the one the vault was created with,
// which is why the callers pass it to create_open_vault explicitly.
Json reopen_file(const QString& password)
{
    return sealcask::decrypt_vault_bytes(core::read_file_bytes(core::get_vault_path()), password.toStdString());
}

}  // namespace

TEST_F(VaultPageTest, AddValidatesAsksAboutDuplicatesAndSaves)
{
    create_open_vault("pw-123456");

    // Site only: the dialog accepts it, the add refuses it.
    answer_entry_dialog([](vault::VaultEntryDialog& d) { field(d, "entrySite")->setText("example.org"); });
    page->add_entry();
    EXPECT_EQ(toast_texts("warning").last(), "Le champ Service est obligatoire.");
    EXPECT_TRUE(entries().empty());

    // The apostrophe is what makes this service name invalid; the other fields would pass.
    answer_entry_dialog([](vault::VaultEntryDialog& d) { fill_basic(d, "Bob's mail", "bob", "x"); });
    page->add_entry();
    EXPECT_EQ(toast_texts("warning").last(), "Service invalide : Service name contains invalid characters");

    // 10001 characters is one more than the limit of 10000, so this is the shortest note that is
    // refused.
    answer_entry_dialog([](vault::VaultEntryDialog& d) {
        fill_basic(d, "Mail", "bob", "p");
        child<QPlainTextEdit>(d, "entryNotes")->setPlainText(QString(10001, 'n'));
    });
    page->add_entry();
    EXPECT_EQ(toast_texts("warning").last(), "Note invalide : Notes are too long (max 10000 characters)");
    EXPECT_TRUE(entries().empty());

    // Each text here needs cleaning: outer spaces go from service, username, password and expiry
    // date, the control character \x01 is dropped while the tab inside the username stays, and the
    // tag "Work" becomes "work".
    answer_entry_dialog([](vault::VaultEntryDialog& d) {
        fill_basic(d, "  GitHub  ", " al\tice\x01 ", "  s3cret pass  ");
        field(d, "entryCategory")->setText("Dev");
        child<vault::TagsWidget>(d, "entryTags")->confirm("Work");
        field(d, "entryExpiry")->setText(" 2031-01-01 ");
        d._toggle_favorite();
    });
    page->add_entry();
    ASSERT_EQ(entries().size(), 1u);
    // This reference points into the entries array. Adding another record may move the elements,
    // so it is read only before the next add.
    const Json& e = entries()[0];
    EXPECT_EQ(e["service"], "GitHub");
    EXPECT_EQ(e["username"], "al\tice");
    EXPECT_EQ(e["password"], "s3cret pass");
    EXPECT_EQ(e["tag"], "work");
    EXPECT_EQ(e["tags"], json_loads(R"(["work"])"));
    EXPECT_EQ(e["expiry_date"], "2031-01-01");
    EXPECT_EQ(e["favorite"], true);
    // The id is generated, so its value can't be known in advance and just its length is checked.
    EXPECT_EQ(e["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(toast_texts("success").last(), "Entry 'GitHub' added.");
    EXPECT_EQ(reopen_file("pw-123456")["entries"].size(), 1u);
    EXPECT_EQ(page->visible_row_count(), 1);

    // Same service, user and password: the question; "No" adds nothing.
    prompts.yes_no_answers = {false};
    // The comparison ignores case: "github" and "AL\tICE" match the stored "GitHub" and "al\tice".
    // The question then shows the service as typed but the username in lower case.
    answer_entry_dialog([](vault::VaultEntryDialog& d) { fill_basic(d, "github", "AL\tICE", "s3cret pass"); });
    page->add_entry();
    EXPECT_EQ(prompts.shown.back().title, "Duplicate Entry");
    EXPECT_EQ(prompts.shown.back().text, "An entry for 'github' already exists.\n\nUsername: al\tice\n\nAdd anyway?");
    EXPECT_EQ(entries().size(), 1u);
    // A duplicate is a question and not an error: with "Yes" the same data is stored as a second
    // record.
    prompts.yes_no_answers = {true};
    answer_entry_dialog([](vault::VaultEntryDialog& d) { fill_basic(d, "github", "AL\tICE", "s3cret pass"); });
    page->add_entry();
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(VaultPageTest, AnEntryTypedWhileTheVaultLockedIsNotSaved)
{
    create_open_vault();
    // add_entry blocks in the dialog's own event loop, so the steps are queued beforehand. A zero
    // timer fires once that loop runs, when the dialog can be found.
    QTimer::singleShot(0, [this] {
        auto* d = qf::testing::shown_child<vault::VaultEntryDialog>(*page, "vaultEntryDialog");
        ASSERT_NE(d, nullptr);
        fill_basic(*d, "Late", "u", "p");
        page->lock_vault(true);  // auto-lock while the form is open
        // The form is accepted after the lock, so add_entry gets a valid result for a vault that
        // is no longer open. It has to check for the lock after the dialog returns, not just
        // before it opens.
        d->on_ok();
    });
    page->add_entry();
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(prompts.shown.back().kind, "warning");
    EXPECT_EQ(prompts.shown.back().text,
              "L'entrée n'a pas été enregistrée : le coffre a été verrouillé pendant la saisie.");
    // The warning alone is not enough: a success toast beside it would tell the user that the
    // entry was kept.
    EXPECT_TRUE(toast_texts("success").filter("added").isEmpty());
}

TEST_F(VaultPageTest, EditKeepsWhatItDoesNotHandleAndDeleteAsks)
{
    create_open_vault("pw-123456");
    // The record carries fields that the edit must pass through unchanged, such as "metadata" and
    // the unknown "extra". An edit that built a new record from the form alone would lose them.
    Json rec = json_loads(R"({"id": "id-1", "service": "Mail", "category": "Perso", "username": "me",
        "password": "old", "note": "n", "tag": "work, bank", "tags": ["work", "bank"], "expiry_date": "2030-02-02",
        "created": "2020-01-01T00:00:00", "updated": "2020-01-01T00:00:00", "metadata": {"system": "WIN"},
        "extra": 7})");
    entries().push_back(rec);
    page->refresh_table();
    page->select_entry_at(0);
    ASSERT_EQ(page->selected_entry, 0);

    // The checks inside the callback run while the dialog is open, so they cover how the form is
    // filled from the record before anything is typed.
    answer_entry_dialog([](vault::VaultEntryDialog& d) {
        EXPECT_EQ(child<vault::TagsWidget>(d, "entryTags")->get_tags(), (QStringList{"work", "bank"}));
        EXPECT_EQ(field(d, "entryExpiry")->text(), "2030-02-02");
        field(d, "entryCategory")->clear();  // keeps the old category
        field(d, "entryPassword")->setText("new-Password-42");
    });
    page->edit_entry();
    const Json& e = entries()[0];
    // Identity and creation time survive an edit, while "updated" has to move on from its old
    // value. The tags were not touched, so "tag" keeps the same joined text, "work, bank".
    EXPECT_EQ(e["id"], "id-1");
    EXPECT_EQ(e["created"], "2020-01-01T00:00:00");
    EXPECT_NE(e["updated"], "2020-01-01T00:00:00");
    EXPECT_EQ(e["category"], "Perso");
    EXPECT_EQ(e["metadata"]["system"], "WIN");
    EXPECT_EQ(e["extra"], 7);
    EXPECT_EQ(e["tag"], "work, bank");
    EXPECT_EQ(e["password"], "new-Password-42");
    EXPECT_EQ(toast_texts("success").last(), "Entry 'Mail' updated.");
    EXPECT_EQ(reopen_file("pw-123456")["entries"][0]["extra"], 7);

    prompts.yes_no_answers = {false};
    page->delete_entry();
    EXPECT_EQ(prompts.shown.back().text, "Supprimer l'entrée 'Mail' ?");
    EXPECT_EQ(entries().size(), 1u);
    core::core_settings()["confirm_sensitive_actions"] = false;
    // The number of prompts is taken before the second delete. If it is the same afterwards, no
    // question was asked, which is what switching off the setting means.
    const auto asked = prompts.shown.size();
    page->delete_entry();
    EXPECT_EQ(prompts.shown.size(), asked);
    EXPECT_TRUE(entries().empty());
    // The selection is an index into the entries. Left at 0 after the delete, it would point at a
    // record that no longer exists, or at another one in a longer list.
    EXPECT_FALSE(page->selected_entry.has_value());
    EXPECT_TRUE(reopen_file("pw-123456")["entries"].empty());
}

TEST_F(VaultPageTest, DeleteAnsweredAfterTheVaultLockedDeletesNothingAndSaysSo)
{
    struct Case {
        const char* name;
        bool reopen;  // locked, then opened again, while the question was open
    };
    // In the second case the vault is open again with the same two records when the answer
    // arrives, so index 0 is valid and a plain "is it unlocked" check would let the delete
    // through. The page must notice that a lock happened in between.
    for (const Case c : {Case{"locked", false}, Case{"locked and reopened", true}}) {
        // The page of the previous round goes first, then its file, so that each case starts from
        // a newly created vault.
        page.reset();
        std::filesystem::remove(core::get_vault_path());
        create_open_vault("pw-123456");
        entries().push_back(json_loads(R"({"id": "a", "service": "Keep me"})"));
        entries().push_back(json_loads(R"({"id": "b", "service": "Other"})"));
        // The records were pushed into memory only. Without this save, the lock would drop them
        // and the reopened vault would have nothing to compare.
        page->save_vault();
        page->refresh_table();
        page->select_entry_at(0);
        prompts.yes_no_answers = {true};
        // Runs while the question is still open, before the queued "Yes" is handed back. The
        // string answer in the reopen case is the password that ensure_unlocked asks for.
        prompts.while_asking = [&] {
            page->lock_vault(true);
            if (c.reopen) {
                prompts.string_answers = {QString("pw-123456")};
                ASSERT_TRUE(page->ensure_unlocked());
            }
        };
        page->delete_entry();
        ASSERT_EQ(prompts.shown.back().kind, "warning") << c.name;
        EXPECT_EQ(prompts.shown.back().title, "Entrée non supprimée") << c.name;
        EXPECT_EQ(prompts.shown.back().text,
                  "L'entrée n'a pas été supprimée : le coffre a été verrouillé pendant la question.")
            << c.name;
        EXPECT_EQ(reopen_file("pw-123456")["entries"].size(), 2u) << c.name;
        // The file keeps both records in either case. Memory differs: a locked vault holds no
        // entries, a reopened one has read the two back.
        EXPECT_EQ(entries().size(), c.reopen ? 2u : 0u) << c.name;
    }
}

TEST_F(VaultPageTest, EditOfARecordDeletedMeanwhileIsNotWritten)
{
    create_open_vault();
    entries().push_back(json_loads(R"({"id": "a", "service": "A", "password": "p"})"));
    page->refresh_table();
    page->select_entry_at(0);
    QTimer::singleShot(0, [this] {
        auto* d = qf::testing::shown_child<vault::VaultEntryDialog>(*page, "vaultEntryDialog");
        ASSERT_NE(d, nullptr);
        // The selected record vanishes while its form is open, so the index noted before the edit
        // now points past the end. The edit must neither write there nor bring the record back.
        entries().erase(entries().begin());
        field(*d, "entryPassword")->setText("changed");
        d->on_ok();
    });
    page->edit_entry();
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(prompts.shown.back().kind, "warning");
}

TEST_F(VaultPageTest, SearchCategoryAndFavouriteFiltersCombine)
{
    create_open_vault();
    // The three records differ in what the filters look at: an empty category, "Finance" against
    // "finance", a "tag" text against a "tags" list, and one favourite. The record with a one-time
    // code secret gets the [2FA] mark, and the one without a password gets no score.
    const Json list = json_loads(R"([
        {"id": "1", "service": "Google Drive", "category": "", "username": "a", "password": "p", "favorite": true,
         "totp_secret": "JBFHX9CSUMMI2IFV"},
        {"id": "2", "service": "Bank", "category": "Finance", "username": "b", "password": "p", "tag": "Money"},
        {"id": "3", "service": "Shop", "category": "finance", "username": "c", "password": "", "tags": ["x", " y "]}
    ])");
    for (const auto& e : list) entries().push_back(e);
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 3);
    auto* model = child<QTableView>(*page, "vaultTable")->model();
    EXPECT_EQ(model->index(0, 0).data().toString(), "* 🌐 Google Drive [2FA]");
    // The stored category is empty, so the table shows one derived for the record. It is for
    // display: the category filter further down does not offer it.
    EXPECT_EQ(model->index(0, 1).data().toString(), "Google / Cloud");
    // Tags are trimmed before they are joined: "x" and " y " give "x, y".
    EXPECT_EQ(model->index(2, 3).data().toString(), "x, y");
    EXPECT_EQ(model->index(2, 4).data().toString(), "");
    EXPECT_TRUE(model->index(0, 4).data().toString().endsWith("/100"));
    EXPECT_TRUE(entries()[0].contains("security_score"));  // computed in memory

    page->save_vault();  // every change saves, which rebuilds the search index
    // The index matches whole words.
    field(*page, "vaultSearch")->setText("goo");
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 0);
    // Case does not matter to the index, but the word must be complete: "goo" found nothing,
    // "GOOGLE" finds "Google Drive".
    field(*page, "vaultSearch")->setText("GOOGLE");
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 1);
    // Punctuation only: every record.
    field(*page, "vaultSearch")->setText("?!");
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 3);
    // Without the index the page's own filter matches parts of words and the tag text.
    vault::VaultSession::set_search_index_enabled_for_tests(false);
    field(*page, "vaultSearch")->setText("goo");
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 1);
    field(*page, "vaultSearch")->setText("money");
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 1);
    // The switch belongs to the class and not to this page's session, so it has to be turned on
    // again for whatever runs afterwards.
    vault::VaultSession::set_search_index_enabled_for_tests(true);

    field(*page, "vaultSearch")->setText("bank");
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 1);

    // The filters add up, so a search text left in place would also narrow the category counts
    // below.
    field(*page, "vaultSearch")->clear();
    page->refresh_table();
    // Both spellings are listed, although choosing either one ignores case. The empty category of
    // the first record adds no value of its own.
    EXPECT_EQ(page->last_category_values, (QStringList{"All", "Finance", "finance"}));
    child<QComboBox>(*page, "vaultCategoryFilter")->setCurrentText("Finance");
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 2);  // case ignored; automatic category never matches
    // The sole favourite is the Google record, which is not in Finance, so both filters together
    // leave 0 rows. Going back to "All" leaves the favourites filter on and gives 1.
    page->_toggle_favorites_filter();
    EXPECT_EQ(page->visible_row_count(), 0);
    child<QComboBox>(*page, "vaultCategoryFilter")->setCurrentText("All");
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 1);
}

TEST_F(VaultPageTest, SearchRedrawsOnce150msAfterTheLastKey)
{
    create_open_vault();
    entries().push_back(json_loads(R"({"id": "1", "service": "Alpha", "password": "p"})"));
    entries().push_back(json_loads(R"({"id": "2", "service": "Beta", "password": "p"})"));
    page->save_vault();
    page->refresh_table();
    // Real key events are sent instead of setText, and no refresh is called. Both rows are still
    // there straight after the last key, while the timer runs.
    QTest::keyClicks(field(*page, "vaultSearch"), "alpha");
    EXPECT_EQ(page->visible_row_count(), 2);
    EXPECT_TRUE(child<QTimer>(*page, "vaultSearchTimer")->isActive());
    // Leaves 100 ms of margin over the 150 ms delay, and keeps the event loop going so that the
    // timer can fire.
    QTest::qWait(250);
    EXPECT_EQ(page->visible_row_count(), 1);
}

TEST_F(VaultPageTest, DetailPaneShowsTagsExpiryAndOneTimeCode)
{
    create_open_vault();
    // The days left are counted to the midnight at which the expiry date begins, so a date 5 days
    // ahead reads as 4 days left.
    const QString in5 = QDate::currentDate().addDays(5).toString("yyyy-MM-dd");
    Json e = json_loads(R"({"id": "1", "service": "Mail", "username": "me", "password": "p",
        "tag": "Home Lab", "totp_secret": "JBFHX9CSUMMI2IFV"})");
    e["expiry_date"] = in5.toStdString();
    entries().push_back(e);
    page->refresh_table();
    page->select_entry_at(0);
    const QString meta = child<QLabel>(*page, "detailMeta")->text();
    EXPECT_TRUE(meta.contains("Identifiant : me"));
    EXPECT_TRUE(meta.contains(QString("Expires: %1 — 4d LEFT").arg(in5)));
    // The tag is shown in its normal form: lower case, with the space turned into a hyphen.
    EXPECT_TRUE(meta.contains("Tags: #home-lab"));
    EXPECT_EQ(child<QLabel>(*page, "detailPassword")->text(), "Mot de passe : ********");
    ASSERT_NE(page->detail_totp, nullptr);
    EXPECT_TRUE(page->detail_totp->running());
    EXPECT_EQ(page->detail_totp->code_text().size(), 7);
    // A lock must take the one-time code away along with the record's details, so the code widget
    // is gone and the pane is back to its empty title.
    page->lock_vault(true);
    EXPECT_EQ(page->detail_totp, nullptr);
    EXPECT_EQ(child<QLabel>(*page, "detailTitle")->text(), "Aucune entrée sélectionnée");
}

TEST_F(VaultPageTest, ASearchWhileALongListIsIndexedRunsOnceTheIndexIsIn)
{
    create_open_vault();
    for (const char* service : {"Alpha", "Beta", "Gamma"})
        entries().push_back(Json{{"id", service}, {"service", service}, {"username", "u"}, {"password", "p"}});
    page->refresh_table();  // gives the records their scores
    page->save_vault();
    page->lock_vault(true);

    // Three records count as a long list here, and the index's own thread
    // is held until released (at most a few seconds, so a fault cannot hang).
    std::promise<void> release;
    // A shared future can be copied, so the gate below keeps its own copy and can still wait on it
    // whatever happens to the local variables here.
    std::shared_future<void> released = release.get_future().share();
    // The threshold and the gate are shared by all sessions. A destructor puts them back even when
    // a failed ASSERT leaves the test early, so later tests don't run with a held thread.
    struct Restore {
        ~Restore()
        {
            vault::VaultSession::set_long_indexed_list_for_tests(vault::VaultSession::kLongIndexedList);
            vault::VaultSession::set_index_thread_gate_for_tests({});
        }
    } restore;
    vault::VaultSession::set_long_indexed_list_for_tests(1);
    vault::VaultSession::set_index_thread_gate_for_tests(
        [released] { released.wait_for(std::chrono::seconds(5)); });

    prompts.string_answers = {"secret1"};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_EQ(page->visible_row_count(), 3);
    // The query waits for the index; the window does not.
    field(*page, "vaultSearch")->setText("alpha");
    QElapsedTimer took;
    took.start();
    page->refresh_table();
    // The gate holds the index for up to 5 seconds, so a refresh that waited for it would go well
    // past this limit of 2 seconds. Until the index is in, the table keeps its three rows.
    EXPECT_LT(took.elapsed(), 2000);
    EXPECT_TRUE(page->session().search_would_wait());
    EXPECT_EQ(page->visible_row_count(), 3);

    release.set_value();
    QElapsedTimer waited;
    waited.start();
    // The finished search reaches the table through the event loop, so events are processed here
    // instead of sleeping. The 20 seconds are just an upper bound for a slow machine.
    while (page->visible_row_count() != 1 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(page->visible_row_count(), 1);
    EXPECT_FALSE(page->session().search_would_wait());
    wait_for_unlock_save();
}

TEST_F(VaultPageTest, CopyCountsPerDayAndRevealHidesAfterFiveSeconds)
{
    // The copy counter goes by calendar date, so the clock is fixed to make the change of day
    // happen exactly where the test wants it.
    core::Clock::set_fixed(QDateTime(QDate(2025, 5, 1), QTime(9, 0)));
    create_open_vault("pw-123456");
    entries().push_back(json_loads(R"({"id": "1", "service": "Mail", "password": "hunter2!"})"));
    entries().push_back(json_loads(R"({"id": "2", "service": "Empty", "password": ""})"));
    page->refresh_table();
    page->select_entry_at(0);
    page->copy_password();
    EXPECT_EQ(QApplication::clipboard()->text(), "hunter2!");
    EXPECT_EQ(toast_texts("success").last(), "Password copied!");
    const Json& meta = page->vault_data["metadata"];
    EXPECT_EQ(meta["clipboard_copies_24h"], 1);
    EXPECT_EQ(meta["clipboard_copies_date"], "2025-05-01");
    EXPECT_EQ(meta["timeline"].back()["action"], "copy_password");
    EXPECT_EQ(meta["timeline"].back()["details"], "Mail ()");
    page->copy_password();
    EXPECT_EQ(page->vault_data["metadata"]["clipboard_copies_24h"], 2);
    // The stored date no longer matches the current one, so the count starts again: 1 and 2 on the
    // first day, then 1 and not 3.
    core::Clock::set_fixed(QDateTime(QDate(2025, 5, 2), QTime(9, 0)));
    page->copy_password();
    EXPECT_EQ(page->vault_data["metadata"]["clipboard_copies_24h"], 1);
    EXPECT_EQ(reopen_file("pw-123456")["metadata"]["clipboard_copies_24h"], 1);

    // A card copy does not count.
    page->copy_password_from_entry(entries()[0]);
    EXPECT_EQ(page->vault_data["metadata"]["clipboard_copies_24h"], 1);

    page->reveal_password_5s();
    EXPECT_EQ(child<QLabel>(*page, "detailPassword")->text(), "Password: hunter2!");
    EXPECT_EQ(child<QPushButton>(*page, "detailReveal")->text(), " 5s");
    ASSERT_TRUE(child<QTimer>(*page, "vaultHideTimer"));
    EXPECT_TRUE(child<QTimer>(*page, "vaultHideTimer")->isActive());
    EXPECT_EQ(child<QTimer>(*page, "vaultHideTimer")->interval(), 5000);
    // Fires the timer's signal directly, so the hiding is checked without waiting. The length of
    // the wait is covered by the interval check above.
    QMetaObject::invokeMethod(child<QTimer>(*page, "vaultHideTimer"), "timeout");
    EXPECT_EQ(child<QLabel>(*page, "detailPassword")->text(), "Mot de passe : ********");
    EXPECT_EQ(child<QPushButton>(*page, "detailReveal")->text(), "Afficher");

    // An empty password is refused and leaves the clipboard alone.
    page->select_entry_at(1);
    // A marker text: if the refused copy wrote anything to the clipboard, even an empty string,
    // this would be gone.
    QApplication::clipboard()->setText("kept");
    page->copy_password();
    EXPECT_EQ(prompts.shown.back().text, "Mot de passe vide.");
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    page->reveal_password_5s();
    EXPECT_EQ(child<QLabel>(*page, "detailPassword")->text(), "Mot de passe : (vide)");
}

// Marking a favourite is saved like any change but is not an edit of the record, so "updated"
// keeps its old time, unlike in edit_entry.
TEST_F(VaultPageTest, FavouriteToggleSavesWithoutTouchingUpdated)
{
    create_open_vault("pw-123456");
    entries().push_back(json_loads(R"({"id": "1", "service": "Mail", "password": "p", "updated": "2020-01-01T00:00:00"})"));
    page->refresh_table();
    page->select_entry_at(0);
    page->_toggle_selected_favorite();
    EXPECT_EQ(entries()[0]["favorite"], true);
    EXPECT_EQ(entries()[0]["updated"], "2020-01-01T00:00:00");
    EXPECT_EQ(toast_texts("success").last(), "Added to favorites: Mail");
    EXPECT_EQ(reopen_file("pw-123456")["entries"][0]["favorite"], true);
    EXPECT_EQ(child<QPushButton>(*page, "detailFavorite")->text(), "* Favorite");
}

TEST_F(VaultPageTest, ExpiryItemsAreSortedAndJudgedByMidnight)
{
    create_open_vault();
    const QDate today = QDate::currentDate();
    // With in_metadata the date is put under "metadata" and the field at the top is left empty,
    // which checks that the empty field does not hide the other date.
    auto add = [&](const char* service, const QString& date, bool in_metadata = false) {
        Json e = Json::object();
        e["service"] = service;
        if (in_metadata) {
            e["expiry_date"] = "";
            e["metadata"] = Json::object();
            e["metadata"]["expiry_date"] = date.toStdString();
        } else {
            e["expiry_date"] = date.toStdString();
        }
        entries().push_back(e);
    };
    add("Today", today.toString(Qt::ISODate));
    add("Tomorrow", today.addDays(1).toString(Qt::ISODate));
    add("In30", today.addDays(30).toString(Qt::ISODate), true);
    add("In31", today.addDays(31).toString(Qt::ISODate));
    add("Old", today.addDays(-10).toString(Qt::ISODate));
    add("Bad", "not a date");
    // Days are counted to the start of the date, so n days ahead gives n - 1: Old is -11, Today
    // -1, Tomorrow 0 and In30 29. In31 would be 30 and falls outside the window, and the
    // unreadable date is skipped, which leaves four items, the earliest first.
    const auto items = page->collect_expiry_items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].service, "Old");
    EXPECT_EQ(items[0].days_left, -11);
    EXPECT_EQ(items[1].service, "Today");
    EXPECT_EQ(items[1].days_left, -1);
    EXPECT_EQ(items[2].days_left, 0);
    EXPECT_EQ(items[3].service, "In30");
    EXPECT_EQ(items[3].days_left, 29);
    page->_check_expiry_on_unlock();
    // Below zero counts as expired, so Old and Today make 2, and Tomorrow and In30 make the other
    // 2.
    EXPECT_EQ(toast_texts("error").last(), "2 password(s) EXPIRED + 2 expiring soon");
}

TEST_F(VaultPageTest, CardCallbacksFindTheRecordByContent)
{
    create_open_vault();
    entries().push_back(json_loads(R"({"id": "1", "service": "Mail", "password": "p"})"));
    page->refresh_table();
    // The id matches but the service does not, and the record is not found: the lookup compares
    // more than the id. A card drawn from outdated data can't act on the changed record.
    page->edit_entry_from_dict(json_loads(R"({"id": "1", "service": "Changed"})"));
    EXPECT_EQ(toast_texts("error").last(), "Entry not found");
    core::core_settings()["confirm_sensitive_actions"] = false;
    page->delete_entry_from_dict(entries()[0]);
    EXPECT_TRUE(entries().empty());
}

TEST_F(VaultPageTest, DuplicateQuestionCarriesTheWarningIcon)
{
    create_open_vault("pw-123456");
    entries().push_back(Json{{"id", "a"}, {"service", "GitHub"}, {"username", "alice"}, {"password", "s3cret"}});
    // Lets the question appear as a real message box, so its icon can be read. No answer is
    // queued; the box is closed with Escape, which must count as "No".
    qf::testing::RealBoxes boxes(prompts);
    answer_entry_dialog([](vault::VaultEntryDialog& d) { fill_basic(d, "github", "alice", "s3cret"); });
    page->add_entry();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Duplicate Entry");
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(entries().size(), 1u);  // Escape: No
}
