// The vault page's imports: the import wizard handing its records to the
// open vault, the merge of another vault file, what both refuse (read-only,
// a vault locked meanwhile), a save that fails, and the autofill display.
#include "support/widgets.h"
#include "components/import_fixtures.h"
#include "components/import_wizard.h"
#include "core/atomic_file.h"
#include "core/password_score.h"
#include "pages/page_vault_support.h"
#include "sealcask/sealcask.h"
#include "support/fake_page_host.h"
#include "vault/merge_report_window.h"
#include "vault/vault_document.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <filesystem>

using namespace qf;
namespace fs = std::filesystem;

namespace {

// Creates the vault, unlocks it again and decrypts its file in saved_entries(), so these uses have
// to stay in step.
constexpr const char* kPassword = "pw-123456";

// Joins a vault page to a recording host and lets a test look at the same entries twice: entries()
// in memory and saved_entries() on disk. That is how the tests tell records that reached the file
// from records that a failed save left in memory.
class VaultImportTest : public qf::testing::VaultPageTest {
protected:
    // Builds a fresh page, replaces its entry list and saves, so memory and file start out equal.
    // The traces of this setup are cleared last, which lets tests compare whole lists of toasts
    // and prompts. The vault's timeline is not cleared.
    void open_vault(Json entries = Json::array())
    {
        page = std::make_unique<pages::PageVault>(nullptr, &host);
        create_open_vault(kPassword);
        // The parameter hides the method of the same name, hence this->.
        this->entries() = std::move(entries);
        page->save_vault();
        page->refresh_table();
        host.records.clear();
        toasts.clear();
        prompts.shown.clear();
    }

    // The vault file as written on disk.
    Json saved_entries() const
    {
        // Decrypts the file without going through the page, so it cannot be misled by what the
        // page holds in memory. It needs a readable vault file and is of no use after
        // break_saves().
        return sealcask::decrypt_vault_bytes(core::read_file_bytes(core::get_vault_path()), kPassword)["entries"];
    }

    // A directory where the vault file was: every later save fails.
    void break_saves()
    {
        // Call this after open_vault(), which needs a working save. The subfolder keeps the
        // directory from being empty, so a plain remove of the path fails as well. The page stays
        // unlocked and its entries stay as they were.
        const fs::path file = core::get_vault_path();
        fs::remove(file);
        fs::create_directories(file / "blocker");
    }

    // Null when the page has no wizard. findChild also returns hidden widgets, so a null result
    // means more than a wizard that is merely closed from view.
    components::ImportWizard* wizard() { return page->findChild<components::ImportWizard*>(); }

    // Chooses a source and its file, then goes on to the last step.
    void run_wizard_to_last_step(const char* source, const std::string& file)
    {
        // A failed ASSERT leaves just this helper; the calling test carries on with its next line.
        ASSERT_NE(wizard(), nullptr);
        // Queued before the click, because choosing a source opens the file dialog at once.
        prompts.file_answers.push_back(QString::fromStdString(file));
        for (const auto& b : wizard()->source_buttons)
            if (b && b->property("source_id").toString() == source) b->click();
        // The file is read on another thread; the wizard moves on once it is.
        QElapsedTimer t;
        // Events have to be processed while waiting, or the reading thread's result would not
        // reach the wizard. The limit of 30 seconds turns a hang into a failure.
        t.start();
        while (wizard()->loading() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The clicks that follow stop on arrival at the last step. The click that hands the
        // records to the page is left to the test, which can first change the vault's state.
        ASSERT_FALSE(wizard()->loading());
        while (wizard()->current_step < components::ImportWizard::total_steps) wizard()->next_button->click();
    }

    QStringList shown(const QString& kind) const { return prompts.texts(kind); }
    // Searches the timeline in memory, so it finds an event whether or not it has been saved.
    // Events without an action compare as an empty string.
    bool timeline_has(const std::string& action)
    {
        for (const Json& e : page->vault_data["metadata"]["timeline"])
            if (e.value("action", "") == action) return true;
        return false;
    }

    // Builds the path and creates nothing; the missing.json case relies on that.
    fs::path temp_file(const std::string& name) const { return fs::path(dir.path().toStdString()) / name; }

    qf::testing::FakePageHost host;
};

// ---- import wizard hand-off ------------------------------------------------------------------

TEST_F(VaultImportTest, ChromeExportThroughTheWizardIsAddedSavedOnceAndNotRecorded)
{
    // One row of chrome.csv counts as a duplicate of this record. The same file yields four
    // records in an empty vault, as the failed-save test shows, but three here.
    open_vault(Json::parse(R"([{"id": "old", "service": "example.com", "username": "BOB",
                                "password": "  spaced secret  "}])"));
    ASSERT_TRUE(qf::testing::child<QPushButton>(*page, "vaultImportWizard")->isEnabled());
    // Clicks the real button rather than calling open_import_wizard(), so the button's connection
    // is covered too.
    qf::testing::child<QPushButton>(*page, "vaultImportWizard")->click();
    ASSERT_NE(wizard(), nullptr);
    EXPECT_TRUE(wizard()->isVisible());
    run_wizard_to_last_step("chrome", components::testing::fixture_path("chrome.csv").string());
    EXPECT_EQ(wizard()->preview_entries.size(), 3u);

