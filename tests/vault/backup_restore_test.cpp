// Restoring the vault file from a chosen backup: the success roads (plain
// file, compressed backup of the store, a file sealed by an independent
// implementation), every failure before and after the safety copy, and the
// way back when the page does not take the restored document.
#include "common/errors.h"
#include "core/backup_manager.h"
#include "core/clock.h"
#include "vault/backup_restore.h"
#include "vault_files_support.h"

#include <QDateTime>

using namespace vault_files_test;
using qf::vault::PendingRestore;
using qf::vault::restore_vault_file;

namespace {

// Runs restore_vault_file against a sealed vault in a scratch folder and then compares bytes,
// modes and times on disk. A call hands back a PendingRestore: commit() keeps the new file, while
// destruction without it puts the earlier state back. SetUp records the vault's bytes and time in
// current_ and vault_mtime_, which later checks use to tell an untouched or put-back vault from a
// rewritten one. The clock stays fixed until TearDown, so the names of the safety copies can be
// predicted.
class BackupRestore : public ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        // This moment becomes the suffix 20260312_170735 that the tests below expect in the name
        // of a safety copy.
        qf::core::Clock::set_fixed(QDateTime(QDate(2026, 3, 12), QTime(17, 7, 35)));
        vault_ = root() / "data" / "vault_pro.ksb";
        current_ = seal(sample_document(1, "cur"), "current-pw");
        write(vault_, current_);
        // An age of five hours makes a rewrite visible, since a freshly written file would carry a
        // time near now. The value is read back on the next line because the file system may round
        // what it is given.
        fs::last_write_time(vault_, fs::file_time_type::clock::now() - std::chrono::hours(5));
        vault_mtime_ = fs::last_write_time(vault_);
    }
    void TearDown() override { qf::core::Clock::reset(); }

    // Picked files go into their own folder beside data, so they cannot be counted by
    // safety_copies(), which looks in the vault's folder.
    fs::path backup(const std::string& name, const std::string& bytes)
    {
        const fs::path path = root() / "picked" / name;
        write(path, bytes);
        return path;
    }
    std::vector<fs::path> safety_copies() const { return files_starting(vault_.parent_path(), "vault_pro.ksb.before_restore_"); }

    fs::path vault_;
    std::string current_;
    fs::file_time_type vault_mtime_;
};

TEST_F(BackupRestore, PlainBackupIsCopiedByteForByteAfterASafetyCopy)
{
    const Json older = sample_document(3, "old");
    const std::string sealed = seal(older, "older-pw");
    const fs::path chosen = backup("vault_pro_2026-03-01_10-00-00.ksb", sealed);
    // Two days differs from both the vault's five hours and the present, so the time check below
    // can tell that the restored vault took its time from the chosen file.
    fs::last_write_time(chosen, fs::file_time_type::clock::now() - std::chrono::hours(48));

    PendingRestore restored = restore_vault_file(vault_, chosen, "older-pw");
    restored.commit();

    EXPECT_EQ(restored.document["entries"], older["entries"]);
    EXPECT_EQ(restored.document["version"], 1);
    EXPECT_EQ(read(vault_), sealed);
    EXPECT_EQ(mode_of(vault_), 0600u);
    EXPECT_EQ(fs::last_write_time(vault_), fs::last_write_time(chosen));

    const fs::path copy = vault_.parent_path() / "vault_pro.ksb.before_restore_20260312_170735";
    // Compared as a whole, an empty result fails here, before the copy is read.
    ASSERT_EQ(restored.safety_copy(), copy);
    EXPECT_EQ(read(copy), current_);
    EXPECT_EQ(mode_of(copy), 0600u);
    EXPECT_EQ(fs::last_write_time(copy), vault_mtime_);
    // The vault now needs the backup's password, but the copy must still open with the one that
    // was in use before the restore.
    EXPECT_TRUE(opens_with(read(copy), "current-pw"));
}

