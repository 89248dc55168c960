/*
 * These tests drive the settings manager through real files in the fixture's folder and read the
 * bytes back from disk. The path is the same in most of them: put a text in settings.json,
 * construct a manager, look at its normalised map, then save or set and compare the file with the
 * map. The main contract is that loading corrects values in memory but leaves an existing file
 * alone, while a missing file is written at once. The last two tests follow the values outward, to
 * a window's callbacks and to the app_settings functions that work on the same file.
 */
#include "core/settings_manager.h"

#include "common/errors.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;
using qf::Json;

// Binary mode keeps the bytes as stored, so comparisons cover line ends and indentation too. A
// file that cannot be opened yields an empty string rather than an error, so a comparison with
// non-empty text still fails.
std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is a temporary, so it is flushed and closed when the statement ends and a manager
// built on the next line sees the whole text. The parent folder must already exist, as a failed
// open is not reported.
void write_text(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// GoogleTest builds a new fixture object for each test, so the folders and the captured console
// text never carry over from one test to the next.
class SettingsManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this, so it is valid only while the fixture lives. Lines are appended
        // to one string, which the tests search or compare as a whole.
        set_console_sink_for_tests([this](const std::string& line) { console_ += line; }, true);
    }
    // The sink is held outside the fixture. Left in place, it would write into console_ after that
    // string is destroyed.
    void TearDown() override { set_console_sink_for_tests(nullptr); }
    fs::path file() const { return settings_path(); }

    qf::test::ScopedCoreDirs dirs_;
    std::string console_;
};

// The exact bytes of a new file: key order, two-space indentation and no newline after the closing
// brace. Adding, moving or re-defaulting a setting means changing this text and the counts of 26
// keys used below.
const char* const EXPECTED_NEW_FILE = R"({
  "language": "fr",
  "user_mode": "advanced",
  "start_page": "dash",
  "start_page_user_set": false,
  "start_page_migrated_v3": true,
  "idle_lock_sec": 300,
  "vault_auto_lock_minutes": 5,
  "clipboard_clear_sec": 30,
  "clipboard_auto_clear": true,
  "parano_mode": "no",
  "stealth_mode": "no",
  "hide_activity": false,
  "theme_mode": "dark",
  "dark_mode_enabled": false,
  "accent_color": "blue",
  "debug_mode_enabled": false,
  "perf_monitor": false,
  "biometric_unlock": false,
  "vault_default_profile": "PRO",
  "confirm_sensitive_actions": true,
  "lock_on_minimize": true,
  "lock_on_focus_out": false,
  "policy_min_length": 12,
  "policy_min_types": 3,
  "policy_require_symbol": 1,
  "backup_compression": false
})";

TEST_F(SettingsManagerTest, MissingFileIsCreatedWithTheDefaultsInOrder)
{
    SettingsManager manager;
    EXPECT_EQ(manager.path, file());
    EXPECT_EQ(read_text(file()), EXPECTED_NEW_FILE);
    EXPECT_EQ(manager.settings.size(), 26u);
}

TEST_F(SettingsManagerTest, MissingFolderIsCreatedForAGivenPath)
{
    // Neither "deep" nor "er" exists beforehand, so more than one level has to be created before
    // the file can be written.
    const fs::path p = dirs_.root() / "deep" / "er" / "settings.json";
    SettingsManager manager(p);
    EXPECT_EQ(read_text(p), EXPECTED_NEW_FILE);
}

TEST_F(SettingsManagerTest, LoadNeverRewritesAnExistingFile)
{
    // Two values here need correcting: "vlt" has no migration flag beside it and so becomes
    // "dash", and " EN " is trimmed and lowercased to "en". The map shows both results while the
    // file keeps its old text until save() is called.
    const std::string text = R"({"start_page": "vlt", "language": " EN "})";
    write_text(file(), text);
    SettingsManager manager;
    EXPECT_EQ(manager.get("start_page"), "dash");
    EXPECT_EQ(manager.get("start_page_user_set"), false);
    EXPECT_EQ(manager.get("start_page_migrated_v3"), true);
    EXPECT_EQ(manager.get("language"), "en");
    EXPECT_EQ(read_text(file()), text);
    manager.save();
    EXPECT_EQ(qf::json_loads(read_text(file()))["start_page"], "dash");
}

