// Damaged or crafted files in the data folder: every file read at start
// (settings, history, backup index, translation tables) takes the
// unreadable-file road when it nests too deeply, large files read whole,
// an unreadable settings file is never replaced when it cannot be set aside,
// and what the program creates is private to the user. The hostile inputs
// are generated here.
#include "common/errors.h"
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/core_init.h"
#include "core/debug_manager.h"
#include "core/history.h"
#include "core/i18n.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "core/settings_manager.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;
using qf::Json;

using qf::test::read_text;
using qf::test::write_text;

unsigned mode_of(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

int set_aside_copies(const fs::path& dir, const std::string& name)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().starts_with(name + ".unreadable-")) ++n;
    }
    return n;
}

// About 100 KB of nesting, as crafted files hold it.
std::string deep_arrays()
{
    return std::string(50000, '[') + std::string(50000, ']');
}
std::string deep_members(const char* key)
{
    std::string s;
    for (int i = 0; i < 12000; ++i) s += std::string("{\"") + key + "\": ";
    s += "0" + std::string(12000, '}');
    return s;
}

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = core_settings();
        set_resource_dir_for_tests(dirs_.root());
        set_console_sink_for_tests([](const std::string&) {}, true);
    }
    void TearDown() override
    {
        set_console_sink_for_tests(nullptr);
        clear_translation_cache();
        core_settings() = saved_;
        derive_settings_mirrors();
    }
    fs::path data() const { return dirs_.data(); }

    qf::test::ScopedCoreDirs dirs_;
    Json saved_;
};

TEST_F(HostileFiles, DeepNestingTakesTheUnreadableRoadAtEveryReader)
{
    for (const std::string& text : {deep_arrays(), deep_members("language"), "{\"a\": " + deep_arrays() + "}"}) {
        SCOPED_TRACE(text.substr(0, 12));

        // settings.json: the core's map and the manager fall back to their
        // defaults; the next save sets the file aside.
        write_text(data() / "settings.json", text);
        reload_core_settings();
        EXPECT_EQ(core_settings(), core_default_settings());
        SettingsManager manager;
        EXPECT_EQ(manager.settings, SettingsManager::default_settings());
        EXPECT_EQ(read_text(data() / "settings.json"), text);
        manager.set("language", "en");
        EXPECT_EQ(set_aside_copies(data(), "settings.json"), 1);
        EXPECT_EQ(qf::json_loads(read_text(data() / "settings.json"))["language"], "en");

        // history.json: an empty list, and set aside before the first save.
        write_text(data() / "history.json", text);
        EXPECT_TRUE(load_history().empty());
        save_history({make_history_entry("Vault", "", "after", "vault")});
        EXPECT_EQ(set_aside_copies(data(), "history.json"), 1);
        EXPECT_EQ(load_history().size(), 1u);

        // The backup index: empty, set aside before the next change.
        const fs::path backups = data() / "backups" / "pro";
        create_private_dirs(backups);
        write_text(backups / BACKUP_METADATA_FILE, text);
        BackupManager store(backups);
        EXPECT_TRUE(store.list_backups().empty());
        ASSERT_TRUE(store.create_backup("sealed", "manual", "PRO").has_value());
        EXPECT_EQ(set_aside_copies(backups, BACKUP_METADATA_FILE), 1);
        EXPECT_EQ(BackupManager(backups).list_backups().size(), 1u);

        // A translation table: the built-in texts.
        create_private_dirs(dirs_.root() / "locales");
        write_text(dirs_.root() / "locales" / "en.json", text);
        clear_translation_cache();
        EXPECT_EQ(tr("nav.vault", "Coffre-fort"), "Coffre-fort");

        for (const fs::path& dir : {data(), backups}) {
            for (const auto& e : fs::directory_iterator(dir)) {
                if (e.path().filename().string().find(".unreadable-") != std::string::npos) fs::remove(e.path());
            }
        }
    }
}

TEST_F(HostileFiles, SettingsWithFiftyThousandKeysKeepEveryKeyInOrder)
{
    std::string text = "{";
    for (int i = 0; i < 50000; ++i) text += "\"extra_" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    text += "\"language\": \"en\", \"idle_lock_sec\": \"45\"}";  // known keys after the others
    write_text(data() / "settings.json", text);

    const Json core = load_settings();
    ASSERT_EQ(core.size(), 50000u + 2 + 15);
    EXPECT_EQ(core.begin().key(), "extra_0");
    EXPECT_EQ(core["idle_lock_sec"], "45");
    EXPECT_EQ(core["backup_compression"], false);  // a default filled in

    SettingsManager manager;
    const auto& members = manager.settings.get_ref<const Json::object_t&>();
    ASSERT_EQ(members.size(), 26u + 50000u);
    EXPECT_EQ(members.begin()->first, "language");
    EXPECT_EQ(members.begin()->second, "en");
    EXPECT_EQ((members.begin() + 26)->first, "extra_0");
    EXPECT_EQ((members.end() - 1)->first, "extra_49999");
    EXPECT_EQ(manager.get("idle_lock_sec"), 45);

    // The copy into the core's map keeps its place for known keys.
    Json map = core_default_settings();
    qf::json_update(map, manager.settings);
    EXPECT_EQ(map.begin().key(), "vault_auto_lock_minutes");
    EXPECT_EQ(map["idle_lock_sec"], 45);
    EXPECT_EQ(map.size(), 16u + 10u + 50000u);
}