    page->last_activity = 0;  // each step marked activity until now
    // A QPointer becomes null if the wizard is deleted on closing, so the check after the click
    // does not touch a dead object.
    QPointer<components::ImportWizard> w = wizard();
    w->next_button->click();  // "OK Import"
    EXPECT_TRUE(w.isNull() || !w->isVisible()) << "the wizard closes after the hand-off";
    EXPECT_GT(page->last_activity, 0);

    // The three new records follow the vault's one, as exported.
    const Json list = saved_entries();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1]["service"], "accounts.google.com");
    EXPECT_EQ(list[2]["service"], "github.com");
    // The comma and the quote must survive the CSV parsing, as must the newline in the last
    // record's password below.
    EXPECT_EQ(list[2]["password"], "pa,ss\"word");
    EXPECT_EQ(list[2]["category"], "Browser");
    EXPECT_EQ(list[2]["site"], "https://github.com/login");
    EXPECT_EQ(list[3]["password"], "multi\nline");
    // Starts at 1 to pass over the vault's own record, which came with its own id and no creation
    // date.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(list[i]["id"].get<std::string>().size(), 36u);
        EXPECT_FALSE(list[i]["created"].get<std::string>().empty());
    }
    EXPECT_EQ(page->visible_row_count(), 4);
    EXPECT_EQ(toast_texts("success"), QStringList{QString::fromUtf8("✓ 3 entrées importées avec succès !")});
    EXPECT_TRUE(host.records.empty()) << "an import through the wizard writes no history record";
    EXPECT_FALSE(timeline_has("import_fuse"));
}

TEST_F(VaultImportTest, TheWizardIsRefusedWhileLockedOrReadOnly)
{
    // A page made this way has no open vault, which is the locked case.
    make_page();
    page->open_import_wizard();
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_EQ(shown("warning"), QStringList{"Please unlock the vault first"});
    EXPECT_TRUE(shown("string").isEmpty()) << "no unlock prompt is offered";

    // Replaces the page and clears the earlier warning. The vault is now open, so read_only alone
    // accounts for the second refusal.
    open_vault();
    page->read_only = true;
    page->open_import_wizard();
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_EQ(toast_texts("warning"), QStringList{"Import interdit en mode lecture seule."});
}

