/*
 * Checks how translated texts are looked up, filled with values and tied to the current language.
 * The tests on `TrTest` write tables into a temporary `locales` folder, pick a language and
 * compare what `tr` returns. Lookups go through process-wide state, the loaded tables and the
 * remembered language, so a table written by the fixture's helper also clears the cache, and
 * teardown clears it again for the next test. Log output is captured in the fixture, which lets
 * tests count errors. The last test parses the tables of the source tree instead.
 */
#include "core/i18n.h"

#include "common/errors.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "core/settings_manager.h"
#include "core_test_support.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;

// A file that cannot be opened gives an empty string, not an error.
std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_resource_dir_for_tests(dirs_.root());
        fs::create_directories(locales());
        set_console_sink_for_tests([this](const std::string& line) { console_ += line; }, true);
    }
    void TearDown() override
    {
        // The sink captured `this`, so it must be gone before the fixture is destroyed.
        set_console_sink_for_tests(nullptr);
        clear_translation_cache();
    }
    fs::path locales() const { return dirs_.root() / "locales"; }
    void table(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the cache is cleared.
        std::ofstream(locales() / name, std::ios::binary | std::ios::trunc) << text;
        clear_translation_cache();
    }
    void language(const char* lang) { app_settings::set_language(lang); }

    qf::test::ScopedCoreDirs dirs_;
    std::string console_;
};

TEST_F(TrTest, NoTablesGiveTheDefaultsInBothLanguages)
{
    EXPECT_EQ(tr("nav.vault", "Coffre-fort"), "Coffre-fort");
    language("en");
    EXPECT_EQ(tr("nav.vault", "Coffre-fort"), "Coffre-fort");
    EXPECT_EQ(tr("Valider"), "Valider");
    EXPECT_EQ(tr(""), "");
}

TEST_F(TrTest, LanguageTableLookups)
{
    table("en.json", R"({"nav.vault": "Vault", "nav.empty": "", "nav.number": 5})");
    language("en");
    EXPECT_EQ(tr("nav.vault", "Coffre-fort"), "Vault");
    // An empty entry counts as missing when the call gives a default.
    EXPECT_EQ(tr("nav.empty", "Vide"), "Vide");
    EXPECT_EQ(tr("nav.missing", "Absent"), "Absent");
    EXPECT_EQ(tr("nav.vault", ""), "Vault");  // an empty default still counts as a default
    language("fr");
    EXPECT_EQ(tr("nav.vault", "Coffre-fort"), "Coffre-fort");
}

TEST_F(TrTest, TablesThatAreNotObjectsAreEmpty)
{
    // Valid JSON of the wrong shape and text that does not parse both act as an empty table.
    table("en.json", R"(["nav.vault", "Vault"])");
    table("en_legacy.json", "not json");
    language("en");
    EXPECT_EQ(tr("nav.vault", "Coffre-fort"), "Coffre-fort");
    EXPECT_EQ(tr("Valider"), "Valider");
}

TEST_F(TrTest, LegacyTableForTextsWithoutDefault)
{
    language("en");
    // This lookup comes before the file exists. The file is then written without `table()`, whose
    // cache clearing would hide whether an empty table is retried.
    EXPECT_EQ(tr("Valider"), "Valider");
    // The legacy table is tried again while it is still empty.
    std::ofstream(locales() / "en_legacy.json") << R"({"Valider": "Confirm", "Vide": "", "": "Nothing"})";
    EXPECT_EQ(tr("Valider"), "Confirm");
    EXPECT_EQ(tr("Vide"), "");  // a present value is used even when empty
    EXPECT_EQ(tr(""), "Nothing");
    language("fr");
    EXPECT_EQ(tr("Valider"), "Valider");
}

