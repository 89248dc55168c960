/*
 * Tests how a memorable password is assembled from a personal word, a site, a system and a format
 * letter, then rated, compared with stored entries and explained. build_coherent_preview is the
 * centre: it fills the format, meets the password policy and returns the texts, colours and score
 * that the other functions produce singly. Policy settings and the system list are shared by the
 * whole process, so the fixture saves, sets and restores them around each test.
 */
#include "generators/coherent_rules.h"

#include "core/password_tools.h"
#include "core/pytext.h"
#include "core/settings_core.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>

namespace qf::generators {
namespace {

// Anchoring makes the pattern cover the whole text; otherwise a tail such as .{2} would also
// accept longer passwords.
bool matches(const std::string& text, const char* pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(QString::fromStdString(text)).hasMatch();
}

// The default policy: 12 characters, 3 classes, a symbol.
class CoherentRules : public ::testing::Test {
protected:
    // Copies are taken before anything is overwritten, because TearDown writes them back. Without
    // fixed policy values the number of filler characters in the previews would depend on earlier
    // tests.
    void SetUp() override
    {
        saved_ = core::core_settings();
        core::core_settings()["policy_min_length"] = 12;
        core::core_settings()["policy_min_types"] = 3;
        core::core_settings()["policy_require_symbol"] = 1;
        systems_ = core::SYSTEM_LIST;
    }
    void TearDown() override
    {
        core::core_settings() = saved_;
        core::SYSTEM_LIST = systems_;
    }
    qf::Json saved_;
    std::vector<std::string> systems_;
};

TEST_F(CoherentRules, PageScore)
{
    struct Case {
        const char* password;
        int expected;
    };
    // Length gives 2 points a character at 3 and 6 characters, 20 points at 8 to 10 and 40 at 16.
    // Each letter case adds 10, digits 15 and symbols 15. Distinct characters add 5 at six, 7 at
    // eight or nine and 10 at ten. Length counts characters, not bytes: the six accented letters
    // take 12 bytes in UTF-8 but earn 12 points, not 20.
    const Case cases[] = {
        {"", 0},
        {"abc", 16},                      // 2 x 3 + lower
        {"abcdef", 27},                   // 12 + lower + 6 distinct
        {"Abcdefg1!x", 80},               // 20 + 10 + 10 + 15 + 15 + 10 distinct
        {"aaaaaaaaaaaaaaaa", 50},         // 40 + lower, one distinct character
        {"Abcdefgh1234!xyz", 100},
        {"Abcdefgh1234€xyz", 85},         // € is not one of the page's symbols
        {"abcdefgh~", 52},                // ~ is: 20 + 10 + 15 + 7 distinct
        {"١٢٣٤٥٦٧٨", 42},                 // digits of another script: 20 + 15 + 7
        {"ÉéÉéÉé", 32},                   // letters of another script by their case: 12 + 10 + 10
    };
    for (const Case& c : cases) EXPECT_EQ(calculate_strength(c.password), c.expected) << c.password;
}

TEST_F(CoherentRules, ScoreBandsAndLabel)
{
    EXPECT_EQ(score_label_text(100), "[FIRE] Strength: 100/100");
    EXPECT_EQ(score_label_text(80), "[FIRE] Strength: 80/100");
    EXPECT_EQ(score_label_text(79), "⚡ Strength: 79/100");
    EXPECT_EQ(score_label_text(60), "⚡ Strength: 60/100");
    EXPECT_EQ(score_label_text(59), "Warning: Strength: 59/100");
    EXPECT_EQ(score_band(80).colour, "#10b981");
    EXPECT_EQ(score_band(60).colour, "#f59e0b");
    EXPECT_EQ(score_band(0).colour, "#ef4444");
}

TEST_F(CoherentRules, PreviewWithoutSite)
{
    // Blanks alone count as no site. The preview then holds a hint in place of a password, and
    // preview_is_ready must recognise that hint so it is not taken for a result.
    for (const char* site : {"", "   ", "\t"}) {
        const CoherentPreview p = build_coherent_preview("Marc", site, "WIN", "A");
        EXPECT_FALSE(p.has_site);
        EXPECT_TRUE(p.password.empty());
        EXPECT_EQ(p.text, "← Enter a site name to see preview");
        EXPECT_EQ(p.text_colour, "#64748b");
        EXPECT_EQ(p.score_label, " Strength: --/100");
        EXPECT_EQ(p.score_colour, "#94a3b8");
        EXPECT_FALSE(preview_is_ready(p.text));
    }
}

TEST_F(CoherentRules, PreviewPatternsPerFormat)
{
    struct Case {
        const char *personal, *site, *system, *letter, *pattern;
    };
    // [sym] is the builder's set; two characters of the policy's pool follow
    // a 10-character result.
    const Case cases[] = {
        {"", "gmail", "WIN", "A", R"(\d\d[!@#$%&*?]Gma_WIN.{2})"},
        {"", "gmail", "linux", "B", R"(Gma_LIN\d\d[!@#$%&*?].{2})"},
        {"Marc", " Proxmox ", "NAS", "C", R"(MarcPro\d\d[!@#$%&*?]NAS)"},
        {"Marc", "x", "", "A", R"(Marc\d\d[!@#$%&*?]X_SYS.{0,2})"},
        {"", "gmail", "WIN", " z ", R"(\d\d[!@#$%&*?]Gma_WIN.{2})"},  // any other letter acts as A
        {"", "gmail", "WIN", " b", R"(Gma_WIN\d\d[!@#$%&*?].{2})"},
        // One pass: a value is never filled in again.
        {"{sys3}", "gmail", "WIN", "C", R"(\{sys3\}Gma\d\d[!@#$%&*?]WIN)"},
    };
    for (const Case& c : cases) {
        const CoherentPreview p = build_coherent_preview(c.personal, c.site, c.system, c.letter);
        EXPECT_TRUE(p.has_site);
        EXPECT_TRUE(matches(p.password, c.pattern)) << c.letter << ": " << p.password;
        EXPECT_TRUE(core::policy_check(p.password)) << p.password;
        EXPECT_EQ(p.text, p.password);
        EXPECT_EQ(p.text_colour, "#e2e8f0");
        EXPECT_EQ(p.score, calculate_strength(p.password));
        EXPECT_EQ(p.score_label, score_label_text(p.score));
        EXPECT_TRUE(preview_is_ready(p.text));
    }
    // Counted in code points, not bytes: 10 from the format and 2 fillers.
    EXPECT_EQ(core::to_u32(build_coherent_preview("", "gmail", "WIN", "A").password).size(), 12u);
}

TEST_F(CoherentRules, EveryPreviewDrawsAfresh)
{
    std::set<std::string> seen;
    // Two digits and one of eight symbols give 800 variants, and at 13 characters no filler is
    // added. Repeats among 40 draws are fine; 40 equal ones would mean the draw is stuck.
    for (int i = 0; i < 40; ++i) seen.insert(build_coherent_preview("Marc", "proxmox", "NAS", "C").password);
    EXPECT_GT(seen.size(), 1u);
}

qf::Json entry(const char* service, const char* password)
{
    return qf::Json{{"service", service}, {"password", password}};
}

TEST_F(CoherentRules, SimilarityWarning)
{
    EXPECT_FALSE(similarity_warning("Ban17?_WIN", qf::Json::array()));
    EXPECT_FALSE(similarity_warning("Ban17?_WIN", qf::Json::array({entry("far", "zzzz")})));

    // The distant entry comes first but the close one is reported, so the list is searched for the
    // highest similarity.
    const auto amber = similarity_warning("Ban17?_WIN", qf::Json::array({entry("far", "zzzz"), entry("close", "Ban42!_WIN")}));
    ASSERT_TRUE(amber);
    EXPECT_EQ(amber->percent, 79);
    EXPECT_EQ(amber->text, "Warning: 79% similar to 'close' password. Consider changing Personal Word or Format.");
    EXPECT_EQ(amber->colour, "#f59e0b");

    // Letter case is ignored, which makes the twin a 100 % match; it beats the earlier 79 % entry
    // and changes the colour to red.
    const auto red = similarity_warning("Ban17?_WIN", qf::Json::array({entry("close", "Ban42!_WIN"), entry("twin", "ban17?_win")}));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->service, "twin");
    EXPECT_EQ(red->percent, 100);
    EXPECT_EQ(red->colour, "#ef4444");
}

TEST_F(CoherentRules, InfoLineTexts)
{
    // The letter is trimmed and capitalised, and an empty one means A. The euro sign takes three
    // bytes in UTF-8, so this is 13 characters in 15 bytes.
    EXPECT_EQ(generated_info_text(" b ", "Gma_WIN12!ab€"), "OK Généré (Profil B) — 13 caractères");
    EXPECT_EQ(generated_info_text("", "abc"), "OK Généré (Profil A) — 3 caractères");
    EXPECT_EQ(need_site_text(), "Warning: Renseigne un site (ex: gmail, proxmox, intranet…)");
    EXPECT_TRUE(preview_is_ready(" x "));
    EXPECT_FALSE(preview_is_ready("  "));
    EXPECT_EQ(coherent_format_legend(),
              "A : PersonalWord + 2 digits + symbol + SITE_SYS   |   B : SITE_SYS + 2 digits + symbol   |   "
              "C : PersonalWord + SITE + 2 digits + symbol + SYS");
    EXPECT_EQ(normalize_format_letter(" c\t"), "C");
    EXPECT_EQ(coherent_format_for("B"), "{site3}_{sys3}{digits}{symbol}");
    EXPECT_EQ(coherent_format_for("Q"), core::DEFAULT_FORMAT);
}

TEST_F(CoherentRules, ExplanationPanel)
{
    EXPECT_EQ(explain_text(""), "Génère un mot de passe pour voir l’explication ici.");
    // This estimate uses another scale than calculate_strength, which gives the same password 80.
    // Ten characters bring the length tip; the next example has twelve but no symbol and gets the
    // symbol tip instead.
    EXPECT_EQ(explain_text("Abcdefg1!x"),
              "🔍 Quick Analysis\n"
              "- Length: 10 characters\n"
              "- Lowercase: Yes\n"
              "- Uppercase: Yes\n"
              "- Digits: Yes\n"
              "- Symbols: Yes\n"
              "\n"
              " Estimated score: 85/100\n"
              "\n"
              "OK Tip: Aim for 12+ characters for better security.\n"
              "OK Tip: Don't reuse this password elsewhere.");
    EXPECT_EQ(explain_text("abcdefgh1234"),
              "🔍 Quick Analysis\n"
              "- Length: 12 characters\n"
              "- Lowercase: Yes\n"
              "- Uppercase: No\n"
              "- Digits: Yes\n"
              "- Symbols: No\n"
              "\n"
              " Estimated score: 60/100\n"
              "\n"
              "OK Tip: Add 1-2 symbols to increase strength.\n"
              "OK Tip: Don't reuse this password elsewhere.");
    // A blank or any character that is neither letter nor digit is a symbol here.
    EXPECT_EQ(estimated_score("abc def"), 40);
    // The euro sign counts as a symbol here, although calculate_strength gives it no symbol
    // points.
    EXPECT_EQ(estimated_score("abcdefgh€"), 50);
    EXPECT_EQ(estimated_score("Abcdefgh1234!"), 100);
    EXPECT_EQ(explain_button_text(true), "Masquer l'explication");
    EXPECT_EQ(explain_button_text(false), "Comprendre ce mot de passe");
}

TEST_F(CoherentRules, SystemsListChanges)
{
    EXPECT_EQ(systems_text(core::SYSTEM_LIST), "SYS\nWIN\nLINUX\nNAS\nROUTER\nSWITCH\nFW\nAPP");
    // Each line is trimmed and empty ones are dropped, but letter case stays as typed.
    EXPECT_EQ(parse_systems_text("  WIN \n\n nas\r\n\t\nDMZ"), (std::vector<std::string>{"WIN", "nas", "DMZ"}));
    EXPECT_TRUE(parse_systems_text("\n   \n\t").empty());

    // Replaces the shared list and returns the system to select: the current one if it is still
    // listed, even when not first, otherwise the first of the new list.
    EXPECT_EQ(apply_system_list({"DMZ", "WIN"}, "WIN"), "WIN");
    EXPECT_EQ(core::SYSTEM_LIST, (std::vector<std::string>{"DMZ", "WIN"}));
    EXPECT_EQ(apply_system_list({"LAB", "DEV"}, "WIN"), "LAB");
    EXPECT_EQ(core::SYSTEM_LIST, (std::vector<std::string>{"LAB", "DEV"}));
}

}  // namespace
}  // namespace qf::generators
