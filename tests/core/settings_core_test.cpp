/*
 * Checks how settings.json becomes the core's settings map, and how that map is read, changed and
 * written back. A load puts the stored values first and appends the missing defaults; typed
 * readers then convert values leniently, and mirror variables such as IDLE_LOCK_SEC hold converted
 * copies. set_setting updates map, mirror and file, while copy_settings_into_core changes the map
 * and mirrors and leaves the file alone. Map and mirrors are shared by the whole process, so the
 * fixture saves the map before each test and restores both afterwards.
 */
#include "core/settings_core.h"

#include "common/errors.h"
#include "core/core_init.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_keys.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;
using qf::Json;

// Binary mode, so that comparisons see the exact bytes. A file that cannot be opened reads as
// empty text.
std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the caller reloads it.
void write_text(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// The folders are a member and so exist before SetUp and until after TearDown; the files of a test
// stay inside them.
class CoreSettingsTest : public ::testing::Test {
protected:
    // A full copy, because core_settings() gives access to the live map that the tests change.
    void SetUp() override { saved_ = core_settings(); }
    void TearDown() override
    {
        core_settings() = saved_;
        // Putting the map back does not touch the mirrors; without this step the next test would
        // start with the mirror values of this one.
        derive_settings_mirrors();
    }
    // Loads `text` as settings.json into the core's map.
    void load_file(const std::string& text)
    {
        write_text(settings_path(), text);
        // Has to follow the write, since it reads the file anew.
        reload_core_settings();
    }

    qf::test::ScopedCoreDirs dirs_;
    Json saved_;
};

TEST_F(CoreSettingsTest, DefaultsAndTheirOrder)
{
    const std::vector<std::string> keys = {
        "vault_auto_lock_minutes", "vault_default_profile", "idle_lock_sec", "clipboard_clear_sec",
        "clipboard_auto_clear", "stealth_mode", "parano_mode", "dark_mode_enabled", "debug_mode_enabled",
        "confirm_sensitive_actions", "lock_on_minimize", "lock_on_focus_out", "policy_min_length",
        "policy_min_types", "policy_require_symbol", "backup_compression"};
    std::vector<std::string> got;
    for (const auto& [k, v] : core_default_settings().items()) got.push_back(k);
    // Compares sequences, so a key that is missing, extra or out of place fails.
    EXPECT_EQ(got, keys);
}

TEST_F(CoreSettingsTest, UnusableFilesGiveTheDefaultsAndAreLeftAlone)
{
    // Two of these are valid JSON but not an object, one is broken JSON and one is empty; all
    // count as unusable.
    for (const std::string text : {"[1, 2]", "{not json", "\"text\"", ""}) {
        load_file(text);
        EXPECT_EQ(core_settings(), core_default_settings()) << text;
        EXPECT_EQ(read_text(settings_path()), text);
    }
    fs::remove(settings_path());
    reload_core_settings();
    EXPECT_EQ(core_settings(), core_default_settings());
    EXPECT_FALSE(fs::exists(settings_path()));  // a load never writes
}

TEST_F(CoreSettingsTest, StoredValuesKeptAsTheyAreAndDefaultsAppended)
{
    load_file(R"({"custom": [1], "idle_lock_sec": "abc", "language": "en"})");
    const Json& m = core_settings();
    // A value of the wrong kind stays in the map as stored; the readers are what falls back.
    EXPECT_EQ(m["idle_lock_sec"], "abc");
    EXPECT_EQ(m["custom"], Json::array({1}));
    EXPECT_EQ(m.begin().key(), "custom");  // file order first, then missing defaults
    // The 16 defaults plus "custom" and "language"; "idle_lock_sec" is one of the 16 and is not
    // added twice.
    EXPECT_EQ(m.size(), 18u);
    EXPECT_EQ(setting_int("idle_lock_sec", 300), 300);
    // The mirror goes through the same conversion, so "abc" gives 300 here as well.
    EXPECT_EQ(IDLE_LOCK_SEC, 300);
}

TEST_F(CoreSettingsTest, AccessorsAreTolerant)
{
    load_file(R"({
        "i_float": 7.9, "i_neg_float": -7.9, "i_text": " 12 ", "i_text_frac": "12.0", "i_true": true,
        "i_null": null, "i_list": [1], "i_sign": "-4", "i_letters": "abc", "i_huge": "99999999999999999999",
        "b_null": null, "b_yes": " Yes ", "b_no": "no", "b_empty": "", "b_two": 2, "b_zero": 0,
        "b_fzero": 0.0, "b_list": [], "b_obj": {"a": 1}, "b_Y": "Y", "b_on": "on",
        "s_true": true, "s_num": 30, "s_null": null, "s_text": "hello", "s_float": 0.5
    })");
    // A result of 99 means the fallback was taken. Fractions are cut towards zero (-7.9 gives -7),
    // spaces around a text number are ignored, but the text "12.0" is refused, as is a number too
    // large for 64 bits.
    const std::vector<std::pair<const char*, std::int64_t>> ints = {
        {"i_float", 7}, {"i_neg_float", -7}, {"i_text", 12}, {"i_text_frac", 99}, {"i_true", 1}, {"i_null", 99},
        {"i_list", 99}, {"i_sign", -4}, {"i_letters", 99}, {"i_huge", 99}, {"missing", 99},
    };
    for (const auto& [k, want] : ints) EXPECT_EQ(setting_int(k, 99), want) << k;

    // A stored null counts as off here, while the whole-number and text readers answer null with
    // their fallback. Lists and maps are on when they hold something.
    const std::vector<std::pair<const char*, bool>> bools = {
        {"b_null", false}, {"b_yes", true}, {"b_no", false}, {"b_empty", false}, {"b_two", true},
        {"b_zero", false}, {"b_fzero", false}, {"b_list", false}, {"b_obj", true}, {"b_Y", true}, {"b_on", true},
    };
    // The fallback is the opposite of the expected answer, so a reader that wrongly falls back is
    // caught.
    for (const auto& [k, want] : bools) EXPECT_EQ(setting_bool(k, !want), want) << k;
    EXPECT_TRUE(setting_bool("missing", true));
    EXPECT_FALSE(setting_bool("missing", false));

    // Stored values that are not text are turned into text: true becomes "True" with a capital, 30
    // becomes "30".
    const std::vector<std::pair<const char*, const char*>> strs = {
        {"s_true", "True"}, {"s_num", "30"}, {"s_null", "dflt"}, {"s_text", "hello"}, {"s_float", "0.5"},
        {"missing", "dflt"},
    };
    for (const auto& [k, want] : strs) EXPECT_EQ(setting_str(k, "dflt"), want) << k;
}

