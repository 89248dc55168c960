// The translation tables ship beside the built program, one file per table
// in its `locales` folder, and English mode reads them: the sidebar shows
// "Vault", "Settings" and "About".
//
// Both tables hold every key the sources look up, the keys built from a
// prefix and a code included, so neither language falls back to the other
// one's defaults or shows a raw code: the analysis page reads "Niveau: Très
// faible" and "minuscules" in French, "Level: Very weak" and "lowercase" in
// English, and the history counts "1 event" beside "2 events".
#include "app_test_support.h"

#include "analysis/history_timeline.h"
#include "analysis/password_analysis.h"
#include "common/json_text.h"
#include "core/i18n.h"
#include "core/password_score.h"
#include "core/paths_for_tests.h"
#include "core/settings_manager.h"
#include "pages/page_about.h"
#include "pages/page_analyse.h"
#include "support/fixtures.h"
#include "widgets/dashboard_audit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>
#include <sstream>

namespace qf::test {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The repository: the fixtures' folder is its tests/fixtures.
fs::path repo_root()
{
    return qf::testing::fixtures_dir().parent_path().parent_path();
}

qf::Json shipped_table(const char* name)
{
    return qf::json_loads(read_text(repo_root() / "locales" / name));
}

// A dotted key: parts of lower-case letters, digits and "_", joined by ".";
// the first starts with a letter or "_".
bool is_key(std::string_view text)
{
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    std::size_t parts = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (i == 0 || i + 1 == text.size() || text[i - 1] == '.') return false;
            ++parts;
        } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return parts > 1;
}

// A default text rather than a file, host or unit name: it holds a capital,
// a blank or a non-ASCII character.
bool is_user_text(std::string_view text)
{
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || c == ' ' || static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

struct Literal {
    std::size_t begin;  // the opening quote
    std::size_t end;    // past the closing quote
    std::string text;   // as written, escapes left as they stand
};

// The file's text without its comments, and its string literals.
std::pair<std::string, std::vector<Literal>> lex(const std::string& in)
{
    std::string out;
    std::vector<Literal> literals;
    for (std::size_t i = 0; i < in.size();) {
        if (in.compare(i, 2, "//") == 0) {
            i = std::min(in.find('\n', i), in.size());
        } else if (in.compare(i, 2, "/*") == 0) {
            const std::size_t close = in.find("*/", i + 2);
            i = close == std::string::npos ? in.size() : close + 2;
        } else if (in[i] == '"' || in[i] == '\'') {
            const char quote = in[i];
            std::size_t j = i + 1;
            while (j < in.size() && in[j] != quote) j += in[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, in.size());
            if (quote == '"') literals.push_back({out.size(), out.size() + (j - i), in.substr(i + 1, j - i - 2)});
            out.append(in, i, j - i);
            i = j;
        } else {
            out += in[i++];
        }
    }
    return {out, literals};
}

std::size_t skip_blanks_back(const std::string& text, std::size_t pos)
{
    while (pos > 0 && std::isspace(static_cast<unsigned char>(text[pos - 1]))) --pos;
    return pos;
}

std::string word_before(const std::string& text, std::size_t pos)
{
    std::size_t start = pos;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_')) --start;
    return text.substr(start, pos - start);
}

// The keys a source file looks up: a literal key given first to a lookup
// helper, a literal key followed by its default text (the key tables that
// pages pass on to a helper; not a log line's unit and its message), and a
// literal key stored in a variable named after a key.
void collect_keys(const std::string& source, std::set<std::string>& keys)
{
    static const std::set<std::string> helpers = {"tr", "trq", "tr_lang", "tr_q"};
    static const std::set<std::string> not_lookups = {"get_logger", "best_effort", "guarded", "run_action"};
    const auto [text, literals] = lex(source);
    for (std::size_t n = 0; n < literals.size(); ++n) {
        const Literal& lit = literals[n];
        if (!is_key(lit.text)) continue;
        const std::size_t before = skip_blanks_back(text, lit.begin);
        if (before > 0 && text[before - 1] == '(') {
            const std::string callee = word_before(text, skip_blanks_back(text, before - 1));
            if (helpers.count(callee)) {
                keys.insert(lit.text);
                continue;
            }
            // The unit or tag of a log line, a logger or a guarded step.
            if (callee.starts_with("log") || not_lookups.count(callee)) continue;
        }
        if (before > 1 && text[before - 1] == '=' && text[before - 2] != '=' &&
            word_before(text, skip_blanks_back(text, before - 1)).ends_with("key")) {
            keys.insert(lit.text);
            continue;
        }
        std::size_t after = lit.end;
        while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
        if (after < text.size() && text[after] == ',' && n + 1 < literals.size()) {
            const Literal& next = literals[n + 1];
            const std::string between = text.substr(after + 1, next.begin - after - 1);
            const bool adjacent = between.find_first_not_of(" \t\r\nu8") == std::string::npos;
            if (adjacent && is_user_text(next.text)) keys.insert(lit.text);
        }
    }
}

std::set<std::string> keys_in_sources()
{
    std::set<std::string> keys;
    for (const auto& item : fs::recursive_directory_iterator(repo_root() / "src")) {
        const auto ext = item.path().extension();
        if (item.is_regular_file() && (ext == ".cpp" || ext == ".h")) collect_keys(read_text(item.path()), keys);
    }
    return keys;
}

// Keys built from a prefix and a code: the strength levels and the
// analysis page's character types, taken from the code's own lists.
std::set<std::string> keys_built_from_codes()
{
    std::set<std::string> keys;
    for (int score = 0; score <= 100; ++score) keys.insert("strength." + std::string(core::level_for_score(score)));
    for (const std::string& type : analysis::detected_types("aA1!")) keys.insert("analysis.type." + type);
    return keys;
}

// "{name}" fields and "%1" arguments of a text.
std::multiset<std::string> placeholders(const std::string& text)
{
    std::multiset<std::string> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            out.insert(text.substr(i, 2));
        } else if (text[i] == '{') {
            const std::size_t close = text.find('}', i);
            if (close == std::string::npos) break;
            const std::string name = text.substr(i + 1, close - i - 1);
            if (!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string::npos) {
                out.insert(text.substr(i, close - i + 1));
            }
        }
    }
    return out;
}