// Covers the two ways a waiting wizard can lose its right to add records. After a lock and a new
// unlock the page looks open again, so the unlocked flag cannot reveal the gap; the
// vault_generation handed to on_import_complete() is there to tell one opening from another.
TEST_F(VaultImportTest, RecordsOfAWizardWhoseVaultWasLockedOrMadeReadOnlyAreNotAdded)
{
    open_vault();
    page->open_import_wizard();
    run_wizard_to_last_step("chrome", components::testing::fixture_path("chrome.csv").string());

    // The page's auto-lock fires while the wizard waits, then the user
    // unlocks again: the wizard's vault is gone all the same.
    page->last_activity = 0;
    // With last_activity at zero the idle time is past the limit, and calling the check directly
    // avoids waiting for a timer.
    page->_auto_lock_check();
    ASSERT_FALSE(page->unlocked);
    prompts.string_answers = {QString(kPassword)};
    ASSERT_TRUE(page->ensure_unlocked());
    prompts.shown.clear();
    toasts.clear();
    // The wizard outlived the lock and still holds its records, so this click attempts the
    // hand-off for real.
    wizard()->next_button->click();
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(saved_entries().empty());
    EXPECT_EQ(shown("warning"),
              QStringList{QString::fromUtf8("Le coffre a été verrouillé pendant l'import : aucune entrée n'a été ajoutée.")});
    EXPECT_TRUE(toast_texts("success").isEmpty());

    // Read-only turned on before the records arrive.
    const std::vector<components::ImportedEntry> records = {{"svc", "", "u", "p", "", "Imported", "", false}};
    page->read_only = true;
    // Passes the current generation, so these records are not stale and read-only mode is what has
    // to stop them.
    page->on_import_complete(records, page->vault_generation);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(toast_texts("warning"), QStringList{"Import interdit en mode lecture seule."});
}

TEST_F(VaultImportTest, AFailedSaveKeepsTheRecordsInMemorySaysSoAndKeepsTheWizardOpen)
{
    open_vault();
    page->open_import_wizard();
    run_wizard_to_last_step("chrome", components::testing::fixture_path("chrome.csv").string());
    // Done once the wizard is on its last step, so the first save to fail is the one made by the
    // hand-off.
    break_saves();
    QPointer<components::ImportWizard> w = wizard();
    w->next_button->click();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible()) << "a failed hand-off leaves the wizard open";
    // The vault started empty, so all four rows of chrome.csv are new here.
    EXPECT_EQ(entries().size(), 4u) << "the records stay in memory";
    EXPECT_EQ(page->visible_row_count(), 4);
    const QStringList errors = shown("error");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QString::fromUtf8("Les 4 entrées importées sont seulement en mémoire"))) << errors[0].toStdString();
    EXPECT_TRUE(toast_texts("success").isEmpty());
}

// ---- merge of another vault -------------------------------------------------------------------

TEST_F(VaultImportTest, MergeOfAJsonVaultSavesRecordsTheActionAndOpensTheReport)
{
    // The score of 12 belongs to the password "old" and must not survive the merge.
    open_vault(Json::parse(R"([{"id": "a", "service": "Mail", "username": "me", "password": "old",
                                "updated": "2024-01-01T10:00:00", "security_score": 12}])"));
    const fs::path source = temp_file("other.json");
    // The first item shares the local record's id and, apart from spaces and case, its service and
    // username, so it updates that record. Bank is added. The bare 7 is no record: it counts in
    // the report's raw total of 3 but not as added, updated or skipped, giving added=1, updated=1,
    // skipped=0. The first item's time, 12:00 at +02:00, is 10:00 in UTC, and it is still expected
    // to replace the local record.
    core::write_file_atomic(source, R"({"entries": [
        {"id": "a", "service": " mail ", "username": "ME", "password": "new", "updated": "2024-01-01T12:00:00+02:00"},
        {"service": "Bank", "username": "me", "password": "b"}, 7]})");
    prompts.file_answers = {QString::fromStdString(source.string())};
    ASSERT_TRUE(qf::testing::child<QPushButton>(*page, "vaultImportMerge")->isEnabled());
    qf::testing::child<QPushButton>(*page, "vaultImportMerge")->click();

    ASSERT_EQ(prompts.shown.front().kind, "open");
    EXPECT_EQ(prompts.shown.front().title, "Importer un coffre (fusion)");
    // The recorded text joins the dialog's start folder and its filters, so this also checks that
    // the choice starts beside the vault file.
    EXPECT_EQ(prompts.shown.front().text,
              QString::fromStdString(core::get_vault_path().parent_path().string()) +
                  "\nCoffre Quillforge (*.ksb);;JSON (plain export) (*.json);;Tous les fichiers (*)");
    const Json list = saved_entries();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["password"], "new");
    EXPECT_EQ(list[0]["id"], "a");
    EXPECT_EQ(list[0]["security_score"], core::score_single_password("new").score) << "the new password is scored";
    EXPECT_EQ(list[1]["service"], "Bank");
    // The source gave this record no id, so the merge has to supply one that differs from the
    // existing record's.
    EXPECT_NE(list[1]["id"], "a");
    ASSERT_FALSE(host.records.empty());
    EXPECT_NE(host.records.back().details.find("file=other.json | added=1 | updated=1 | skipped=0"), std::string::npos)
        << host.records.back().details;
    EXPECT_TRUE(timeline_has("import_fuse"));
    EXPECT_EQ(page->visible_row_count(), 2);

    auto* report = page->findChild<vault::MergeReportWindow*>();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->report_text().startsWith("Fichier importé : other.json\nType : JSON clair\n\n"
                                                 "Entrées importées (brutes) : 3\nNouvelles entrées ajoutées : 1\n"));
    // Its export is recorded as the page's action.
    const fs::path out = temp_file("report.txt");
    // The report window asks for its file through the same scripted prompts as the page.
    prompts.file_answers = {QString::fromStdString(out.string())};
    report->export_report();
    EXPECT_TRUE(fs::exists(out));
    EXPECT_TRUE(timeline_has("export_audit_report"));
}