// Without a fallback of its own a reader falls back on the key table's
// default, read by the reader's own rule ("no" is an off flag, 1 an on one),
// for the core's map and for a runtime values map alike; a stored value
// wins; a key outside the table is refused.
TEST_F(CoreSettingsTest, ReadersWithoutAFallbackTakeTheKeyTablesDefault)
{
    namespace key = qf::core::setting;
    load_file(R"({"idle_lock_sec": "45", "stealth_mode": "yes"})");
    // The load has just filled in the missing defaults, so they are taken out again; otherwise the
    // readers would find them in the map and not need the key table.
    for (const char* absent : {"clipboard_auto_clear", "policy_require_symbol", "parano_mode", "policy_min_length",
                               "vault_auto_lock_minutes"})
        core_settings().erase(absent);
    const Json empty = Json::object();
    const Json values = {{"idle_lock_sec", "45"}, {"stealth_mode", "yes"}};

    // For each key, the answer expected from the core's map and the one from an empty runtime map.
    struct IntCase {
        std::string_view key;
        std::int64_t core, runtime_empty;
    };
    // idle_lock_sec shows both sources: the stored "45" is read as 45 from the core's map, while
    // the empty map gives the table's 300.
    for (const IntCase& c : {IntCase{key::IDLE_LOCK_SEC, 45, 300}, IntCase{key::CLIPBOARD_CLEAR_SEC, 30, 30},
                             IntCase{key::VAULT_AUTO_LOCK_MINUTES, 5, 5}, IntCase{key::POLICY_MIN_LENGTH, 12, 12}}) {
        EXPECT_EQ(setting_int(c.key), c.core) << c.key;
        EXPECT_EQ(runtime_whole(empty, c.key), c.runtime_empty) << c.key;
    }
    struct FlagCase {
        std::string_view key;
        bool core, runtime_empty;
    };
    // stealth_mode is on in the core's map through its stored "yes" and off in the empty map
    // through the table's "no".
    for (const FlagCase& c :
         {FlagCase{key::STEALTH_MODE, true, false}, FlagCase{key::PARANO_MODE, false, false},
          FlagCase{key::CLIPBOARD_AUTO_CLEAR, true, true}, FlagCase{key::POLICY_REQUIRE_SYMBOL, true, true},
          FlagCase{key::LOCK_ON_FOCUS_OUT, false, false}}) {
        EXPECT_EQ(setting_bool(c.key), c.core) << c.key;
        EXPECT_EQ(runtime_flag(empty, c.key), c.runtime_empty) << c.key;
    }
    EXPECT_EQ(setting_str(key::STEALTH_MODE), "yes");
    EXPECT_EQ(setting_str(key::PARANO_MODE), "no");
    EXPECT_EQ(runtime_text(empty, key::THEME_MODE), "dark");
    EXPECT_EQ(runtime_text(values, key::STEALTH_MODE), "yes");
    EXPECT_EQ(runtime_whole(values, key::IDLE_LOCK_SEC), 45);
    // Gives the value as JSON in the table's own kind, here a number, without a reader's
    // conversion.
    EXPECT_EQ(runtime_value(empty, key::VAULT_AUTO_LOCK_MINUTES), 5);
    // Values that are not a map are treated like an empty one.
    EXPECT_EQ(runtime_value(Json("not a map"), key::STEALTH_MODE), "no");
    EXPECT_EQ(setting_or_default(key::PARANO_MODE), "no");
    EXPECT_EQ(setting_or_default(key::STEALTH_MODE), "yes");

    EXPECT_THROW(setting_int("no_such_key"), qf::KeyError);
    // A key constant alone is not enough: this one exists but has no default in the table.
    EXPECT_THROW(runtime_flag(empty, key::VAULT_MASTER_HASH), qf::KeyError);  // outside the table
}

