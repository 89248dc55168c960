#include "page_vault_files_support.h"

#include "core/backup_manager.h"

#include <QPushButton>

#include <chrono>

using namespace qf;
using qf::testing::VaultFilesTest;
namespace fs = std::filesystem;
using vault_files_test::opens_with;

namespace {

const QString kOfferFr =
    "Le mot de passe maître a été changé.\n\n3 backup(s) existant(s) sont encore chiffrés avec l'ancien mot de passe."
    "\n\nVoulez-vous les rechiffrer avec le nouveau mot de passe ?\n\nWarning: Cela prendra quelques instants et "
    "nécessite l'ancien mot de passe.";

void age(const fs::path& file, std::chrono::seconds by)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() - by);
}

}  // namespace

class MasterChangeTest : public VaultFilesTest {
protected:
    // The open vault under "old-pass" and three backups of the store made
    // under it a minute ago, the middle one compressed.
    void SetUp() override
    {
        VaultFilesTest::SetUp();
        open_vault_with_entries(2, "old-pass");
        core::BackupManager store(backup_dir());
        // Only the three backups below.
        for (const auto& [name, record] : store.list_backups("index")) store._delete_backup(name);
        for (const bool compress : {false, true, false}) {
            const auto made = store.create_backup(vault_bytes(), "manual", "pro", 2, compress);
            ASSERT_TRUE(made.has_value());
            backups.push_back(*made);
        }
        for (const auto& entry : fs::directory_iterator(backup_dir())) age(entry.path(), std::chrono::seconds(60));
        index_before = core::BackupManager(backup_dir()).list_backups("index");
        vault_before = vault_bytes();
    }

    void answer_dialog(const QString& old_password, const QString& new_password)
    {
        prompts.string_answers.push_back(old_password);
        prompts.string_answers.push_back(new_password);
    }

    std::string read_backup(const fs::path& file) const
    {
        const std::string bytes = core::read_file_bytes(file);
        return file.string().ends_with(".gz") ? core::gzip_decompress(bytes) : bytes;
    }

    std::vector<fs::path> backups;
    std::vector<core::BackupListItem> index_before;
    std::string vault_before;
};

TEST_F(MasterChangeTest, ChangeReSealsTheVaultAndTheOlderBackups)
{
    page->vault_data["metadata"]["panic_triggered"] = true;
    answer_dialog("old-pass", "new-pass");
    prompts.yes_no_answers = {true};
    page->change_master_password();

    EXPECT_TRUE(prompts.texts("error").isEmpty()) << prompts.texts("error").join("|").toStdString();
    EXPECT_EQ(page->master_password.value(), "new-pass");
    EXPECT_FALSE(opens_with(vault_bytes(), "old-pass"));
    EXPECT_EQ(open_file(vault_path(), "new-pass")["entries"].size(), 2u);
    EXPECT_EQ(open_file(vault_path(), "new-pass")["metadata"]["panic_triggered"], false);
    EXPECT_EQ(last_event()["action"], "change_master_password");
    EXPECT_EQ(last_event()["details"], "profile=PRO");

    const auto copies = safety_copies(".before_master_change_");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(core::read_file_bytes(copies[0]), vault_before);

    // The three older backups, offered in French and re-sealed in their own
    // compression; the index untouched.
    EXPECT_EQ(prompts.texts("yes_no"), QStringList{kOfferFr});
    for (const fs::path& file : backups) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(file.string().ends_with(".gz"), file == backups[1]);
        EXPECT_TRUE(opens_with(read_backup(file), "new-pass"));
        EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    }
    // The index keeps its three records as they were; the backup of the
    // change itself, already under the new password, was not offered.
    const auto index_after = core::BackupManager(backup_dir()).list_backups("index");
    ASSERT_GE(index_after.size(), 4u);
    EXPECT_EQ(std::vector<core::BackupListItem>(index_after.begin(), index_after.begin() + 3), index_before);
    EXPECT_EQ(index_after[3].second["reason"], "master_password_change");
    EXPECT_EQ(toasts.back(), (std::pair<QString, QString>{"success", "OK 3 backup(s) rechiffré(s) avec succès !"}));
}