TEST_F(VaultImportTest, PasswordsThatCameFromOutsideAreScoredAsANewEntrysAre)
{
    // The JSON below repeats this password literally, so a change here must be made there too.
    const std::string strong = "T7#kq9!Zr2@xLm4$";
    const int strong_score = core::score_single_password(strong).score;
    // Guards the test itself: a strong score must be well away from the stored 4 and 12, or a
    // stale score could pass for a fresh one.
    ASSERT_GE(strong_score, 50) << "not a weak password";
    // The local record's score belongs to its old password; the other file's
    // scores were stored by another program, or for another password.
    open_vault(Json::parse(R"([{"id": "a", "service": "Mail", "password": "abc", "security_score": 4,
                                "updated": "2024-01-01T10:00:00"}])"));
    const fs::path source = temp_file("other.json");
    // Mail is newer than the local record and replaces its password "abc", while Bank is added.
    // Both claim a score of 12, so updating and adding must each ignore the stored value.
    core::write_file_atomic(source, R"({"entries": [
        {"service": "Mail", "password": "T7#kq9!Zr2@xLm4$", "security_score": 12, "updated": "2024-02-01T10:00:00"},
        {"service": "Bank", "password": "T7#kq9!Zr2@xLm4$", "security_score": 12}]})");
    prompts.file_answers = {QString::fromStdString(source.string())};
    page->import_fuse_vault_gui();
    Json list = saved_entries();
    ASSERT_EQ(list.size(), 2u);
    for (const Json& e : list) {
        EXPECT_EQ(e["password"], strong);
        EXPECT_EQ(e["security_score"], strong_score) << e["service"];
    }

    // Records of the import wizard carry their score from the start.
    page->open_import_wizard();
    run_wizard_to_last_step("chrome", components::testing::fixture_path("chrome.csv").string());
    wizard()->next_button->click();
    list = saved_entries();
    // Two records from the merge plus the four rows of chrome.csv, none of which matches Mail or
    // Bank.
    ASSERT_EQ(list.size(), 6u);
    // The first two were checked after the merge, so the loop starts with the wizard's records.
    for (std::size_t i = 2; i < list.size(); ++i) {
        ASSERT_TRUE(list[i].contains("security_score")) << list[i]["service"];
        EXPECT_EQ(list[i]["security_score"],
                  core::score_single_password(list[i]["password"].get<std::string>()).score);
    }
}