TEST_F(SettingsManagerTest, NormalisationRules)
{
    struct Case {
        const char* stored;  // JSON object text
        const char* key;
        Json expected;
    };
    // Each row stores a single odd value, at times with a flag that changes its meaning, and names
    // the key to look at. "vlt" survives only when start_page_migrated_v3 is already true;
    // otherwise the page falls back to "dash" and start_page_user_set is reset to false. For whole
    // numbers, 45.9 is cut to 45 and "45" is parsed, but "4.5" is not a whole-number text and
    // gives the default 300, while -5 is raised to 0. Some keys, such as policy_min_length and
    // accent_color, keep a value of another type unchanged.
    const Case cases[] = {
        {R"({"start_page": "vlt", "start_page_migrated_v3": true})", "start_page", "vlt"},
        {R"({"start_page": "vlt", "start_page_user_set": true})", "start_page_user_set", false},
        {R"({"start_page": ""})", "start_page", "dash"},
        {R"({"dark_mode_enabled": true, "theme_mode": "light"})", "theme_mode", "dark"},
        {R"({"theme_mode": "light"})", "theme_mode", "light"},
        {R"({"theme_mode": null})", "theme_mode", "dark"},
        {R"({"language": " EN "})", "language", "en"},
        {R"({"language": "de"})", "language", "fr"},
        {R"({"language": null})", "language", "fr"},
        {R"({"language": 0})", "language", "fr"},
        {R"({"user_mode": ""})", "user_mode", "advanced"},
        {R"({"user_mode": 5})", "user_mode", "5"},
        {R"({"stealth_mode": true})", "stealth_mode", "yes"},
        {R"({"stealth_mode": "on"})", "stealth_mode", "yes"},
        {R"({"stealth_mode": "Y"})", "stealth_mode", "yes"},
        {R"({"stealth_mode": 1})", "stealth_mode", "yes"},
        {R"({"stealth_mode": "no"})", "stealth_mode", "no"},
        {R"({"stealth_mode": "off"})", "stealth_mode", "no"},
        {R"({"stealth_mode": 0})", "stealth_mode", "no"},
        {R"({"parano_mode": null})", "parano_mode", "no"},
        {R"({"parano_mode": ""})", "parano_mode", "no"},
        {R"({"idle_lock_sec": -5})", "idle_lock_sec", 0},
        {R"({"idle_lock_sec": "abc"})", "idle_lock_sec", 300},
        {R"({"idle_lock_sec": "45"})", "idle_lock_sec", 45},
        {R"({"idle_lock_sec": 45.9})", "idle_lock_sec", 45},
        {R"({"idle_lock_sec": "4.5"})", "idle_lock_sec", 300},
        {R"({"vault_auto_lock_minutes": null})", "vault_auto_lock_minutes", 5},
        {R"({"clipboard_clear_sec": true})", "clipboard_clear_sec", 1},
        {R"({"hide_activity": "yes"})", "hide_activity", true},
        {R"({"lock_on_minimize": "nope"})", "lock_on_minimize", false},
        {R"({"backup_compression": 3})", "backup_compression", true},
        {R"({"policy_min_length": "letters"})", "policy_min_length", "letters"},
        {R"({"accent_color": 7})", "accent_color", 7},
        {R"({"vault_default_profile": "lab"})", "vault_default_profile", "lab"},
    };
    for (const auto& c : cases) {
        // The static function is called directly, so no file is involved and a row depends on its
        // stored text alone.
        const Json n = SettingsManager::_normalize(qf::json_loads(c.stored));
        EXPECT_EQ(n[c.key], c.expected) << c.stored;
        // The rows use table keys only, so filling in the absent ones must give exactly the 26 of
        // the table.
        EXPECT_EQ(n.size(), 26u) << c.stored;
    }
}

