/*
 * Checks the backup manager against real files in a temporary folder, with the clock fixed so that
 * names holding the time can be compared as literal text. The fixture writes a small vault file
 * into a fresh root; a manager built on that root keeps its copies, and a ".meta" side file next
 * to each, in the "backups" folder below it. Tests that need several backups of one profile move
 * the clock between calls, because the name holds the profile and the second. File times are set
 * apart from the clock, since a copy takes its time from the vault file.
 */
#include "core/vault_backup_manager.h"

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/dates.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <set>

namespace fs = std::filesystem;
using namespace qf::core;

namespace {

class VaultBackupManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = fs::path(tmp.path().toStdString());
        vault = root / "vault_pro.ksb";
        write_file_atomic(vault, "sealed-bytes");
        // Shows up in names as 20260312_170735; tests that don't call tick() rely on this value.
        set_time(2026, 3, 12, 17, 7, 35);
    }
    // The fixed time is held outside the fixture, so without the reset it would leak into tests
    // that run later.
    void TearDown() override { Clock::reset(); }

    void set_time(int y, int mo, int d, int h, int mi, int s)
    {
        Clock::set_fixed(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    }
    // Distinct times, seconds apart.
    void tick(int i) { set_time(2026, 3, 12, 17, 10 + i / 60, i % 60); }

    // Returns a set because directory iteration has no defined order. Subfolders are not entered,
    // but their own names are included.
    static std::set<std::string> names(const fs::path& dir)
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
        return out;
    }
    static void set_mtime(const fs::path& p, int seconds_ago)
    {
        // Counts back from the real file clock, not from the fixed Clock, so a larger number gives
        // an older file whatever time the test has set.
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
    }

    QTemporaryDir tmp;
    fs::path root;
    fs::path vault;
};

}  // namespace

TEST_F(VaultBackupManagerTest, BackupCopiesBytesTimeModeAndWritesSideFile)
{
    // Sets a known mode, so that the later check on the copy doesn't depend on how the vault file
    // was created.
    fs::permissions(vault, fs::perms::owner_read | fs::perms::owner_write);
    // An hour-old time tells a copied time apart from the time at which the copy was made.
    set_mtime(vault, 3600);
    VaultBackupManager mgr(root);
    // The constructor creates the folder, before any backup is asked for.
    EXPECT_TRUE(fs::is_directory(root / "backups"));

    auto made = mgr.create_backup(vault, "PRO");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->filename(), "vault_PRO_20260312_170735.ksb");
    EXPECT_EQ(read_file_bytes(*made), "sealed-bytes");
    EXPECT_EQ(fs::last_write_time(*made), fs::last_write_time(vault));
    EXPECT_EQ(fs::status(*made).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);

    const std::string meta = read_file_bytes(root / "backups" / "vault_PRO_20260312_170735.ksb.meta");
    // Compared as exact text, so the order of the keys, the two-space indent and the missing final
    // newline are all fixed. The size 12 is the length of "sealed-bytes".
    EXPECT_EQ(meta, "{\n  \"backup_date\": \"2026-03-12T17:07:35\",\n  \"original_path\": \"" + vault.string() +
                        "\",\n  \"profile\": \"PRO\",\n  \"file_size\": 12,\n  \"quillforge_version\": \"V16.0.12\"\n}");

    // The case of the profile is kept; the same second replaces.
    EXPECT_EQ(mgr.create_backup(vault, "lab")->filename(), "vault_lab_20260312_170735.ksb");
    write_file_atomic(vault, "newer");
    // The clock has not moved, so this backup gets the same path as the "lab" one above. That
    // leaves four names in the folder instead of six, and the copy holds the new bytes.
    EXPECT_TRUE(mgr.auto_backup_on_save(vault, "lab"));
    EXPECT_EQ(names(root / "backups"),
              (std::set<std::string>{"vault_PRO_20260312_170735.ksb", "vault_PRO_20260312_170735.ksb.meta",
                                     "vault_lab_20260312_170735.ksb", "vault_lab_20260312_170735.ksb.meta"}));
    EXPECT_EQ(read_file_bytes(root / "backups" / "vault_lab_20260312_170735.ksb"), "newer");
}

