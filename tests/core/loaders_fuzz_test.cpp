// Fuzzing the loaders of the files read at start: mutated settings, history
// and backup-index files load without crashing and without any failure
// other than the program's error kinds, and what they give is well formed
// and survives the next save.
#include "common/errors.h"
#include "common/fuzz_support.h"
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/history.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_manager.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;
using qf::Json;

// Feeds mutated files to the loaders inside folders of the test's own. Loading replaces the
// process-wide settings, so they are saved before each test and put back after it, and log lines
// go to a sink that drops them.
class LoadersFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = core_settings();
        set_console_sink_for_tests([](const std::string&) {}, true);
    }
    void TearDown() override
    {
        set_console_sink_for_tests(nullptr);
        core_settings() = saved_;
        // The mirrors are worked out from the settings, so this has to follow the assignment
        // above; otherwise they would still reflect the last mutated file.
        derive_settings_mirrors();
    }
    fs::path data() const { return dirs_.data(); }
    // Removes the copies that the loaders set aside, so the folder stays small.
    static void drop_set_aside(const fs::path& dir)
    {
        for (const auto& e : fs::directory_iterator(dir)) {
            // Only the folder itself is searched, not its subfolders. A copy left behind by one
            // pass still matches on the next.
            if (e.path().filename().string().find(".unreadable-") != std::string::npos) fs::remove(e.path());
        }
    }

    // Constructed before SetUp() and destroyed after TearDown(), so the folders exist for the
    // whole life of a test.
    qf::test::ScopedCoreDirs dirs_;
    Json saved_;
};

// Whatever the file holds, loading must give an object with every default key, and saving must
// write a file that parses back to the same settings.
TEST_F(LoadersFuzz, SettingsFiles)
{
    Json seed = SettingsManager::default_settings();
    seed["vault_master_hash"] = "pbkdf2sha256$600000$c2FsdA==$a2V5";
    seed["auto_lock_minutes"] = 15;
    // A key outside the defaults with mixed nested values, so mutations also reach data the
    // program has no type for.
    seed["custom"] = Json{{"nested", Json::array({1, "two", 3.5, nullptr})}};
    const std::string seed_text = qf::json_dumps_indent(seed);
    qf_test::Mutator mutator(qf_test::fuzz_seed());
    qf_test::FuzzTally tally{"settings"};
    const std::uint64_t runs = qf_test::fuzz_runs(300);
    for (std::uint64_t i = 0; i < runs; ++i) {
        // Each input is mutated from the same seed text, not from the previous input, so damage
        // does not pile up over the runs.
        const std::string input = mutator.mutate_text_or_structure(seed_text);
        ++tally.runs;
        write_file_atomic(settings_path(), input);
        try {
            reload_core_settings();
            ASSERT_TRUE(core_settings().is_object());
            for (const auto& [key, value] : core_default_settings().items()) {
                // The typed reads below discard their results: a value of the wrong type may give
                // the fallback, but must not throw.
                ASSERT_TRUE(core_settings().contains(key)) << key;
                (void)setting_int(key, 0);
                (void)setting_str(key, "");
                (void)setting_bool(key, false);
            }
            SettingsManager manager;
            const auto& members = manager.settings.get_ref<const Json::object_t&>();
            // Checked first because the loop below indexes 26 members and would run past the end
            // of a shorter object.
            ASSERT_GE(members.size(), 26u);
            auto expected = SettingsManager::default_settings().begin();
            // Member order matters as well: the default keys come first, in their own order, and
            // additional keys may only follow them.
            for (std::size_t k = 0; k < 26; ++k, ++expected) ASSERT_EQ((members.begin() + static_cast<std::ptrdiff_t>(k))->first, expected.key());
            // Parsing the input separately only sorts the run into the tally; readable or not, the
            // checks above are the same.
            bool readable = true;
            try {
                (void)qf::json_loads(input);
            } catch (const qf::JSONDecodeError&) {
                readable = false;
            }
            readable ? ++tally.accepted : ++tally.refused;
            manager.save();
            EXPECT_EQ(qf::json_loads(read_file_bytes(settings_path())), manager.settings);
        } catch (const qf::Error& e) {
            // Any error kind of the program fails the test here with the run number and the start
            // of the input. Other exceptions reach the test framework, which fails the test too.
            FAIL() << "input " << i << ": " << e.kind() << ": " << e.message() << "\n" << input.substr(0, 400);
        }
        drop_set_aside(data());
    }
    tally.print();
}