TEST_F(VaultImportTest, MergeSourcesThatCannotBeUsedChangeNothing)
{
    open_vault(Json::parse(R"([{"id": "a", "service": "Mail", "password": "p"}])"));
    // Sealed under a password other than the open vault's, so it cannot be opened with that one.
    core::write_file_atomic(temp_file("other.ksb"),
                            sealcask::encrypt_vault_dict(Json{{"entries", Json::array()}}, "another", "PRO", false));
    // Valid JSON with the wrong shape: first an array where an object is expected, then an object
    // whose entries is not a list. The file after these is cut off and does not parse at all.
    core::write_file_atomic(temp_file("list.json"), "[1, 2]");
    core::write_file_atomic(temp_file("noentries.json"), R"({"entries": {}})");
    core::write_file_atomic(temp_file("broken.json"), R"({"entries": [)");
    struct Case {
        const char* file;
        const char* kind;  // what the user is shown
        const char* text;
    };
    // Files that cannot be opened, parsed or found share one message, while files that parse but
    // have the wrong structure get their own. A top-level array is reported by a toast, an entries
    // value that is no list by the error box.
    const Case cases[] = {
        {"other.ksb", "error", "Impossible de lire ce fichier de coffre."},
        {"broken.json", "error", "Impossible de lire ce fichier de coffre."},
        {"missing.json", "error", "Impossible de lire ce fichier de coffre."},
        {"list.json", "toast", "The imported file does not contain a valid vault structure."},
        {"noentries.json", "error", "Le coffre importé ne contient pas de liste 'entries'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        prompts.shown.clear();
        toasts.clear();
        prompts.file_answers = {QString::fromStdString(temp_file(c.file).string())};
        page->import_fuse_vault_gui();
        if (std::string(c.kind) == "toast") {
            EXPECT_EQ(toast_texts("error"), QStringList{QString::fromUtf8(c.text)});
        } else {
            const QStringList errors = shown("error");
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(QString::fromUtf8(c.text))) << errors[0].toStdString();
        }
        // The cases share one page, so an entry let in by one source would also fail the rounds
        // after it.
        EXPECT_EQ(entries().size(), 1u);
        EXPECT_EQ(page->findChild<vault::MergeReportWindow*>(), nullptr);
    }
    EXPECT_FALSE(timeline_has("import_fuse"));
}

TEST_F(VaultImportTest, MergeIsRefusedInReadOnlyModeAndWhenTheVaultLocksDuringTheFileDialog)
{
    open_vault(Json::parse(R"([{"id": "a", "service": "Mail", "password": "p"}])"));
    const fs::path source = temp_file("other.json");
    core::write_file_atomic(source, R"({"entries": [{"service": "New", "password": "n"}]})");

    // Read-only mode must be refused before the file dialog, which is why no open prompt may
    // appear.
    page->read_only = true;
    page->import_fuse_vault_gui();
    EXPECT_EQ(toast_texts("warning"), QStringList{"Import / fusion de coffre interdits en mode lecture seule."});
    EXPECT_TRUE(shown("open").isEmpty());

    page->read_only = false;
    prompts.file_answers = {QString::fromStdString(source.string())};
    // Locks the vault while the file dialog is open, after the merge has passed its first checks.
    // The page therefore has to look at the vault's state again once the dialog returns.
    prompts.while_choosing_file = [this] {
        page->last_activity = 0;
        page->_auto_lock_check();
    };
    page->import_fuse_vault_gui();
    EXPECT_FALSE(page->unlocked);
    EXPECT_EQ(shown("warning"),
              QStringList{QString::fromUtf8("Le coffre a été verrouillé pendant le choix du fichier : rien n'a été fusionné.")});
    EXPECT_EQ(page->findChild<vault::MergeReportWindow*>(), nullptr);
    // The file can still be decrypted and read although the page is locked.
    EXPECT_EQ(saved_entries().size(), 1u);
}