TEST_F(CoreSettingsTest, SaveWritesTheWholeMapIndentedWithoutFinalNewline)
{
    Json m = Json::object();
    m["b"] = "Coffre-fort é";
    m["a"] = Json::array();
    save_settings(m);
    // "b" stays ahead of "a", so keys are written in insertion order and not sorted; é is written
    // as itself and not as an escape, and an empty list stays on one line.
    EXPECT_EQ(read_text(settings_path()), "{\n  \"b\": \"Coffre-fort é\",\n  \"a\": []\n}");
}

TEST_F(CoreSettingsTest, SaveCreatesAMissingDataFolder)
{
    // Neither "new" nor "folder" exists yet, so the save has to create both levels.
    set_data_dir_for_tests(dirs_.root() / "new" / "folder");
    save_settings(Json{{"x", 1}});
    EXPECT_TRUE(fs::exists(dirs_.root() / "new" / "folder" / "settings.json"));
}

TEST_F(CoreSettingsTest, SetSettingUpdatesMirrorAndSaves)
{
    // No settings file exists yet in the test's folder, so this starts from the defaults.
    reload_core_settings();
    set_setting("stealth_mode", "yes");
    EXPECT_EQ(STEALTH_MODE, "yes");
    set_setting("parano_mode", false);
    // The mirror holds text, so false arrives as "no".
    EXPECT_EQ(PARANO_MODE, "no");
    set_setting("clipboard_clear_sec", "15");
    EXPECT_EQ(CLIPBOARD_CLEAR_SEC, 15);
    set_setting("clipboard_clear_sec", "soon");
    // "soon" is no number, so the mirror keeps its last good value, 15, and does not go back to
    // the default of 30. Map and file still take the text, as the saved copy below shows.
    EXPECT_EQ(CLIPBOARD_CLEAR_SEC, 15);
    const Json saved = qf::json_loads(read_text(settings_path()));
    EXPECT_EQ(saved["stealth_mode"], "yes");
    EXPECT_EQ(saved["clipboard_clear_sec"], "soon");
}

TEST_F(CoreSettingsTest, UnreadableFileIsSetAsideBeforeASave)
{
    // Keeps the warning this test provokes off the console; the sink is global and is taken out
    // again after the save.
    set_console_sink_for_tests([](const std::string&) {}, true);
    write_text(settings_path(), "{\"vault_master_hash\": \"pbkdf2sha256$600000$abc");  // torn file
    reload_core_settings();
    // The load could not use the torn file, so the map now holds plain defaults. Saving them
    // straight over the file would lose the stored hash, which is why the old text has to survive
    // under another name.
    save_settings(core_settings());
    set_console_sink_for_tests(nullptr);
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dirs_.data())) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("settings.json.unreadable-")) {
            ++aside;
            EXPECT_EQ(read_text(e.path()), "{\"vault_master_hash\": \"pbkdf2sha256$600000$abc");
        }
    }
    // Exactly one copy: the loop would also count a second one.
    EXPECT_EQ(aside, 1);
    // The file itself now holds what was saved, the defaults.
    EXPECT_EQ(qf::json_loads(read_text(settings_path())), core_default_settings());
    const std::string log = read_text(dirs_.home() / ".quillforge" / "quillforge.log");
    EXPECT_NE(log.find("[WARNING] Quillforge.core"), std::string::npos) << log;
}