TEST_F(TrTest, NamedFieldsAreFilled)
{
    EXPECT_EQ(tr("history.count.plural", "{n} événements", {{"n", 3}}), "3 événements");
    // A field may be used twice, and doubled braces shrink to single ones: `{{literal}}` becomes
    // `{literal}`.
    EXPECT_EQ(tr("x", "{a} {b} {a} {{literal}}", {{"a", "x"}, {"b", 2.5}}), "x 2.5 x {literal}");
    EXPECT_EQ(tr("x", "Échec : {error}", {{"error", qf::ValueError("disque plein")}}), "Échec : disque plein");
    EXPECT_EQ(tr("x", "{flag}", {{"flag", true}}), "True");
    EXPECT_EQ(tr_fields("Coffre {name}", {{"name", "PRO"}}), "Coffre PRO");
    EXPECT_EQ(console_, "");
}

TEST_F(TrTest, TextWithoutFieldsKeepsItsBraces)
{
    EXPECT_EQ(tr("x", "{n} événements"), "{n} événements");
    // Without fields no formatting runs, so doubled braces stay doubled, unlike in the filled
    // texts above.
    EXPECT_EQ(tr("x", "{{n}}"), "{{n}}");
}

TEST_F(TrTest, UnfillableTextIsShownUnfilledWithOneErrorLogged)
{
    // Only `count` is supplied, so the cases are an unknown name, a stray brace, an unclosed field
    // and a positional field.
    const std::pair<const char*, const char*> cases[] = {
        {"{n} événements", "'n'"},
        {"{count} } x", "Single '}' encountered in format string"},
        {"{count", "expected '}' before end of string"},
        {"{} x", "Replacement index 0 out of range"},
    };
    for (const auto& [text, error] : cases) {
        console_.clear();
        // Filling is all or nothing: `{count} } x` comes back whole, not as `3 } x`.
        EXPECT_EQ(tr("k", text, {{"count", 3}}), text);
        EXPECT_EQ(std::count(console_.begin(), console_.end(), '\n'), 1) << console_;
        EXPECT_TRUE(console_.starts_with("[ERROR] Quillforge.i18n: [ERROR i18n.operation] ")) << console_;
        EXPECT_NE(console_.find(error), std::string::npos) << console_;
    }
}

TEST_F(TrTest, MissingSettingsFileGivesFrenchAndIsNeverCreated)
{
    // The table's text differs from the default, so getting `Coffre` proves that the French table
    // was used.
    table("fr.json", R"({"nav.vault": "Coffre"})");
    fs::remove(settings_path());
    // Without this, a language remembered earlier could answer and the missing file would not be
    // consulted.
    forget_current_language();
    EXPECT_EQ(tr("nav.vault", "Coffre-fort"), "Coffre");
    EXPECT_FALSE(fs::exists(settings_path()));
}

TEST_F(TrTest, LanguageIsReadOnceAndFollowsEverySave)
{
    table("en.json", R"({"nav.vault": "Vault"})");
    language("en");
    EXPECT_EQ(tr("nav.vault", "Coffre-fort"), "Vault");
    // Translated texts no longer read the file: changed or removed behind
    // the program's back, it is not read (nor created) again.
    fs::remove(settings_path());
    EXPECT_EQ(tr("nav.vault", "Coffre-fort"), "Vault");
    EXPECT_FALSE(fs::exists(settings_path()));
    // Every save of the settings refreshes it: the manager's and the core's.
    language("fr");
    EXPECT_EQ(tr("nav.vault", "Coffre-fort"), "Coffre-fort");
    qf::Json map = core_settings();
    // Capitals and the trailing space are normalised, so this reads back as `en`.
    map["language"] = "EN ";
    save_settings(map);
    EXPECT_EQ(get_language(), "en");
    // Reading the file at load does too.
    qf::test::write_text(settings_path(), R"({"language": "fr"})");
    reload_core_settings();
    EXPECT_EQ(get_language(), "fr");
}

TEST_F(TrTest, ShippedTablesAreValidObjects)
{
    const fs::path shipped = qf::testing::fixtures_dir().parent_path().parent_path() / "locales";
    for (const char* name : {"fr.json", "en.json", "en_legacy.json"}) {
        const qf::Json table = qf::json_loads(read_text(shipped / name));
        EXPECT_TRUE(table.is_object()) << name;
        for (const auto& [k, v] : table.items()) EXPECT_TRUE(v.is_string()) << name << " " << k;
    }
}

}  // namespace