TEST_F(BackupRestore, FileSealedByAnIndependentImplementationRestores)
{
    const std::string bytes = fixture("pbkdf2_perso.ksb");
    ASSERT_FALSE(bytes.empty()) << "missing fixture pbkdf2_perso.ksb";
    const fs::path chosen = backup("handmade.ksb", bytes);

    PendingRestore restored = restore_vault_file(vault_, chosen, "mot de passe é");
    restored.commit();

    // The expected document comes from decrypting the same bytes directly, so the restore is
    // measured against a separate call and not against values written out here.
    Json expected = sealcask::decrypt_vault_bytes(bytes, "mot de passe é");
    if (!expected.contains("version")) expected["version"] = 14;  // filled as the core's file road does
    EXPECT_EQ(restored.document, expected);
    EXPECT_EQ(read(vault_), bytes);
}

TEST_F(BackupRestore, CompressedBackupOfTheStoreIsWrittenDecompressed)
{
    Json doc = sample_document(2, "gz");
    doc.erase("version");
    const std::string sealed = seal(doc, "gz-pw");
    qf::core::BackupManager store(root() / "backups" / "pro");
    const auto made = store.create_backup(sealed, "manual", "pro", 2, true);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->extension(), ".gz");
    // If the store had kept the sealed bytes as they are, the equality check after the restore
    // would prove nothing about decompression.
    ASSERT_NE(read(*made), sealed);

    PendingRestore restored = restore_vault_file(vault_, *made, "gz-pw");
    restored.commit();

    EXPECT_EQ(read(vault_), sealed);
    EXPECT_EQ(restored.document["version"], 1);
    EXPECT_EQ(restored.document["entries"], doc["entries"]);
    EXPECT_EQ(mode_of(vault_), 0600u);
}

TEST_F(BackupRestore, FailuresBeforeTheSafetyCopyChangeNothing)
{
    const std::string good = seal(sample_document(1, "b"), "backup-pw");
    // kind must match exactly, while text_part need only occur in the message. An empty text_part
    // accepts any message, because searching for an empty string succeeds at position 0.
    struct Case {
        const char* label;
        fs::path chosen;
        std::string password;
        std::string kind;
        std::string text_part;
    };
    // The rows fail at different stages: the broken gzip has the right first two bytes and fails
    // while being unpacked, whereas the gzip of {"a": 1} unpacks well and is then refused as a
    // vault. The missing file is a path that was not written.
    const Case cases[] = {
        {"wrong password", backup("wrong.ksb", good), "not-it", "InvalidTag", ""},
        {"not a vault file", backup("notes.ksb", "just some text"), "backup-pw", "LegacyVaultFormat", ""},
        {"corrupt gzip", backup("broken.ksb.gz", "\x1f\x8b garbage that is not deflate"), "backup-pw", "ValueError",
         ""},
        {"gzip of a non-vault", backup("plain.ksb.gz", qf::core::gzip_compress("{\"a\": 1}")), "backup-pw",
         "LegacyVaultFormat", ""},
        {"missing file", root() / "picked" / "gone.ksb", "backup-pw", "FileNotFoundError", "Coffre introuvable : "},
        {"folder picked", root() / "picked", "backup-pw", "IsADirectoryError", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            // The result is dropped on purpose: should the call succeed, the uncommitted restore
            // is undone at the end of the statement and the next line reports the failure.
            restore_vault_file(vault_, c.chosen, c.password);
            ADD_FAILURE() << "restore succeeded";
        } catch (const qf::Error& e) {
            EXPECT_EQ(std::string(e.kind()), c.kind) << e.message();
            EXPECT_NE(e.message().find(c.text_part), std::string::npos) << e.message();
        }
        EXPECT_EQ(read(vault_), current_);
        EXPECT_EQ(fs::last_write_time(vault_), vault_mtime_);
        // No copy may exist yet, which shows that the chosen file is read, unpacked and decrypted
        // before anything is written beside the vault.
        EXPECT_TRUE(safety_copies().empty());
    }
}