TEST(ShippedLocaleKeys, TheWalkFindsEveryFormOfLookup)
{
    const std::set<std::string> keys = keys_in_sources();
    for (const char* key : {
             "analysis.title",             // tr("key", "default")
             "common.section.parameters",  // a default that is itself looked up
             "vault.error.save_failed",    // tr_lang("key", "French", "English")
             "nav.vault",                  // the sidebar's table of keys and defaults
             "settings.general_hint",      // a helper given a key and its default
             "batch.warn.count_int",       // a key kept in a variable
             "history.count.single",       // a file's own lookup helper
         }) {
        EXPECT_TRUE(keys.count(key)) << key;
    }
    for (const char* not_a_key : {"quillforge.core", "vault.ksb", "settings.json", "gog.com", "pages.page_vault"}) {
        EXPECT_FALSE(keys.count(not_a_key)) << not_a_key;
    }
    EXPECT_EQ(keys_built_from_codes(),
              (std::set<std::string>{"strength.very_weak", "strength.weak", "strength.medium", "strength.strong",
                                     "strength.very_strong", "analysis.type.lowercase", "analysis.type.uppercase",
                                     "analysis.type.digits", "analysis.type.symbols"}));
}

TEST(ShippedLocaleKeys, BothTablesHoldEveryKeyTheSourcesLookUp)
{
    std::set<std::string> keys = keys_in_sources();
    keys.merge(keys_built_from_codes());
    ASSERT_GT(keys.size(), 500u);
    const qf::Json fr = shipped_table("fr.json");
    const qf::Json en = shipped_table("en.json");
    for (const auto& [name, table] : {std::pair{"fr.json", &fr}, std::pair{"en.json", &en}}) {
        std::vector<std::string> missing;
        for (const std::string& key : keys) {
            const auto it = table->find(key);
            if (it == table->end() || !it->is_string() || it->get<std::string>().empty()) missing.push_back(key);
        }
        std::string list;
        for (const auto& key : missing) list += "\n  " + key;
        EXPECT_TRUE(missing.empty()) << name << " lacks " << missing.size() << " of the " << keys.size()
                                     << " keys the sources look up:" << list;
    }
}

TEST(ShippedLocaleKeys, BothLanguagesFillTheSameFields)
{
    const qf::Json fr = shipped_table("fr.json");
    const qf::Json en = shipped_table("en.json");
    for (const auto& [key, text] : fr.items()) {
        if (!text.is_string() || !en.contains(key) || !en[key].is_string()) continue;
        EXPECT_EQ(placeholders(text.get<std::string>()), placeholders(en[key].get<std::string>())) << key;
    }
}

class ShippedLocalesTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        old_resources_ = core::resource_dir();
        // The folder of the built programs (this test program lies there too).
        core::set_resource_dir_for_tests(core::get_app_dir());
    }
    void TearDown() override
    {
        AppTest::TearDown();
        core::set_resource_dir_for_tests(old_resources_);
        core::clear_translation_cache();
    }
    std::filesystem::path old_resources_;
};

TEST_F(ShippedLocalesTest, BuildFolderHoldsEachTableInItsLocalesFolder)
{
    const auto locales = core::get_app_dir() / "locales";
    ASSERT_TRUE(std::filesystem::is_directory(locales)) << locales;
    for (const char* name : {"en.json", "fr.json", "en_legacy.json"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(locales / name)) << name;
    }
}

TEST_F(ShippedLocalesTest, EnglishModeShowsTheEnglishSidebarAndLegacyTexts)
{
    write_marker();
    write_settings(qf::Json{{"language", "en"}});
    auto& w = make_window();
    EXPECT_EQ(w.nav_buttons.at("vlt")->text(), "Vault");
    EXPECT_EQ(w.nav_buttons.at("prm")->text(), "Settings");
    EXPECT_EQ(w.nav_buttons.at("abt")->text(), "About");
    EXPECT_EQ(core::tr("Annuler"), "Cancel");  // from en_legacy.json

    write_settings(qf::Json{{"language", "fr"}});
    EXPECT_EQ(core::tr("nav.vault", "Coffre-fort"), "Coffre-fort");
}

TEST_F(ShippedLocalesTest, AnalysisPageSpeaksTheChosenLanguageWithoutRawCodes)
{
    struct Case {
        const char* language;
        QString summary_end;
        QString types;
        QString compliance;
        QString advice_start;
    };
    const Case cases[] = {
        {"fr", "Niveau: Très faible", "Types détectés : minuscules", "⚠️ Non conforme à la politique recommandée",
         "• Augmente la longueur (≥ 12 caractères)\n"},
        {"en", "Level: Very weak", "Types detected : lowercase", "⚠️ Does not meet the recommended policy",
         "• Make it longer (≥ 12 characters)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        core::app_settings::set_language(c.language);
        pages::PageAnalyse page(nullptr, nullptr);
        page.password_entry->setText("abc");
        QTest::keyClick(page.password_entry, Qt::Key_Return);
        EXPECT_TRUE(page.summary_label->text().endsWith(c.summary_end)) << page.summary_label->text().toStdString();
        EXPECT_EQ(page.types_label->text(), c.types);
        EXPECT_EQ(page.compliance_label->text(), c.compliance);
        EXPECT_TRUE(page.advice_box->toPlainText().startsWith(c.advice_start))
            << page.advice_box->toPlainText().toStdString();
    }
    // A compliant password: the legacy table carries the text looked up by itself.
    core::app_settings::set_language("en");
    pages::PageAnalyse page(nullptr, nullptr);
    page.password_entry->setText("Tr0ub4dor&3xyzQ");
    page.btn_analyse->click();
    EXPECT_EQ(page.compliance_label->text(), "OK Meets the recommended policy");
    EXPECT_EQ(page.types_label->text(), "Types detected : lowercase, uppercase, digits, symbols");
}

TEST_F(ShippedLocalesTest, HistoryCountsUseOneLanguageInSingularAndPlural)
{
    core::app_settings::set_language("en");
    EXPECT_EQ(analysis::event_count_text(1), "1 event");
    EXPECT_EQ(analysis::event_count_text(2), "2 events");
    core::app_settings::set_language("fr");
    EXPECT_EQ(analysis::event_count_text(1), "1 événement");
    EXPECT_EQ(analysis::event_count_text(2), "2 événements");
}

TEST_F(ShippedLocalesTest, TranslatedTextsKeepTheirNumbers)
{
    const qf::Json doc = {{"entries", qf::Json::array({{{"service", "a"}, {"password", "abc"}}})}};
    for (const auto& [language, advice] :
         {std::pair{"fr", "Corriger 1 mots de passe faibles"}, std::pair{"en", "Fix 1 weak passwords"}}) {
        SCOPED_TRACE(language);
        core::app_settings::set_language(language);
        const auto report = widgets::audit_report(&doc);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->sections.back().rows.at(0).value, advice);
        QWidget area;
        pages::PageAbout about(&area, nullptr);
        EXPECT_EQ(about.version_info_label->text().toStdString(), "Quillforge " + std::string(core::APP_VERSION));
    }
}

}  // namespace
}  // namespace qf::test
