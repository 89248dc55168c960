/*
 * Runs the vault page's manual backup and its restore with scripted answers against real files in
 * a test folder. A restore asks in the order first question, file, confirmation, password, and
 * when it stops on the way the vault file, the document in memory and the master password must be
 * as before, so tests take copies of these and compare. On success the chosen bytes go to disk
 * first and the page takes over the backup's password. Recording the event then seals the vault
 * again, so the restored bytes have to be checked in what the host captured at that moment.
 */
#include "page_vault_files_support.h"

#include "core/settings_keys.h"
#include "support/widgets.h"
#include "widgets/recent_activity_widget.h"

#include <QLabel>
#include <QPushButton>

using namespace qf;
using qf::testing::VaultFilesTest;
namespace fs = std::filesystem;
using vault_files_test::mode_of;

namespace {

// Spelled out in full, so that the tests can tell the first question from the confirmation by its
// exact text.
const QString kRestoreQuestion =
    "Cette opération remplacera le coffre actuel par une sauvegarde.\nVoulez-vous continuer ?";
const QString kConfirmQuestion = "Restaurer ce backup va écraser le coffre actuel.\n\nContinuer ?";

// Opens the store afresh and returns the reason of its records, with an empty string for a record
// that has none.
std::vector<std::string> reasons_in(const fs::path& backup_dir)
{
    std::vector<std::string> out;
    for (const auto& [name, record] : core::BackupManager(backup_dir).list_backups("index"))
        out.push_back(record.value("reason", ""));
    return out;
}

}  // namespace

// Covers the three outcomes of create_backup: refused while locked, done, and failed while saving.
TEST_F(VaultFilesTest, ManualBackupNeedsAnOpenVaultAndReportsItsSave)
{
    make_hosted_page();
    page->create_backup();
    EXPECT_EQ(toasts, (std::vector<std::pair<QString, QString>>{{"error", "Please unlock vault first"}}));

    open_vault_with_entries(2);
    // Drops the refusal toast and those raised by opening the vault, so that the whole list can be
    // compared below.
    toasts.clear();
    page->create_backup();
    EXPECT_EQ(toasts, (std::vector<std::pair<QString, QString>>{{"success", "Backup created successfully!"}}));
    const auto reasons = reasons_in(backup_dir());
    // Counts the "manual" records only, since saves may put backups with other reasons into the
    // same store.
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), "manual"), 1);
    EXPECT_EQ(last_event()["action"], "manual_backup");
    EXPECT_EQ(last_event()["details"], "profile=PRO");

    // A save that cannot replace the vault file: only the failure toast,
    // nothing recorded.
    vault_files_test::Immutable frozen(vault_path());
    // The skip leaves the test here, so on such a file system the checks above still count. While
    // it lives, the guard keeps the vault file from being replaced, root included.
    if (!frozen.ok()) GTEST_SKIP() << "no immutable flag on this file system";
    toasts.clear();
    // Taken after the successful backup has added its own event, so that any growth from here on
    // comes from the failed one.
    const std::size_t events = page->vault_data["metadata"]["timeline"].size();
    page->create_backup();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, "error");
    EXPECT_TRUE(toasts[0].second.startsWith("Backup failed: ")) << toasts[0].second.toStdString();
    EXPECT_EQ(page->vault_data["metadata"]["timeline"].size(), events);
}

TEST_F(VaultFilesTest, AManualBackupReadsAsCreatedBackupInTheRecentActivity)
{
    open_vault_with_entries(1);
    page->create_backup();
    ASSERT_FALSE(host.history().empty());
    // The record as the page wrote it, with nothing else around it.
    const std::vector<Json> written{host.history().back()};
    EXPECT_EQ(written[0]["details"], "Action coffre — profile=PRO") << "the stored form stays";
    // The card gets a pointer to the vector, which therefore has to outlive it; being declared
    // first, it does.
    const widgets::RecentActivityWidget card(nullptr, &written, [] {});
    ASSERT_EQ(card.items().size(), 1u);
    EXPECT_EQ(card.items()[0].action, "backup");
    EXPECT_EQ(card.items()[0].text, "Created backup");
    const auto icons = card.findChildren<QLabel*>("activity_icon");
    ASSERT_EQ(icons.size(), 1);
    EXPECT_EQ(icons[0]->text(), QString::fromUtf8("💾"));
}