TEST_F(VaultBackupManagerTest, RefusesMissingVaultAndUnsafeProfiles)
{
    VaultBackupManager mgr(root);
    EXPECT_FALSE(mgr.create_backup(root / "missing.ksb"));
    // A refused backup leaves neither a copy nor a side file behind.
    EXPECT_TRUE(names(root / "backups").empty());

    struct Case {
        const char* profile;
        bool ok;
    };
    // The profile becomes part of a file name. Letters, digits, "_" and "-" pass; empty text,
    // separators, dots, spaces, "*" and a non-ASCII letter are refused.
    for (const Case& c : {Case{"PRO", true}, Case{"PERSO", true}, Case{"LAB", true}, Case{"work_2-b", true},
                          Case{"", false}, Case{"../x", false}, Case{"a/b", false}, Case{"..", false},
                          Case{"PRO*", false}, Case{"é", false}, Case{"a b", false}}) {
        EXPECT_EQ(VaultBackupManager::is_valid_profile(c.profile), c.ok) << c.profile;
        // create_backup() has to agree with is_valid_profile() in each case, so a refused profile
        // gives no path.
        EXPECT_EQ(mgr.create_backup(vault, c.profile).has_value(), c.ok) << c.profile;
    }
    EXPECT_FALSE(fs::exists(root / "x_20260312_170735.ksb"));
    EXPECT_TRUE(mgr.list_backups("../x").empty());
}

TEST_F(VaultBackupManagerTest, CleanupKeepsNewestPerProfile)
{
    VaultBackupManager mgr(root, 10);
    tick(0);
    // The oldest backup of all belongs to another profile. It must outlive the clean-up below,
    // which counts to ten for each profile separately.
    ASSERT_TRUE(mgr.create_backup(vault, "PERSO"));
    std::vector<fs::path> made;
    for (int i = 1; i <= 10; ++i) {
        tick(i);
        made.push_back(*mgr.create_backup(vault, "PRO"));
        // Overrides the time taken from the vault: i = 1 becomes 999 seconds old and i = 10
        // becomes 990, so made.front() is the oldest.
        set_mtime(made.back(), 1000 - i);  // older backups have older times
    }
    EXPECT_EQ(mgr.list_backups("PRO").size(), 10u);
    tick(11);
    // This copy keeps the vault's own time, set moments ago in SetUp(), so it sorts ahead of the
    // ten. It is one over the limit, and the 999-second-old backup goes.
    auto eleventh = mgr.create_backup(vault, "PRO");
    ASSERT_TRUE(eleventh);
    auto listed = mgr.list_backups("PRO");
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_FALSE(fs::exists(made.front()));
    fs::path meta = made.front();
    meta += ".meta";
    // The side file is removed together with its backup.
    EXPECT_FALSE(fs::exists(meta));
    EXPECT_EQ(mgr.list_backups("PERSO").size(), 1u);
    EXPECT_EQ(listed.front().first, *eleventh);
}

TEST_F(VaultBackupManagerTest, EqualTimesAreOrderedByNameSoTheNewestStays)
{
    VaultBackupManager mgr(root, 2);
    std::vector<fs::path> made;
    for (int i = 0; i < 3; ++i) {
        tick(i);
        made.push_back(*mgr.create_backup(vault, "PRO"));  // every copy takes the vault's time
        EXPECT_EQ(fs::last_write_time(made.back()), fs::last_write_time(vault));
    }
    // The file times tie, so the name decides: of the endings 171000, 171001 and 171002 the first
    // is the one dropped with a limit of two.
    EXPECT_FALSE(fs::exists(made[0]));
    EXPECT_TRUE(fs::exists(made[1]));
    EXPECT_TRUE(fs::exists(made[2]));
    auto listed = mgr.list_backups();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].first, made[2]);
}