TEST_F(VaultImportTest, AFailedSaveAfterAMergeKeepsTheRecordsInMemoryAndRecordsNothing)
{
    open_vault(Json::parse(R"([{"id": "a", "service": "Mail", "password": "p"}])"));
    const fs::path source = temp_file("other.json");
    core::write_file_atomic(source, R"({"entries": [{"service": "New", "password": "n"}]})");
    prompts.file_answers = {QString::fromStdString(source.string())};
    // Breaks the vault file and not the source, so the merge itself works and the save after it
    // fails.
    break_saves();
    page->import_fuse_vault_gui();
    // The local record plus the merged one: nothing is rolled back when the save fails.
    EXPECT_EQ(entries().size(), 2u);
    EXPECT_EQ(page->visible_row_count(), 2);
    const QStringList errors = shown("error");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QString::fromUtf8("Les entrées fusionnées sont seulement en mémoire")))
        << errors[0].toStdString();
    EXPECT_EQ(page->findChild<vault::MergeReportWindow*>(), nullptr);
    // The merge is recorded after a save that worked, so here neither the timeline nor the host's
    // history mentions it, and no report opens.
    EXPECT_FALSE(timeline_has("import_fuse"));
    EXPECT_TRUE(host.records.empty());
}

// ---- autofill suggestion display ----------------------------------------------------------------

TEST_F(VaultImportTest, AutofillSuggestionFillsTheFormAsFarAsTheMatchAllows)
{
    // The suggestion depends on the service name and the two fields, so no vault has to be open.
    make_page();
    struct Case {
        const char* service;
        const char* category_before;  // line field
        const char* notes_before;
        const char* category_after;
        bool notes_added;
        const char* toast;  // empty: none
    };
    // Case and outer spaces do not matter for an exact match, which may fill an empty category. A
    // name that merely contains a known service, such as mygithub, gets notes and a toast but no
    // category. Notes that already hold a suggestion are left as they are, though the category and
    // the toast still come.
    const Case cases[] = {
        {"GMail ", "", "", "Email", true, "[MAIL] AutoFill: Email"},
        {"GMail", "Perso", "", "Perso", true, "[MAIL] AutoFill: Email"},       // a filled line field stays
        {"mygithub", "", "kept", "", true, "[PC] AutoFill: Dev"},             // partial: no category
        {"gmail", "", "AI Suggestions:\nx", "Email", false, "[MAIL] AutoFill: Email"},
        {"gm", "", "", "", false, ""},                                        // too short
        {"my bank", "", "", "", false, ""},                                   // heuristic guesses are not shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        toasts.clear();
        QLineEdit category;
        category.setText(c.category_before);
        QPlainTextEdit notes;
        notes.setPlainText(QString::fromUtf8(c.notes_before));
        page->show_autofill_suggestion(c.service, &category, &notes);
        EXPECT_EQ(category.text(), c.category_after);
        const QString text = notes.toPlainText();
        if (c.notes_added) {
            EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.notes_before)));
            // Exactly one heading: the text is appended once, below whatever the user had written.
            EXPECT_EQ(text.count("AI Suggestions:"), 1);
            EXPECT_TRUE(text.contains(QString::fromUtf8("🔒 Min strength: ")));
            // The blank line separates the suggestion from earlier notes, so it appears just when
            // there were any.
            EXPECT_EQ(text.contains("\n\nAI Suggestions:"), !QString(c.notes_before).isEmpty());
        } else {
            EXPECT_EQ(text, QString::fromUtf8(c.notes_before));
        }
        EXPECT_EQ(toast_texts("info"), std::string(c.toast).empty() ? QStringList() : QStringList{c.toast});
    }

    // A choice list takes the category (added when it lacks it); no fields at all is no failure.
    QComboBox combo;
    // Banking is missing from this list on purpose, so the suggestion has to add it before it can
    // select it.
    combo.addItems({"Other", "Web"});
    page->show_autofill_suggestion("paypal", &combo, nullptr);
    EXPECT_EQ(combo.currentText(), "Banking");
    EXPECT_NO_THROW(page->show_autofill_suggestion("paypal", nullptr, nullptr));
}

}  // namespace