TEST_F(BackupRestore, WriteFailureAfterTheSafetyCopyLeavesTheVaultAsItWas)
{
    const fs::path chosen = backup("ok.ksb", seal(sample_document(4, "new"), "backup-pw"));
    // Locking the vault lets the backup be read and the safety copy be made, so the failure falls
    // on the step that replaces the vault.
    Immutable locked(vault_);
    if (!locked.ok()) GTEST_SKIP() << "no immutable files on this file system";

    EXPECT_THROW(restore_vault_file(vault_, chosen, "backup-pw"), qf::PermissionError);

    EXPECT_EQ(read(vault_), current_);
    // The single copy proves that the failure came after the copying step, and that the copy is
    // kept when the restore fails.
    ASSERT_EQ(safety_copies().size(), 1u);
    EXPECT_EQ(read(safety_copies().front()), current_);
    // No temporary file is left beside the vault.
    EXPECT_TRUE(files_starting(vault_.parent_path(), ".vault_pro.ksb").empty());
}

TEST_F(BackupRestore, RestoreWithoutAVaultFileWritesItAndMakesNoSafetyCopy)
{
    fs::remove(vault_);
    const std::string sealed = seal(sample_document(1, "b"), "backup-pw");
    const fs::path chosen = backup("first.ksb", sealed);

    PendingRestore restored = restore_vault_file(vault_, chosen, "backup-pw");
    restored.commit();

    // With no earlier vault there is nothing to preserve, so the result holds no path.
    EXPECT_FALSE(restored.safety_copy());
    EXPECT_EQ(read(vault_), sealed);
    EXPECT_EQ(mode_of(vault_), 0600u);
    EXPECT_TRUE(safety_copies().empty());

    // A vault folder that cannot be made (its parent is a file): nothing is
    // left behind.
    write(root() / "blocker", "a file, not a folder");
    const fs::path impossible = root() / "blocker" / "vault_pro.ksb";
    EXPECT_THROW(restore_vault_file(impossible, chosen, "backup-pw"), std::exception);
    EXPECT_FALSE(fs::exists(impossible));
}

TEST_F(BackupRestore, RestoreThatThePageDoesNotTakeIsPutBack)
{
    const fs::path chosen = backup("other.ksb", seal(sample_document(2, "x"), "backup-pw"));
    {
        // No commit() follows, so the closing brace destroys the pending restore and triggers the
        // way back. Inside the block the new bytes are already in place.
        PendingRestore dropped = restore_vault_file(vault_, chosen, "backup-pw");
        EXPECT_EQ(read(vault_), read(chosen));
    }
    EXPECT_EQ(read(vault_), current_);
    EXPECT_EQ(mode_of(vault_), 0600u);
    // Putting back includes the old modification time, not just content and mode.
    EXPECT_EQ(fs::last_write_time(vault_), vault_mtime_);

    // Second case: with no earlier vault, undoing the restore means removing the file it wrote.
    fs::remove(vault_);
    {
        PendingRestore dropped = restore_vault_file(vault_, chosen, "backup-pw");
        EXPECT_TRUE(fs::exists(vault_));
    }
    EXPECT_FALSE(fs::exists(vault_)) << "the file written where none existed is removed again";
}

TEST_F(BackupRestore, TwoRestoresInOneSecondKeepBothSafetyCopies)
{
    const std::string first = seal(sample_document(1, "one"), "pw-one");
    const std::string second = seal(sample_document(1, "two"), "pw-two");
    // commit() runs on the temporary before it is destroyed at the end of the statement, so this
    // restore stays.
    restore_vault_file(vault_, backup("one.ksb", first), "pw-one").commit();
    restore_vault_file(vault_, backup("two.ksb", second), "pw-two").commit();

    const fs::path dir = vault_.parent_path();
    EXPECT_EQ(read(dir / "vault_pro.ksb.before_restore_20260312_170735"), current_);
    // Both restores ask for the same stamp, so the second copy gets "-2". It holds the first
    // backup, which was the vault's content when the second restore began.
    EXPECT_EQ(read(dir / "vault_pro.ksb.before_restore_20260312_170735-2"), first);
    EXPECT_EQ(read(vault_), second);
}

}  // namespace
