/*
 * Checks where the program keeps its files: the vault name chosen by profile, the folders made on
 * demand, and the test for paths that belong to the vault store. Tests that create files hold a
 * ScopedCoreDirs and work below its folders, redirecting further with the set_..._for_tests calls.
 * The profile is process-wide, so tests that change it end by setting PRO again.
 */
#include "common/errors.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;

// The temporary stream is closed at the end of the statement, so the file is on disk before the
// next check.
void touch(const fs::path& p)
{
    std::ofstream(p) << "x";
}

TEST(Paths, FixedNames)
{
    EXPECT_STREQ(APP_NAME, "Quillforge");
    EXPECT_STREQ(APP_VERSION, "V-Beta");
    EXPECT_STREQ(CONFIG_FILE, "quillforge.ini");
    EXPECT_FALSE(PORTABLE_MODE);
}

TEST(Paths, ProfileIsCheckedAndUpperCased)
{
    struct Case {
        std::optional<std::string> given;
        const char* expected;
    };
    // Case is ignored but blanks are not trimmed, so "LAB " is an unknown name and gives PRO.
    const Case cases[] = {
        {"perso", "PERSO"}, {"Lab", "LAB"},  {"PRO", "PRO"},    {"", "PRO"},
        {std::nullopt, "PRO"}, {"admin", "PRO"}, {"LAB ", "PRO"}, {" perso", "PRO"},
    };
    for (const auto& c : cases) {
        // Starting each case from LAB shows that an unknown name resets the profile to PRO and
        // does not just leave the old one.
        set_vault_profile("LAB");
        if (c.given) {
            set_vault_profile(std::string_view(*c.given));
        } else {
            set_vault_profile(std::nullopt);
        }
        EXPECT_EQ(get_vault_profile(), c.expected) << (c.given ? *c.given : "<none>");
    }
    set_vault_profile("PRO");
}

TEST(Paths, VaultPathPerProfileWithOlderProFile)
{
    qf::test::ScopedCoreDirs dirs;
    const fs::path data = dirs.data();

    // Files pile up from here on, so the order of the steps decides which candidate exists at each
    // check.
    set_vault_profile("PRO");
    EXPECT_EQ(get_vault_path(), data / "vault_pro.ksb");  // neither file

    touch(data / "vault.ksb");
    EXPECT_EQ(get_vault_path(), data / "vault.ksb");  // only the older file

    set_vault_profile("LAB");
    EXPECT_EQ(get_vault_path(), data / "vault_lab.ksb");  // the older name never serves LAB
    set_vault_profile("PERSO");
    EXPECT_EQ(get_vault_path(), data / "vault_perso.ksb");

    set_vault_profile("PRO");
    touch(data / "vault_pro.ksb");
    EXPECT_EQ(get_vault_path(), data / "vault_pro.ksb");  // both: the new name wins
    EXPECT_TRUE(get_vault_path().is_absolute());
}

TEST(Paths, VaultDirIsCreatedWhenMissing)
{
    qf::test::ScopedCoreDirs dirs;
    const fs::path nested = dirs.root() / "a" / "b";
    // Neither "a" nor "b" exists yet; get_vault_dir has to create both levels.
    set_data_dir_for_tests(nested);
    EXPECT_EQ(get_vault_dir(), nested);
    EXPECT_TRUE(fs::is_directory(nested));
    // Both files sit directly in the data folder, with no profile in their names.
    EXPECT_EQ(settings_path(), nested / "settings.json");
    EXPECT_EQ(history_path(), nested / "history.json");
}

TEST(Paths, BackupDirIsCreatedOnEveryCall)
{
    qf::test::ScopedCoreDirs dirs;
    set_vault_profile("PERSO");
    const fs::path dir = get_vault_backup_dir();
    EXPECT_EQ(dir, dirs.data() / "backups" / "perso");
    EXPECT_TRUE(fs::is_directory(dir));
    // Removing the tree between two calls shows that the folder is made again and not remembered
    // as present.
    fs::remove_all(dirs.data() / "backups");
    EXPECT_EQ(get_vault_backup_dir(), dir);
    EXPECT_TRUE(fs::is_directory(dir));
    set_vault_profile("PRO");
}

TEST(Paths, UnwritableDataFolderReportsTheSystemError)
{
    qf::test::ScopedCoreDirs dirs;
    // A plain file cannot have a folder below it, so creation fails for any user, even one whom
    // permission bits would not stop.
    const fs::path blocker = dirs.root() / "file";
    touch(blocker);
    set_data_dir_for_tests(blocker / "sub");
    EXPECT_THROW(get_vault_dir(), qf::Error);
}

TEST(Paths, ResourceFolderFollowsDataFolderUnlessSet)
{
    qf::test::ScopedCoreDirs dirs;
    EXPECT_EQ(resource_dir(), dirs.data());
    set_resource_dir_for_tests(dirs.root());
    EXPECT_EQ(resource_dir(), dirs.root());
}

TEST(Paths, AppDirIsTheExecutableFolder)
{
    const fs::path dir = get_app_dir();
    EXPECT_TRUE(dir.is_absolute());
    // The test program has to be called test_core, as its own file proves the folder right.
    EXPECT_TRUE(fs::exists(dir / "test_core"));
}

}  // namespace

// This test stands outside the unnamed namespace, but touch, the fs alias and the using directive
// stay visible in the file.
TEST(Paths, VaultStoreFilesAreTheVaultsAndEverythingUnderBackups)
{
    qf::test::ScopedCoreDirs dirs;
    const fs::path data = dirs.data();
    fs::create_directories(data / "backups" / "pro");
    fs::create_directories(data / "exports");
    touch(data / "vault_perso.ksb");
    // The link has an unrelated name and folder, so it is recognised only by following it to the
    // vault; its target is created first.
    fs::create_symlink(data / "vault_perso.ksb", data / "exports" / "link.ksb");
    struct Case {
        fs::path path;
        bool store;
    };
    // The decision rests on the resolved path, not on the file existing: vault_lab.ksb is never
    // created here. Below backups any name counts, while backups_old merely shares the first
    // letters. A vault name in exports does not count.
    const Case cases[] = {
        {data / "vault_pro.ksb", true},
        {data / "vault_perso.ksb", true},
        {data / "vault_lab.ksb", true},
        {data / "vault.ksb", true},
        {data / "exports" / ".." / "vault_lab.ksb", true},
        {data / "exports" / "link.ksb", true},
        {data / "backups" / "pro" / "vault_PRO_20260101_000000_manual.ksb", true},
        {data / "backups" / "pro" / "new_name.csv", true},
        {data / "backups", true},
        {data / "vault_pro.csv", false},
        {data / "vault_other.ksb", false},
        {data / "backups_old" / "x.ksb", false},
        {data / "exports" / "vault_pro.ksb", false},
        {fs::path(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_vault_store_path(c.path), c.store) << c.path;
}
