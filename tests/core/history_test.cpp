/*
 * Checks that the history file is loaded, converted from older record shapes and saved without
 * losing data. The fixture points the data and home folders at a temporary folder and captures
 * what the core logger writes, so a test can tell a reported failure from a silent one. Conversion
 * cases write one record as JSON, load it and compare the result as text. Other tests cover
 * damaged files, the layout on disk, the fields of a new record and the table of vault labels.
 */
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/history.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;
using qf::Json;

// Keeps the messages of the core logger and ignores other loggers, so that a test can count
// exactly what loading reported.
class CaptureCore : public LogOutput {
public:
    CaptureCore() : LogOutput(LogLevel::Debug) {}
    void write_record(const LogRecord& record) override
    {
        if (record.logger_name == "Quillforge.core") lines.push_back(record.message);
    }
    std::vector<std::string> lines;
};

class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = fs::path(tmp_.path().toStdString()) / "data";
        set_data_dir_for_tests(dir_);
        set_user_home_for_tests(fs::path(tmp_.path().toStdString()) / "home");
        fs::create_directories(dir_);
        log_ = std::make_shared<CaptureCore>();
        add_root_output(log_);
    }
    // The output, folders and clock are set for the whole process, so what is left in place would
    // leak into the next test.
    void TearDown() override
    {
        remove_root_output(log_);
        set_data_dir_for_tests({});
        set_user_home_for_tests({});
        Clock::reset();
    }
    void write_history(const std::string& text) { write_file_atomic(dir_ / "history.json", text); }
    std::vector<HistoryEntry> load_from(const Json& list)
    {
        write_history(qf::json_dumps_indent(list));
        return load_history();
    }

    QTemporaryDir tmp_;
    fs::path dir_;
    std::shared_ptr<CaptureCore> log_;
};

TEST_F(History, MissingFileIsCreatedEmpty)
{
    EXPECT_EQ(HISTORY_PATH(), dir_ / "history.json");
    EXPECT_TRUE(load_history().empty());
    EXPECT_EQ(read_file_bytes(dir_ / "history.json"), "[]");
}

struct ConversionCase {
    const char* name;
    const char* input;     // one record, JSON
    const char* expected;  // the record after loading, one-line JSON
};

// Adds the parameter through the interface class because History is already a gtest Test;
// TestWithParam would bring in that base a second time.
class HistoryConversion : public History, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(HistoryConversion, ConvertsOlderRecords)
{
    const ConversionCase& c = GetParam();
    const auto loaded = load_from(Json::array({qf::json_loads(c.input)}));
    ASSERT_EQ(loaded.size(), 1u);
    // Comparing text checks the order of the fields as well: existing ones keep their place and
    // added ones follow.
    EXPECT_EQ(qf::json_dumps(loaded[0]), c.expected);
}