TEST_F(CoreSettingsTest, LoadCoreFixesFolderMapAndProfile)
{
    set_data_dir_for_tests(dirs_.root() / "fresh");
    // A profile other than the expected "PRO", so that the check below shows load_core setting it.
    set_vault_profile("LAB");
    bool words_loaded = false;
    // The loader refers to a local variable, so it is unset before the test ends.
    set_word_list_loader([&] { words_loaded = true; });
    load_core();
    set_word_list_loader(nullptr);
    EXPECT_TRUE(fs::is_directory(dirs_.root() / "fresh"));
    // load_core creates the folder but, like a reload, writes no settings file.
    EXPECT_FALSE(fs::exists(dirs_.root() / "fresh" / "settings.json"));
    EXPECT_EQ(get_vault_profile(), "PRO");
    EXPECT_EQ(core_settings(), core_default_settings());
    EXPECT_EQ(STEALTH_MODE, "no");
    EXPECT_TRUE(words_loaded);
}

}  // namespace

namespace {

TEST_F(CoreSettingsTest, RuntimeCopyReplacesValuesForcesParanoidLocksAndSetsTheMirrors)
{
    // Each case gives the values to copy in, then what is expected in the map and in the mirrors.
    // With " ON " the focus-out lock stays off as given, while "TRUE" turns it on; both texts
    // reach the mirror unchanged.
    const struct {
        Json values;
        bool auto_clear, on_minimize, on_focus_out, compression;
        std::string stealth, parano;
        std::int64_t clip, idle;
    } cases[] = {
        // Paranoid mode forces three locks on, whatever the values say.
        {Json{{"parano_mode", "yes"}, {"clipboard_auto_clear", false}, {"lock_on_minimize", false},
              {"lock_on_focus_out", false}, {"clipboard_clear_sec", 12}, {"idle_lock_sec", 60}},
         true, true, true, false, "no", "yes", 12, 60},
        {Json{{"parano_mode", " ON "}, {"lock_on_focus_out", false}}, true, true, false, false, "no", " ON ", 30, 300},
        {Json{{"parano_mode", "TRUE"}, {"lock_on_focus_out", false}}, true, true, true, false, "no", "TRUE", 30, 300},
        // Otherwise the values stand; negative delays become 0, unreadable ones the fallback.
        {Json{{"parano_mode", "no"}, {"clipboard_auto_clear", false}, {"lock_on_minimize", false},
              {"backup_compression", "yes"}, {"stealth_mode", "yes"}, {"clipboard_clear_sec", -4},
              {"idle_lock_sec", "soon"}},
         false, false, false, true, "yes", "no", 0, 300},
        // Nothing given: every fallback.
        {Json::object(), true, true, false, false, "no", "no", 30, 300},
    };
    for (const auto& c : cases) {
        // Starts every case from the same file, so nothing from the previous case carries over.
        load_file(R"({"custom": 1, "lock_on_focus_out": false})");
        const std::string file_before = read_text(settings_path());
        copy_settings_into_core(c.values);
        const Json& map = core_settings();
        const std::string what = qf::json_dumps(c.values);
        EXPECT_EQ(map["clipboard_auto_clear"], c.auto_clear) << what;
        EXPECT_EQ(map["lock_on_minimize"], c.on_minimize) << what;
        EXPECT_EQ(map["lock_on_focus_out"], c.on_focus_out) << what;
        // The map gets a real boolean even where the value was given as "yes".
        EXPECT_EQ(map["backup_compression"], c.compression) << what;
        EXPECT_EQ(STEALTH_MODE, c.stealth) << what;
        EXPECT_EQ(PARANO_MODE, c.parano) << what;
        // The given -4 ends up as 0; a missing value gives 30.
        EXPECT_EQ(CLIPBOARD_CLEAR_SEC, c.clip) << what;
        EXPECT_EQ(IDLE_LOCK_SEC, c.idle) << what;
        EXPECT_EQ(map.begin().key(), "custom");  // replaced values keep their places
        // The copy works in memory only; the file keeps its bytes.
        EXPECT_EQ(read_text(settings_path()), file_before);
    }
}

}  // namespace