TEST_F(HostileFiles, AnUnreadableSettingsFileThatCannotBeSetAsideIsNeverReplaced)
{
    // A data folder whose path leaves room for the writer's temporary file
    // but not for the set-aside name (longer by 16 characters), so only the
    // move aside fails.
    const fs::path folder = qf::test::folder_of_length(dirs_.root(), 4060);
    set_data_dir_for_tests(folder);
    const std::string torn = "{\"vault_master_hash\": \"pbkdf2sha256$600000$only-copy";
    write_text(folder / "settings.json", torn);
    reload_core_settings();

    EXPECT_THROW(save_settings(core_settings()), qf::OSError);
    EXPECT_EQ(read_text(folder / "settings.json"), torn);

    SettingsManager manager;
    EXPECT_THROW(manager.set("language", "en"), qf::OSError);
    EXPECT_EQ(read_text(folder / "settings.json"), torn);

    // A readable file is still replaced as usual from that folder.
    write_text(folder / "settings.json", "{}");
    EXPECT_NO_THROW(manager.set("language", "en"));
    EXPECT_EQ(qf::json_loads(read_text(folder / "settings.json"))["language"], "en");
}

TEST_F(HostileFiles, FilesAndFoldersTheProgramCreatesArePrivate)
{
    ::umask(022);
    // Created: settings, history, the backup folders, backup and index,
    // the log folder and file, the debug log.
    SettingsManager manager;
    save_settings(core_settings());
    save_history({make_history_entry("Vault", "", "d", "vault")});
    set_vault_profile("PERSO");
    const fs::path backups = get_vault_backup_dir();
    ASSERT_TRUE(BackupManager(backups).create_backup("sealed", "manual", "PERSO").has_value());
    get_logger("quillforge.core").warning("a line for the log file");
    auto& collector = get_debug_manager();
    const fs::path old_debug_log = collector.log_file();
    collector.set_log_file(dirs_.root() / "debug" / "quillforge_debug.log");
    create_private_dirs(dirs_.root() / "debug");
    collector.log("DEBUG", "a line for the debug log");
    set_vault_profile("PRO");

    EXPECT_EQ(mode_of(data() / "settings.json"), 0600u);
    EXPECT_EQ(mode_of(data() / "history.json"), 0600u);
    EXPECT_EQ(mode_of(data() / "backups"), 0700u);
    EXPECT_EQ(mode_of(backups), 0700u);
    EXPECT_EQ(mode_of(backups / BACKUP_METADATA_FILE), 0600u);
    for (const auto& e : fs::directory_iterator(backups)) EXPECT_EQ(mode_of(e.path()), 0600u) << e.path();
    EXPECT_EQ(mode_of(dirs_.home() / ".quillforge"), 0700u);
    EXPECT_EQ(mode_of(dirs_.home() / ".quillforge" / "quillforge.log"), 0600u);
    EXPECT_EQ(mode_of(dirs_.root() / "debug"), 0700u);
    EXPECT_EQ(mode_of(dirs_.root() / "debug" / "quillforge_debug.log"), 0600u);

    // Existing files with wider rights are tightened at their next write.
    for (const char* name : {"settings.json", "history.json"}) ::chmod((data() / name).c_str(), 0644);
    ::chmod((backups / BACKUP_METADATA_FILE).c_str(), 0644);
    ::chmod((dirs_.root() / "debug" / "quillforge_debug.log").c_str(), 0644);
    manager.set("language", "en");
    save_history({});
    BackupManager(backups).create_backup("again", "manual", "PERSO");
    collector.log("DEBUG", "another line");
    collector.set_log_file(old_debug_log);
    EXPECT_EQ(mode_of(data() / "settings.json"), 0600u);
    EXPECT_EQ(mode_of(data() / "history.json"), 0600u);
    EXPECT_EQ(mode_of(backups / BACKUP_METADATA_FILE), 0600u);
    EXPECT_EQ(mode_of(dirs_.root() / "debug" / "quillforge_debug.log"), 0600u);
}

TEST_F(HostileFiles, InterruptedWritesAreClearedFromTheDataAndBackupFolders)
{
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(30);
    const fs::path pro = data() / "backups" / "pro";
    const fs::path lab = data() / "backups" / "lab";
    create_private_dirs(pro);
    create_private_dirs(lab);
    const std::vector<fs::path> stale = {data() / ".vault_pro.ksb.tmpA1b2C3", data() / ".settings.json.tmpD4e5F6",
                                         data() / "backups" / ".vault_x.ksb.tmpG7h8I9",
                                         pro / ".vault_pro_2026-03-12_17-07-35.ksb.tmpJ1k2L3",
                                         lab / ".backup_metadata.json.tmpM4n5O6"};
    for (const auto& p : stale) {
        write_text(p, "interrupted");
        fs::last_write_time(p, old);
    }
    write_text(pro / ".vault_pro.ksb.tmpYoung1", "still being written");
    write_text(data() / "vault_pro.ksb", "sealed");
    fs::last_write_time(data() / "vault_pro.ksb", old);

    EXPECT_EQ(remove_interrupted_writes(), static_cast<int>(stale.size()));
    for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(pro / ".vault_pro.ksb.tmpYoung1"));
    EXPECT_EQ(read_text(data() / "vault_pro.ksb"), "sealed");
}

}  // namespace