// The code after "vault:" is trimmed and lowercased, so "Unlock " becomes "unlock", but the prefix
// itself is case-sensitive. An unknown code keeps its action and gets a general label. The label
// is put before existing details unless they already start with it, and stands in for missing
// ones. Fields already present stay, even an empty tag, but an empty label is filled. When just
// one of important and flagged exists, the other gets its truth value: 1 gives true, "" gives
// false.
INSTANTIATE_TEST_SUITE_P(
    Records, HistoryConversion,
    ::testing::Values(
        ConversionCase{"vault_code", R"({"origin": "vault:Unlock ", "details": "profile=PRO"})",
                       R"({"origin": "Vault", "details": "Coffre déverrouillé — profile=PRO", "tag": "vault", "action": "unlock", "label": "Coffre déverrouillé"})"},
        ConversionCase{"unknown_code", R"({"origin": "vault:frobnicate"})",
                       R"({"origin": "Vault", "tag": "vault", "action": "frobnicate", "label": "Vault action", "details": "Vault action"})"},
        ConversionCase{"bare_prefix", R"({"origin": "vault:", "details": "x"})",
                       R"({"origin": "Vault", "details": "x", "tag": "vault"})"},
        ConversionCase{"coffre_ajout_labelled", R"({"origin": "Coffre/Ajout", "details": "Entrée ajoutée: github", "tag": ""})",
                       R"({"origin": "Vault", "details": "Entrée ajoutée: github", "tag": "", "action": "add", "label": "Entrée ajoutée"})"},
        ConversionCase{"coffre_other", R"({"origin": "Coffre/Export", "details": "csv"})",
                       R"({"origin": "Vault", "details": "csv", "tag": "vault"})"},
        ConversionCase{"upper_prefix", R"({"origin": "VAULT:unlock"})", R"({"origin": "VAULT:unlock"})"},
        ConversionCase{"empty_label_existing_action", R"({"origin": "vault:lock", "action": "kept", "label": ""})",
                       R"({"origin": "Vault", "action": "kept", "label": "Coffre verrouillé", "tag": "vault", "details": "Coffre verrouillé"})"},
        ConversionCase{"important_only", R"({"important": 1})", R"({"important": 1, "flagged": true})"},
        ConversionCase{"flagged_only", R"({"flagged": ""})", R"({"flagged": "", "important": false})"},
        ConversionCase{"extra_fields_kept", R"({"origin": "Random", "x": [1, 2]})", R"({"origin": "Random", "x": [1, 2]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, DropsNonObjectsAndIgnoresNonArrays)
{
    const auto loaded = load_from(Json::array({1, "text", Json{{"origin", "Random"}}}));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]["origin"], "Random");

    write_history(R"({"not": "a list"})");
    EXPECT_TRUE(load_history().empty());
    // Valid JSON of the wrong shape counts as an empty history: loading neither rewrites the file
    // nor logs an error.
    EXPECT_EQ(read_file_bytes(dir_ / "history.json"), R"({"not": "a list"})");  // left on disk
    EXPECT_TRUE(log_->lines.empty());
}

TEST_F(History, UnreadableFileIsLoggedAndSetAsideBeforeSave)
{
    write_history("[{broken");
    EXPECT_TRUE(load_history().empty());
    ASSERT_EQ(log_->lines.size(), 1u);
    EXPECT_EQ(log_->lines[0].rfind("[ERROR core.operation] ", 0), 0u);

    const HistoryEntry entry = make_history_entry("Random", "**********", "len=20, role=x", "");
    // Saving must move the unreadable file aside before writing, or the user's old content would
    // be overwritten.
    save_history({entry});
    int set_aside = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
        // Matches by prefix, so whatever follows in the set-aside name does not matter.
        if (e.path().filename().string().rfind("history.json.unreadable", 0) == 0) {
            ++set_aside;
            EXPECT_EQ(read_file_bytes(e.path()), "[{broken");
        }
    }
    EXPECT_EQ(set_aside, 1);
    const auto back = load_history();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], entry);
}

TEST_F(History, SaveWritesIndentedUtf8AndNewRecordsHaveTheirShape)
{
    Clock::set_fixed(QDateTime(QDate(2026, 3, 12), QTime(17, 7, 35)));
    HistoryEntry entry = make_history_entry("Vault", "", "Coffre verrouillé — profile=PRO", "vault");
    std::vector<std::string> keys;
    for (auto it = entry.begin(); it != entry.end(); ++it) keys.push_back(it.key());
    // The order counts here, since it is the order in which the fields are written to the file.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "time", "ts", "origin", "pwd", "details", "tag", "flagged",
                                              "important"}));
    EXPECT_EQ(entry["id"].get<std::string>().size(), 36u);
    // In a UUID's text form, index 14 follows two groups and two hyphens (8 + 1 + 4 + 1) and holds
    // the version, 4 for a random one.
    EXPECT_EQ(entry["id"].get<std::string>()[14], '4');
    EXPECT_EQ(entry["time"], "17:07:35");
    EXPECT_EQ(entry["ts"], "2026-03-12T17:07:35");
    EXPECT_NE(make_history_entry("a", "", "", "")["id"], entry["id"]);

    fs::remove_all(dir_);  // the folder is created again
    save_history({entry});
    const std::string text = read_file_bytes(dir_ / "history.json");
    EXPECT_EQ(text, qf::json_dumps_indent(Json::array({entry})));
    // Accented letters are stored as UTF-8 and not as escapes.
    EXPECT_NE(text.find("Coffre verrouillé"), std::string::npos);
    EXPECT_NE(text.back(), '\n');

    // Failures are silent: a folder in place of the file.
    fs::remove(dir_ / "history.json");
    // The child folder matters: a folder that is not empty cannot be replaced by a rename, so the
    // save is sure to fail.
    fs::create_directories(dir_ / "history.json" / "x");
    EXPECT_NO_THROW(save_history({entry}));
}

TEST(HistoryLabels, TableOrderAndLookups)
{
    ASSERT_EQ(VAULT_ACTION_LABELS.size(), 20u);
    EXPECT_EQ(VAULT_ACTION_LABELS.front().first, "lock");
    EXPECT_EQ(VAULT_ACTION_LABELS.back().first, "show_password");
    EXPECT_EQ(vault_action_label("import_fuse"), "Import + fusion du coffre");
    EXPECT_EQ(vault_action_label("panic"), "Mode PANIC activé");
    // A code missing from the table gives an empty text; the conversion above shows "Vault action"
    // for such a code.
    EXPECT_EQ(vault_action_label("nope"), "");
}

}  // namespace