TEST_F(SettingsManagerTest, UnknownKeysAreCarriedThroughLoadsAndSaves)
{
    write_text(file(), R"({"vault_master_hash": "pbkdf2sha256$600000$c2FsdA==$a2V5", "language": "en", "extra": {"a": [1, 2.5]}})");
    // Each round loads what the round before it saved, so a key lost, duplicated or moved by a
    // single load and save would show by the third.
    for (int i = 0; i < 3; ++i) {
        SettingsManager manager;
        manager.set("user_mode", "simple");
    }
    const Json saved = qf::json_loads(read_text(file()));
    EXPECT_EQ(saved["vault_master_hash"], "pbkdf2sha256$600000$c2FsdA==$a2V5");
    EXPECT_EQ(saved["extra"], qf::json_loads(R"({"a": [1, 2.5]})"));
    EXPECT_EQ(saved["user_mode"], "simple");
    // Table keys first, then the others in the order they entered the map.
    std::vector<std::string> tail;
    for (const auto& [k, v] : saved.items()) tail.push_back(k);
    // 26 table keys plus the two unknown ones. "language" stood between those two in the stored
    // text but belongs to the table, so the tail holds just the hash and "extra", at indexes 26
    // and 27.
    ASSERT_EQ(tail.size(), 28u);
    EXPECT_EQ(tail[26], "vault_master_hash");
    EXPECT_EQ(tail[27], "extra");
}

TEST_F(SettingsManagerTest, ListFileGivesDefaultsSilently)
{
    // This is valid JSON of the wrong shape. Unlike text that does not parse, it gives the
    // defaults with no warning, and the file stays as it was.
    write_text(file(), "[1, 2]");
    SettingsManager manager;
    EXPECT_EQ(manager.settings, SettingsManager::default_settings());
    EXPECT_EQ(read_text(file()), "[1, 2]");
    EXPECT_EQ(console_, "");
}

TEST_F(SettingsManagerTest, BrokenFileWarnsAndIsSetAsideAtTheNextSave)
{
    const std::string broken = R"({"vault_master_hash": "pbkdf2sha256$600000$abc", )";
    write_text(file(), broken);
    SettingsManager manager;
    EXPECT_EQ(manager.settings, SettingsManager::default_settings());
    EXPECT_EQ(read_text(file()), broken);  // untouched by the load
    // Only the start of the line is compared, because the parser's own wording follows it.
    EXPECT_TRUE(console_.starts_with("[WARNING] Quillforge.settings_engine: [SETTINGS_ENGINE] load fallback to defaults: "))
        << console_;
    // The parser's error must not echo the verifier into the log.
    const std::string torn = R"({"vault_master_hash": "pbkdf2sha256$600000$secretsalt)";
    // This text stops inside the string value, so the parse error falls in the middle of the hash,
    // where a parser that quotes its input would print it.
    write_text(file(), torn);
    SettingsManager again;
    EXPECT_EQ(console_.find("secretsalt"), std::string::npos) << console_;
    // The first manager is the one that met the broken text, so that text goes back before its
    // save and can be compared with the copy set aside.
    write_text(file(), broken);

    manager.set("language", "en");
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dirs_.data())) {
        // The name is matched by prefix because what follows the dash is not fixed here.
        if (e.path().filename().string().starts_with("settings.json.unreadable-")) aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_text(aside[0]), broken);
    EXPECT_EQ(qf::json_loads(read_text(file()))["language"], "en");
}

TEST_F(SettingsManagerTest, WriteFailureReachesTheCallerAndKeepsTheMap)
{
    SettingsManager manager;
    const std::string before = read_text(file());
    ::chmod(dirs_.data().c_str(), 0500);
    // Mode 0500 takes away the right to create files in the folder, but root is not bound by it,
    // so the write would succeed and the checks are skipped. They use EXPECT, which carries on
    // after a failure and so still reaches the chmod that restores 0700; an ASSERT would return
    // before it.
    const bool root = ::geteuid() == 0;
    if (!root) {
        EXPECT_THROW(manager.set("language", "en"), qf::Error);
        // The map is changed before the write, and a failed write does not roll it back: memory
        // says "en" while the file keeps its former text.
        EXPECT_EQ(manager.get("language"), "en");
        EXPECT_EQ(read_text(file()), before);
    }
    ::chmod(dirs_.data().c_str(), 0700);
}