TEST_F(VaultBackupManagerTest, ListingDescriptionsAndFailures)
{
    VaultBackupManager mgr(root);
    auto with_meta = *mgr.create_backup(vault, "PRO");
    set_mtime(with_meta, 10);
    // A backup without a side file. Its record is built from the file itself: the size is the 5
    // bytes written, and the profile stays "UNKNOWN" although the name says LAB.
    const fs::path bare = root / "backups" / "vault_LAB_20260101_000000.ksb";
    write_file_atomic(bare, "12345");
    set_mtime(bare, 100);
    fs::create_directories(root / "backups" / "pro");
    write_file_atomic(root / "backups" / "pro" / "vault_pro_2026-01-01_00-00-00.ksb", "x");  // not listed
    write_file_atomic(root / "backups" / "other.ksb", "x");                                  // not listed

    auto all = mgr.list_backups();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, with_meta);
    EXPECT_EQ(all[0].second["profile"], "PRO");
    EXPECT_EQ(all[1].first, bare);
    EXPECT_EQ(all[1].second["profile"], "UNKNOWN");
    EXPECT_EQ(all[1].second["file_size"], 5);
    EXPECT_EQ(all[1].second.begin().key(), "backup_date");
    const auto listed_time = from_isoformat(all[1].second["backup_date"].get<std::string>());
    ASSERT_TRUE(listed_time);
    // The filled-in date is ISO text without an offset, like the one written to side files.
    EXPECT_FALSE(listed_time->has_zone());
    // An empty filter lists the same as no filter.
    EXPECT_EQ(mgr.list_backups("").size(), 2u);
    EXPECT_EQ(mgr.list_backups("LAB").size(), 1u);
    EXPECT_TRUE(mgr.list_backups("PERSO").empty());

    write_file_atomic(root / "backups" / "vault_LAB_20260101_000000.ksb.meta", "{not json");
    // One unreadable side file empties the unfiltered list, while the PRO list doesn't touch the
    // LAB record and still finds its backup.
    EXPECT_TRUE(mgr.list_backups().empty());
    EXPECT_EQ(mgr.list_backups("PRO").size(), 1u);
}

TEST_F(VaultBackupManagerTest, RestoreKeepsATimedSafetyCopyEachTime)
{
    VaultBackupManager mgr(root);
    auto backup = *mgr.create_backup(vault, "PRO");
    write_file_atomic(vault, "changed-1");

    // Safety copies are named after the moment of the restore, so the clock moves away from the
    // time in the backup's name.
    tick(1);
    EXPECT_TRUE(mgr.restore_backup(backup, vault));
    EXPECT_EQ(read_file_bytes(vault), "sealed-bytes");
    // The restored vault takes the backup's file time too, not the time of the restore.
    EXPECT_EQ(fs::last_write_time(vault), fs::last_write_time(backup));
    const fs::path first = root / "vault_pro.ksb.before_restore_20260312_171001";
    EXPECT_EQ(read_file_bytes(first), "changed-1");

    write_file_atomic(vault, "changed-2");
    tick(2);
    EXPECT_TRUE(mgr.restore_backup(backup, vault));
    EXPECT_EQ(read_file_bytes(first), "changed-1");
    EXPECT_EQ(read_file_bytes(root / "vault_pro.ksb.before_restore_20260312_171002"), "changed-2");

    write_file_atomic(vault, "changed-3");  // same second again: a third copy, nothing replaced
    EXPECT_TRUE(mgr.restore_backup(backup, vault));
    EXPECT_EQ(read_file_bytes(root / "vault_pro.ksb.before_restore_20260312_171002-2"), "changed-3");

    const fs::path fresh = root / "vault_lab.ksb";
    const auto before = names(root);
    EXPECT_TRUE(mgr.restore_backup(backup, fresh));
    EXPECT_EQ(names(root).size(), before.size() + 1);  // no safety copy for a new destination
    // A missing backup or a missing destination folder is reported as false, not as an exception.
    EXPECT_FALSE(mgr.restore_backup(root / "backups" / "missing.ksb", vault));
    EXPECT_FALSE(mgr.restore_backup(backup, root / "no_such_dir" / "v.ksb"));
}

TEST_F(VaultBackupManagerTest, SizeCountsUncompressedBackupsBelow)
{
    VaultBackupManager mgr(root);
    EXPECT_DOUBLE_EQ(mgr.get_backup_size_mb(), 0.0);
    write_file_atomic(root / "backups" / "vault_PRO_1.ksb", std::string(1048576, 'a'));
    fs::create_directories(root / "backups" / "pro");
    write_file_atomic(root / "backups" / "pro" / "b.ksb", std::string(524288, 'a'));
    write_file_atomic(root / "backups" / "pro" / "c.ksb.gz", std::string(524288, 'a'));
    write_file_atomic(root / "backups" / "vault_PRO_1.ksb.meta", "{}");
    // 1048576 bytes are 1 MB and 524288 are 0.5, which makes 1.5 with the subfolder included. The
    // ".gz" and ".meta" files add nothing.
    EXPECT_DOUBLE_EQ(mgr.get_backup_size_mb(), 1.5);

    auto def = get_backup_manager(root, 3);
    EXPECT_EQ(def->backup_dir, root / "backups");
    EXPECT_EQ(def->max_backups, 3);
}