TEST_F(LoadersFuzz, HistoryFiles)
{
    // Three records of different shape: one with many fields, others with fields left out,
    // accented text, a number where a flag is expected and a nested extra value.
    const std::string seed_text = qf::json_dumps_indent(qf::json_loads(R"J([
        {"id": "1b4e28ba-2fa1-11d2-883f-0016d3cca427", "time": "10:00:00", "ts": "2026-03-12T10:00:00",
         "origin": "vault: Unlock ", "pwd": "", "details": "profile=PRO", "tag": "vault", "important": 1},
        {"origin": "Coffre/Ajout", "details": "Entrée ajoutée — x", "flagged": true},
        {"origin": "clipboard:Vault", "pwd": "*** (clipboard)", "details": "Copié", "tag": "clipboard", "extra": [1, {"a": null}]}
    ])J"));
    // The offset gives this test another random sequence than the settings test, while a fixed
    // seed still repeats it.
    qf_test::Mutator mutator(qf_test::fuzz_seed() + 1);
    qf_test::FuzzTally tally{"history"};
    const std::uint64_t runs = qf_test::fuzz_runs(300);
    for (std::uint64_t i = 0; i < runs; ++i) {
        const std::string input = mutator.mutate_text_or_structure(seed_text);
        ++tally.runs;
        write_file_atomic(history_path(), input);
        const std::vector<HistoryEntry> loaded = load_history();
        for (const auto& record : loaded) ASSERT_TRUE(record.is_object());
        // An empty result counts as refused, even when the mutated text was itself a valid empty
        // list.
        loaded.empty() ? ++tally.refused : ++tally.accepted;
        save_history(loaded);
        // Loading may repair or drop records, but its result must be stable: saved and loaded
        // again, it comes back equal.
        EXPECT_EQ(load_history(), loaded) << "input " << i << ": " << input.substr(0, 400);
        drop_set_aside(data());
    }
    tally.print();
}

TEST_F(LoadersFuzz, BackupIndexFiles)
{
    const fs::path dir = data() / "backups" / "pro";
    const std::vector<std::string> names = {"vault_pro_2026-03-10_09-00-00.ksb", "vault_pro_2026-03-11_09-00-00.ksb.gz",
                                            "vault_pro_2026-03-12_09-00-00.ksb"};
    Json index = Json::object();
    index["backups"] = Json::object();
    for (std::size_t k = 0; k < names.size(); ++k) {
        Json r = Json::object();
        // k runs from 0 to 2, giving the days 10 to 12 of the file names; k == 1 is the .gz file,
        // hence marked compressed.
        r["timestamp"] = "2026-03-1" + std::to_string(k) + "_09-00-00";
        r["datetime_iso"] = "2026-03-1" + std::to_string(k) + "T09:00:00.123456";
        r["reason"] = k == 1 ? "manual" : "auto_save";
        r["profile"] = "PRO";
        r["entry_count"] = 3;
        r["file_size"] = 6;
        r["original_size"] = 6;
        r["compressed"] = k == 1;
        r["compression_ratio"] = 100.0;
        index["backups"][names[k]] = r;
    }
    // A member beside "backups", so that the index also carries something that is not a backup
    // record.
    index["other"] = "kept";
    const std::string seed_text = qf::json_dumps_indent(index);
    qf_test::Mutator mutator(qf_test::fuzz_seed() + 2);
    qf_test::FuzzTally tally{"backup_index"};
    const std::uint64_t runs = qf_test::fuzz_runs(300);
    for (std::uint64_t i = 0; i < runs; ++i) {
        // The folder is rebuilt for each run because the create_backup() call at the end adds a
        // file and may remove others, which would change the next run's starting point.
        fs::remove_all(dir);
        create_private_dirs(dir);
        for (const auto& name : names) {
            // The content of the .gz file is really compressed, so restoring it takes the
            // decompression path.
            write_file_atomic(dir / name, name.ends_with(".gz") ? gzip_compress("sealed") : std::string("sealed"));
        }
        const std::string input = mutator.mutate_text_or_structure(seed_text);
        ++tally.runs;
        write_file_atomic(dir / BACKUP_METADATA_FILE, input);
        BackupManager store(dir);
        try {
            const auto listed = store.list_backups();
            const Json stats = store.get_statistics();
            // Sizes in a mutated record may be negative or of another type; the total must still
            // be an integer of at least 0.
            ASSERT_GE(stats["total_size"].get<std::int64_t>(), 0);
            // Names come from the mutated index, so one may have no file behind it. The result is
            // ignored; only the kind of failure counts.
            for (const auto& [name, record] : listed) (void)store.restore_backup(name);
            (void)store.list_backups("size");
            (void)store.list_backups("entries");
            ++tally.accepted;
        } catch (const qf::Error&) {
            ++tally.refused;  // an index without a "backups" object
        } catch (const std::exception& e) {
            // Anything outside the program's own error kinds, such as a type error from the JSON
            // library, fails the test.
            FAIL() << "input " << i << ": " << e.what() << "\n" << input.substr(0, 400);
        }
        // A new backup reads the index again, thins out the folder and never
        // throws.
        (void)BackupManager(dir).create_backup("sealed", "auto_save", "PRO", 3, false);
    }
    tally.print();
}

}  // namespace