TEST_F(SettingsManagerTest, GetSetUpdateAsDict)
{
    SettingsManager manager;
    EXPECT_EQ(manager.get("nope"), nullptr);
    EXPECT_EQ(manager.get("nope", 4), 4);
    // The third argument turns the save off, but the value is still normalised, so the text "60"
    // is read back as the number 60.
    manager.set("idle_lock_sec", "60", false);
    EXPECT_EQ(manager.get("idle_lock_sec"), 60);
    EXPECT_EQ(qf::json_loads(read_text(file()))["idle_lock_sec"], 300);  // not saved
    // One update writes the whole map, so the 60 set earlier without a save reaches the file here
    // as well.
    manager.update({{"parano_mode", true}, {"language", "EN"}});
    const Json saved = qf::json_loads(read_text(file()));
    EXPECT_EQ(saved["parano_mode"], "yes");
    EXPECT_EQ(saved["language"], "en");
    EXPECT_EQ(saved["idle_lock_sec"], 60);
    // as_dict() gives an independent copy; changing it must not reach the manager's own map.
    Json copy = manager.as_dict();
    copy["language"] = "fr";
    EXPECT_EQ(manager.get("language"), "en");

    // value(): the stored value, or the key table's default for a key the
    // map lacks; a key outside the table is refused.
    manager.settings.erase("start_page");
    EXPECT_EQ(manager.value("start_page"), "dash");
    EXPECT_EQ(manager.value("idle_lock_sec"), 60);
    EXPECT_THROW(manager.value("nope"), qf::KeyError);
}

TEST_F(SettingsManagerTest, ApplyRuntimePushesOntoTheWindow)
{
    write_text(file(), R"({"idle_lock_sec": "12", "clipboard_clear_sec": -3})");
    SettingsManager manager;
    SettingsManager* given = nullptr;
    // The starting values are ones this run should not produce, so a callback that was never
    // called is told apart from one that passed 0 or false.
    std::int64_t idle = -1, clip = -1;
    bool refreshed = true;
    SettingsRuntimeTarget window;
    window.set_settings_manager = [&](SettingsManager& m) { given = &m; };
    window.set_idle_lock_sec = [&](std::int64_t v) { idle = v; };
    window.set_clipboard_clear_sec = [&](std::int64_t v) { clip = v; };
    window.apply_runtime_preferences = [&](bool refresh) { refreshed = refresh; };
    manager.apply_runtime(window);
    EXPECT_EQ(given, &manager);
    EXPECT_EQ(idle, 12);
    EXPECT_EQ(clip, 0);
    EXPECT_FALSE(refreshed);

    // The expected message is a [DEBUG] line, so debug mode is on around the failing call. It is
    // switched off again because it is not part of the fixture.
    set_debug_mode(true);
    window.apply_runtime_preferences = [](bool) { throw qf::RuntimeError("window gone"); };
    EXPECT_NO_THROW(manager.apply_runtime(window));
    set_debug_mode(false);
    EXPECT_NE(console_.find("[DEBUG] Quillforge.settings_engine: [SETTINGS_ENGINE] runtime apply skipped: window gone"),
              std::string::npos)
        << console_;
    // Here none of the callbacks is set. Calling an empty std::function throws, and nothing may
    // escape to the caller.
    EXPECT_NO_THROW(manager.apply_runtime(SettingsRuntimeTarget{}));
}

TEST_F(SettingsManagerTest, FacadeMergesAndReadsAfresh)
{
    forget_current_language();
    EXPECT_EQ(app_settings::get_language(), "fr");  // the language never creates the file
    EXPECT_FALSE(fs::exists(file()));
    app_settings::set_language("EN");
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_EQ(app_settings::get_language(), "en");
    Json loaded = app_settings::load_settings();
    loaded["user_mode"] = "simple";
    app_settings::save_settings(loaded);
    // Just one key is passed, yet user_mode and language from the earlier saves must still be in
    // the file: saving merges into what is stored instead of replacing it.
    app_settings::save_settings({{"hide_activity", true}});
    const Json saved = qf::json_loads(read_text(file()));
    EXPECT_EQ(saved["user_mode"], "simple");
    EXPECT_EQ(saved["hide_activity"], true);
    EXPECT_EQ(saved["language"], "en");
    EXPECT_EQ(app_settings::settings_path(), file());
}

}  // namespace