TEST_F(MasterChangeTest, RefusalsChangeNothing)
{
    struct Case {
        const char* what;
        bool read_only;
        std::deque<std::optional<QString>> answers;
        QString toast;  // the one error or warning toast, if any
        QString error;  // the one error box, if any
    };
    const Case cases[] = {
        {"read-only", true, {QString("old-pass"), QString("new-pass")}, "Cannot change master password in read-only mode.", {}},
        {"cancelled", false, {std::nullopt}, {}, {}},
        {"too short", false, {QString("old-pass"), QString("12345")}, "New password must be at least 6 characters", {}},
        {"same", false, {QString("old-pass"), QString("old-pass")}, "New password must be different from old password", {}},
        {"wrong old", false, {QString("not-it"), QString("new-pass")}, {}, "L'ancien mot de passe maître est incorrect."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toasts.clear();
        prompts.shown.clear();
        page->read_only = c.read_only;
        prompts.string_answers = c.answers;
        page->change_master_password();
        QStringList shown_toasts;
        for (const auto& [kind, text] : toasts) shown_toasts << text;
        EXPECT_EQ(shown_toasts, c.toast.isEmpty() ? QStringList{} : QStringList{c.toast});
        EXPECT_EQ(prompts.texts("error"), c.error.isEmpty() ? QStringList{} : QStringList{c.error});
        EXPECT_EQ(vault_bytes(), vault_before);
        EXPECT_EQ(page->master_password.value(), "old-pass");
        EXPECT_TRUE(safety_copies(".before_master_change_").empty());
    }
}

TEST_F(MasterChangeTest, FailedSealLeavesTheOldPasswordEverywhere)
{
    vault_files_test::Immutable frozen(vault_path());
    if (!frozen.ok()) GTEST_SKIP() << "no immutable flag on this file system";
    answer_dialog("old-pass", "new-pass");
    page->change_master_password();
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_TRUE(prompts.texts("error")[0].startsWith(
        "Impossible d'enregistrer le coffre avec le nouveau mot de passe maître : "));
    EXPECT_EQ(page->master_password.value(), "old-pass");
    EXPECT_EQ(vault_bytes(), vault_before);
    EXPECT_TRUE(prompts.texts("yes_no").isEmpty());
    for (const fs::path& file : backups) EXPECT_TRUE(opens_with(read_backup(file), "old-pass"));
}

TEST_F(MasterChangeTest, DeclinedOfferPartialRunAndLockDuringTheOffer)
{
    // Declined: the backups stay under the old password.
    answer_dialog("old-pass", "new-pass");
    prompts.yes_no_answers = {false};
    page->change_master_password();
    EXPECT_EQ(page->master_password.value(), "new-pass");
    for (const fs::path& file : backups) EXPECT_TRUE(opens_with(read_backup(file), "old-pass"));

    // Next change, from "new-pass": the backups still under "old-pass" and
    // one under a still older password fail and are named; those under
    // "new-pass" are re-sealed.
    const fs::path stranger = backup_dir() / "vault_pro_2020-01-01_00-00-00.ksb";
    vault_files_test::write(stranger, sealed_document(1, "very-old"));
    for (const auto& entry : fs::directory_iterator(backup_dir())) age(entry.path(), std::chrono::seconds(60));
    answer_dialog("new-pass", "third-pass");
    prompts.yes_no_answers = {true};
    prompts.shown.clear();
    page->change_master_password();
    ASSERT_EQ(prompts.texts("warning").size(), 1) << prompts.texts("error").join("|").toStdString();
    EXPECT_EQ(prompts.shown.back().title, "Partial re-encryption");
    EXPECT_TRUE(prompts.texts("warning")[0].contains("vault_pro_2020-01-01_00-00-00.ksb: "));
    EXPECT_TRUE(opens_with(read_backup(stranger), "very-old"));

    // Locked while the offer is open: nothing is re-sealed.
    for (const auto& entry : fs::directory_iterator(backup_dir())) age(entry.path(), std::chrono::seconds(60));
    answer_dialog("third-pass", "fourth-pass");
    prompts.yes_no_answers = {true};
    prompts.while_asking = [this] { page->lock_vault(true); };
    prompts.shown.clear();
    page->change_master_password();
    EXPECT_EQ(prompts.texts("warning").size(), 1);
    for (const fs::path& file : backups) EXPECT_FALSE(opens_with(read_backup(file), "fourth-pass"));
}