// Two runs with the same file: the first fails on the password and must change nothing, the second
// succeeds.
TEST_F(VaultFilesTest, RestoreReplacesTheVaultFileAndTakesTheBackupsPassword)
{
    open_vault_with_entries(1, "current-pw");
    // Kept as raw bytes for two uses: to prove that the failed try wrote nothing, and to check the
    // content of the safety copy after the good one.
    const std::string before = vault_bytes();
    // Three entries against one in the open vault, and another password, so either difference
    // shows which document is in place.
    const std::string sealed = sealed_document(3, "older-pw");
    const fs::path chosen = backup_dir() / "vault_pro_2026-03-12_17-07-35.ksb";
    vault_files_test::write(chosen, sealed);
    // Opening the vault recorded events too. Emptied here, so that front() below is the first
    // record made by a restore.
    host.vault_bytes_at_record.clear();

    // Answers are taken in order by kind of prompt: the first true is for the opening question,
    // the second for the confirmation after the file was chosen.
    prompts.yes_no_answers = {true, true};
    prompts.file_answers = {QString::fromStdString(chosen.string())};
    prompts.string_answers = {QString(" older-pw")};  // typed exactly: the blank counts
    page->restore_vault_backup_gui();
    // Wrong password (the blank was typed): nothing changed.
    EXPECT_EQ(vault_bytes(), before);
    // No safety copy either: the password is tried on the backup before the vault file is touched.
    EXPECT_TRUE(safety_copies(".before_restore_").empty());
    EXPECT_EQ(page->master_password.value(), "current-pw");
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_TRUE(prompts.texts("error")[0].startsWith("Impossible de restaurer la sauvegarde : "));

    prompts.shown.clear();
    prompts.yes_no_answers = {true, true};
    prompts.file_answers = {QString::fromStdString(chosen.string())};
    prompts.string_answers = {QString("older-pw")};
    page->restore_vault_backup_gui();

    // The prompt log was cleared after the failed try, so these lists hold the second run alone
    // and also prove that no question is asked twice.
    EXPECT_EQ(prompts.texts("yes_no"), (QStringList{kRestoreQuestion, kConfirmQuestion}));
    ASSERT_EQ(prompts.texts("open").size(), 1);
    // The first line of the recorded prompt is the folder the file dialog starts in.
    EXPECT_EQ(prompts.texts("open").front().section('\n', 0, 0), QString::fromStdString(backup_dir().string()));
    EXPECT_EQ(prompts.texts("string"), QStringList{"Enter the master password for this backup:"});
    EXPECT_TRUE(prompts.texts("error").isEmpty());
    EXPECT_EQ(toast_texts("success").back(), "Backup restored successfully!");

    // The chosen bytes were on disk before the record's save re-sealed them.
    ASSERT_FALSE(host.vault_bytes_at_record.empty());
    EXPECT_EQ(host.vault_bytes_at_record.front(), sealed);
    EXPECT_TRUE(page->unlocked);
    // The page has to keep the backup's password from now on. With the old one, the next save
    // would seal the restored vault under a password the user did not just give.
    EXPECT_EQ(page->master_password.value(), "older-pw");
    EXPECT_EQ(qf::testing::child<QPushButton>(*page, "vaultLock")->isEnabled(), true);
    EXPECT_EQ(qf::testing::child<QPushButton>(*page, "vaultUnlock")->isEnabled(), false);
    EXPECT_EQ(page->vault_data["entries"].size(), 3u);
    EXPECT_EQ(last_event()["action"], "restore_backup");
    EXPECT_EQ(last_event()["details"], "vault_pro_2026-03-12_17-07-35.ksb");
    EXPECT_EQ(open_file(vault_path(), "older-pw")["entries"].size(), 3u);
    EXPECT_EQ(mode_of(vault_path()), 0600u);

    const auto copies = safety_copies(".before_restore_");
    ASSERT_EQ(copies.size(), 1u);
    // The safety copy is the former file byte for byte, so it still opens with the former
    // password.
    EXPECT_EQ(core::read_file_bytes(copies[0]), before);
    EXPECT_EQ(mode_of(copies[0]), 0600u);

    // The next save seals with the backup's password.
    page->save_vault();
    EXPECT_NO_THROW(open_file(vault_path(), "older-pw"));
}

TEST_F(VaultFilesTest, RestoreStopsAtEachRefusalWithoutTouchingAnything)
{
    open_vault_with_entries(2, "current-pw");
    const fs::path chosen = backup_dir() / "vault_pro_2026-03-12_17-07-35.ksb";
    vault_files_test::write(chosen, sealed_document(3, "older-pw"));
    const QString file = QString::fromStdString(chosen.string());
    const std::string before = vault_bytes();
    // The document in memory is compared as well as the file, since a restore could load the new
    // content before it stops.
    const Json doc_before = page->vault_data;

    struct Case {
        const char* what;
        bool read_only;
        std::deque<bool> yes_no;
        std::deque<QString> files;
        // nullopt is a cancelled prompt and "" an accepted but empty one; both end in the same
        // warning.
        std::deque<std::optional<QString>> passwords;
        QString warning;  // the one warning shown, if any
    };
    // The answers behind the refusing step are scripted as well. In the read-only case, for
    // instance, both questions, the file and the right password are ready, so a missing check
    // would run on to a full restore and be caught.
    const Case cases[] = {
        {"read-only", true, {true, true}, {file}, {QString("older-pw")},
         "Restauration de backup interdite en mode lecture seule."},
        {"first question", false, {false}, {file}, {QString("older-pw")}, {}},
        {"no file", false, {true}, {QString()}, {QString("older-pw")}, {}},
        {"confirmation", false, {true, false}, {file}, {QString("older-pw")}, {}},
        {"password cancelled", false, {true, true}, {file}, {std::nullopt}, "Restore cancelled."},
        {"empty password", false, {true, true}, {file}, {QString("")}, "Restore cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.shown.clear();
        page->read_only = c.read_only;
        prompts.yes_no_answers = c.yes_no;
        prompts.file_answers = c.files;
        prompts.string_answers = c.passwords;
        page->restore_vault_backup_gui();
        // An empty list is expected where the user merely said no or chose no file: those refusals
        // stay silent.
        EXPECT_EQ(prompts.texts("warning"), c.warning.isEmpty() ? QStringList{} : QStringList{c.warning});
        EXPECT_EQ(vault_bytes(), before);
        EXPECT_EQ(page->vault_data, doc_before);
        EXPECT_EQ(page->master_password.value(), "current-pw");
        EXPECT_TRUE(safety_copies(".before_restore_").empty());
    }
    // Set back by hand, because the last part needs a restore that goes through.
    page->read_only = false;

    // Without confirmation of sensitive actions there is one question only.
    core::core_settings()[std::string(core::setting::CONFIRM_SENSITIVE_ACTIONS)] = false;
    prompts.shown.clear();
    // A single answer is enough with the setting off, and the changed password below proves that
    // this shorter path ends in a restore.
    prompts.yes_no_answers = {true};
    prompts.file_answers = {file};
    prompts.string_answers = {QString("older-pw")};
    page->restore_vault_backup_gui();
    EXPECT_EQ(prompts.texts("yes_no"), QStringList{kRestoreQuestion});
    EXPECT_EQ(page->master_password.value(), "older-pw");
}

// The failures lie at different depths: the first two chosen files cannot be read as a vault,
// while the third is good and fails only when it is to replace the vault file.
TEST_F(VaultFilesTest, FailedRestorePutsBackTheFileAndThePage)
{
    open_vault_with_entries(2, "current-pw");
    const std::string before = vault_bytes();
    const Json doc_before = page->vault_data;
    const fs::path not_vault = backup_dir() / "vault_pro_2026-01-01_00-00-00.ksb";
    // Valid JSON but no sealed vault, so parsing alone does not get it through.
    vault_files_test::write(not_vault, "{\"hello\": 1}");
    const fs::path bad_gz = backup_dir() / "vault_pro_2026-01-01_00-00-01.ksb.gz";
    // The .gz name asks for decompression, which these bytes cannot pass.
    vault_files_test::write(bad_gz, "not gzip at all");
    const fs::path good = backup_dir() / "vault_pro_2026-01-01_00-00-02.ksb";
    vault_files_test::write(good, sealed_document(1, "older-pw"));

    struct Case {
        const char* what;
        fs::path chosen;
        bool frozen_vault;  // the vault file cannot be replaced
    };
    const Case cases[] = {{"not a vault file", not_vault, false},
                          {"corrupt gzip", bad_gz, false},
                          {"write failure", good, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Optional, so that the protection exists for one case only and can be lifted in the
        // middle of the loop body.
        std::optional<vault_files_test::Immutable> frozen;
        if (c.frozen_vault) {
            frozen.emplace(vault_path());
            // Where the file system has no such flag this case is left out, and the two before it
            // have already been checked.
            if (!frozen->ok()) continue;
        }
        prompts.shown.clear();
        prompts.yes_no_answers = {true, true};
        prompts.file_answers = {QString::fromStdString(c.chosen.string())};
        prompts.string_answers = {QString("older-pw")};
        page->restore_vault_backup_gui();
        ASSERT_EQ(prompts.texts("error").size(), 1);
        EXPECT_TRUE(prompts.texts("error")[0].startsWith("Impossible de restaurer la sauvegarde : "));
        // Lifted before the checks, so that file content and mode are read in the ordinary state.
        frozen.reset();
        EXPECT_EQ(vault_bytes(), before);
        EXPECT_EQ(mode_of(vault_path()), 0600u);
        EXPECT_EQ(page->vault_data, doc_before);
        EXPECT_EQ(page->master_password.value(), "current-pw");
        // The page stays open with its former password: a failed restore does not lock the user
        // out of the vault in use.
        EXPECT_TRUE(page->unlocked);
    }
    // Only the write failure got as far as the safety copy, which stays.
    for (const auto& copy : safety_copies(".before_restore_")) EXPECT_EQ(core::read_file_bytes(copy), before);
}

TEST_F(VaultFilesTest, RestoreOfALockedPageUnlocksOnlyWithTheRightPassword)
{
    open_vault_with_entries(1, "current-pw");
    // Locked, the page has no password or entries in memory, so what appears later can come from
    // the restore alone.
    page->lock_vault(true);
    const std::string before = vault_bytes();
    const std::string handmade = vault_files_test::fixture("pbkdf2_perso.ksb");
    ASSERT_FALSE(handmade.empty()) << "QF_TEST_FIXTURES is not set";
    // Outside the backup folder and with a name of another pattern: a restore is not bound to the
    // files of the store.
    const fs::path chosen = data_dir() / "elsewhere" / "handmade.ksb";
    vault_files_test::write(chosen, handmade);

    prompts.yes_no_answers = {true, true};
    prompts.file_answers = {QString::fromStdString(chosen.string())};
    prompts.string_answers = {QString("wrong")};
    page->restore_vault_backup_gui();
    EXPECT_FALSE(page->unlocked);
    // Still the empty document of a locked page; a wrong password must not leave part of the
    // backup behind.
    EXPECT_EQ(page->vault_data["entries"].size(), 0u);
    EXPECT_EQ(vault_bytes(), before);
    EXPECT_TRUE(qf::testing::child<QPushButton>(*page, "vaultUnlock")->isEnabled());

    // The sealing tests' fixture, sealed by an independent implementation.
    host.vault_bytes_at_record.clear();
    prompts.yes_no_answers = {true, true};
    prompts.file_answers = {QString::fromStdString(chosen.string())};
    prompts.string_answers = {QString::fromUtf8("mot de passe é")};
    page->restore_vault_backup_gui();
    ASSERT_TRUE(page->unlocked);
    // The accented character has to come through the prompt as UTF-8 unchanged, or the key derived
    // from the password would differ.
    EXPECT_EQ(page->master_password.value(), "mot de passe é");
    ASSERT_FALSE(host.vault_bytes_at_record.empty());
    EXPECT_EQ(host.vault_bytes_at_record.front(), handmade);
    // The expected count comes from opening the fixture directly, without the page, so no number
    // has to be kept in step with it.
    const Json expected = sealcask::decrypt_vault_bytes(handmade, "mot de passe é");
    EXPECT_EQ(page->vault_data["entries"].size(), expected["entries"].size());
}

TEST_F(VaultFilesTest, CompressedBackupOfTheStoreRestoresToItsGunzippedBytesWithoutAnEarlierFile)
{
    // The page exists but no vault has been made, so the restore has nothing to replace.
    make_hosted_page();
    ASSERT_FALSE(fs::exists(vault_path()));
    const std::string sealed = sealed_document(2, "gz-pw");
    core::BackupManager store(backup_dir());
    // Sealed bytes go in with compression on, and the store itself picks the name, so the page
    // must recognise its .ksb.gz form.
    const auto written = store.create_backup(sealed, "manual", "pro", 2, true);
    ASSERT_TRUE(written.has_value());
    ASSERT_TRUE(written->string().ends_with(".ksb.gz"));

    prompts.yes_no_answers = {true, true};
    prompts.file_answers = {QString::fromStdString(written->string())};
    prompts.string_answers = {QString("gz-pw")};
    page->restore_vault_backup_gui();
    ASSERT_TRUE(page->unlocked);
    ASSERT_FALSE(host.vault_bytes_at_record.empty());
    // Equal to the bytes before compression: the vault file holds the plain sealed form and not
    // the gzip data.
    EXPECT_EQ(host.vault_bytes_at_record.front(), sealed);
    EXPECT_EQ(page->vault_data["entries"].size(), 2u);
    // No vault file before: no safety copy.
    EXPECT_TRUE(safety_copies(".before_restore_").empty());
    EXPECT_EQ(mode_of(vault_path()), 0600u);
}

// The state checked before the first question may no longer hold after the last one, so the
// restore has to look again once the dialogs are done.
TEST_F(VaultFilesTest, RestoreStopsWhenTheVaultChangesWhileADialogIsOpen)
{
    open_vault_with_entries(1, "current-pw");
    const fs::path chosen = backup_dir() / "vault_pro_2026-03-12_17-07-35.ksb";
    vault_files_test::write(chosen, sealed_document(3, "older-pw"));
    const std::string before = vault_bytes();

    // The auto-lock fires while the password prompt is open.
    prompts.yes_no_answers = {true, true};
    prompts.file_answers = {QString::fromStdString(chosen.string())};
    prompts.string_answers = {QString("older-pw")};
    int seen = 0;
    // Declared before it is assigned, so that the lambda can capture it by reference and hand
    // itself out again.
    std::function<void()> lock_at_password;
    lock_at_password = [&] {
        // Four prompts appear: first question, file, confirmation, password. The hook serves one
        // prompt at a time, so calls 1 to 3 put it back and call 4, with the password prompt open,
        // locks the vault.
        if (++seen < 4) {
            prompts.while_prompting = lock_at_password;
            return;
        }
        page->lock_vault(true);
    };
    prompts.while_prompting = lock_at_password;
    page->restore_vault_backup_gui();
    EXPECT_FALSE(page->unlocked);
    EXPECT_EQ(vault_bytes(), before);
    // The password given was right, so the lock alone is what stops the restore, and it does so
    // before the safety copy.
    EXPECT_TRUE(safety_copies(".before_restore_").empty());
    ASSERT_EQ(prompts.texts("warning").size(), 1);
    EXPECT_TRUE(prompts.texts("warning")[0].contains("verrouillé")) << prompts.texts("warning")[0].toStdString();
}
