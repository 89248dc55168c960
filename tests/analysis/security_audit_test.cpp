/*
 * Pins the wording and the numbers of the French vault audit text, the audit of a single entry,
 * and the notices shown when an audit cannot run. The vault tests build a small document, pass it
 * to build_vault_audit and compare either the whole text or the part cut out by theme_block, so a
 * changed space or accent fails too. Where the age of a password matters, a FixedClock is set
 * before the audit is built. The scoring bands and character classes are checked directly, through
 * the functions that supply them.
 */
#include "analysis/security_audit.h"

#include "analysis/analysis_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qf::analysis;
using qf::Json;
using qf::testing::FixedClock;

namespace {

// Ends each line with a newline, the last one included, so an expected block has to end with one
// as well.
std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The report lines from the first theme heading up to the general
// recommendations (excluded).
std::vector<std::string> theme_block(const VaultAudit& a)
{
    // The flag is set before the line is stored, so the first heading is part of the result. The
    // loop stops before the general heading is stored, and the blank line in front of it stays as
    // the last element. Without the first heading the result is empty.
    std::vector<std::string> out;
    bool in = false;
    for (const auto& l : a.lines) {
        if (l == "1) Longueur & complexité") in = true;
        if (l == "Recommandations générales :") break;
        if (in) out.push_back(l);
    }
    return out;
}

// Ends without a newline, unlike the blocks made by joined(), because text() puts none after its
// last line.
const char* const GENERAL_TAIL =
    "Recommandations générales :\n"
    "- Allonger les mots de passe très courts (< 8) et courts (8–11).\n"
    "- Utiliser au moins 3 types de caractères (minuscule, majuscule, chiffre, symbole).\n"
    "- Éviter de réutiliser le même mot de passe sur plusieurs comptes.\n"
    "- Renouveler les mots de passe anciens (> 90 jours, en priorité > 365 jours).\n"
    "- Remplir les notes pour documenter les comptes sensibles (procédure, contexte).\n"
    "\n"
    "Astuce : utilise le générateur intégré du coffre (Standard / Fort / Ultra / Passphrase)\n"
    "pour corriger progressivement les entrées les plus faibles.";

}  // namespace

TEST(SecurityAudit, EmptyVaultReportTextIsExact)
{
    FixedClock clock("2025-06-15T12:00:00");
    // An empty vault still prints all four themes with zeros, but neither the priority list nor
    // the example sections, which appear only when they have something to show.
    const VaultAudit a = build_vault_audit(Json{{"version", 1}, {"entries", Json::array()}}, "PRO");
    const std::string expected = std::string(
                                     "Profil audité : PRO\n"
                                     "Total entries : 0\n"
                                     "\n"
                                     "Score global : 0/100 (Poor)\n"
                                     "Security level is low, please fix issues promptly.\n"
                                     "\n"
                                     "1) Longueur & complexité\n"
                                     "   • Mots de passe très courts (< 8)             : 0\n"
                                     "   • Mots de passe courts (8–11)                 : 0\n"
                                     "   • Faible complexité (≤ 2 types de caractères) : 0\n"
                                     "\n"
                                     "2) Réutilisation\n"
                                     "   • Mots de passe réutilisés (valeur identique) : 0\n"
                                     "   • Usernames utilisés sur plusieurs services   : 0\n"
                                     "\n"
                                     "3) Ancienneté\n"
                                     "   • Mots de passe > 365 jours                   : 0\n"
                                     "   • Mots de passe > 90 jours                    : 0\n"
                                     "\n"
                                     "4) Complétude\n"
                                     "   • Entrées sans mot de passe                   : 0\n"
                                     "   • Entrées sans note                           : 0\n"
                                     "\n") +
                                 GENERAL_TAIL;
    EXPECT_EQ(a.text(), expected);
    EXPECT_EQ(a.score, 0);
    EXPECT_TRUE(a.recommendations.empty());
    // Compares with a default-made value, so a counter added later is covered as long as the
    // comparison includes it.
    EXPECT_EQ(a.counts, AuditCounts{});
}

TEST(SecurityAudit, CountsExamplesAndUsernamesAreExact)
{
    FixedClock clock("2025-06-15T12:00:00");
    // Longer than the 12 stars a masked value may have, so the example line shows that the mask
    // does not give away the length of a long password.
    const std::string reused20(20, 'a');
    // Each entry sits on a limit or tests one rule of comparison. The lengths 7, 8, 11 and 12
    // surround the two length limits, user names differ in case and outer spaces, and notes are
    // missing, empty or blank. Dates come with a zone, with a space in the middle, or as an
    // unreadable word.
    const Json doc = {{"entries",
                       Json::array({
                           {{"service", "Mail"}, {"username", "Ann"}, {"password", "Abc!567"}, {"note", "n"},
                            {"updated", "2025-06-15T10:00:00"}},
                           {{"service", "mail"}, {"username", " ann "}, {"password", "Abcd!678"}, {"note", ""},
                            {"updated", "2025-03-17T12:00:00"}},  // exactly 90 days
                           {{"service", "Bank"}, {"username", "bob"}, {"password", "Abcdefgh!01"},
                            {"updated", "2024-06-15T12:00:00"}},  // exactly 365 days
                           {{"service", "Shop"}, {"password", "Abcdefgh!012"}, {"note", "  "},
                            {"created", "2024-06-16T12:00:00Z"}},  // 364 days
                           {{"service", "A1"}, {"password", reused20}, {"note", "x"}, {"updated", "2025-01-01 10:00:00"}},
                           {{"service", "A2"}, {"password", reused20}, {"note", "x"},
                            {"updated", "2025-06-01T00:00:00+02:00"}},
                           {{"service", "A3"}, {"password", reused20}, {"note", "x"}},
                           {{"service", "B1"}, {"password", "abcde"}, {"note", "x"}, {"updated", "garbage"}},
                           {{"service", "B2"}, {"username", "Bob"}, {"password", "abcde"}, {"note", "x"}},
                           {{"service", ""}, {"username", "ann"}, {"password", ""}},
                           {{"service", "X"}, {"username", "carol"}, {"password", "Zz!9zzzzzzzz"}, {"note", "x"}},
                           {{"service", " X "}, {"username", "CAROL"}, {"password", "Zz!9zzzzzzzz"}, {"note", "x"}},
                       })}};
    const VaultAudit a = build_vault_audit(doc, "LAB");
    EXPECT_EQ(a.lines[0], "Profil audité : LAB");
    EXPECT_EQ(a.lines[1], "Total entries : 12");

    // Lengths: Abc!567 and the two abcde are very short, Abcd!678 and Abcdefgh!01 short; the empty
    // password counts only as missing. Low complexity: three times the run of a and twice abcde, 5
    // in all. Reuse counts values, not entries: 3. Notes: missing, empty and blank ones count
    // alike, which gives 4. User names are compared without case or outer spaces, but services
    // keep their case, so "Mail" and "mail" are two. Carol is not listed, because " X " and "X"
    // are the same service once trimmed.
    const std::string expected =
        "1) Longueur & complexité\n"
        "   • Mots de passe très courts (< 8)             : 3\n"
        "   • Mots de passe courts (8–11)                 : 2\n"
        "   • Faible complexité (≤ 2 types de caractères) : 5\n"
        "\n"
        "2) Réutilisation\n"
        "   • Mots de passe réutilisés (valeur identique) : 3\n"
        "   • Usernames utilisés sur plusieurs services   : 2\n"
        "\n"
        "3) Ancienneté\n"
        "   • Mots de passe > 365 jours                   : 1\n"
        "   • Mots de passe > 90 jours                    : 3\n"
        "\n"
        "4) Complétude\n"
        "   • Entrées sans mot de passe                   : 1\n"
        "   • Entrées sans note                           : 4\n"
        "\n"
        "Exemples de mots de passe réutilisés (top 3, valeurs masquées) :\n"
        "   1. ************  (utilisé 3 fois)\n"
        "   2. *****  (utilisé 2 fois)\n"
        "   3. ************  (utilisé 2 fois)\n"
        "\n"
        "Usernames utilisés sur plusieurs services :\n"
        "   - ann : Mail, Sans nom, mail\n"
        "   - bob : B2, Bank\n"
        "\n";
    // The order matters as well. Reused values run from the most used down, and with two uses
    // each, abcde comes first as it does in the entries. Services are sorted by byte value, so
    // capitals come before small letters and "B2" before "Bank".
    EXPECT_EQ(joined(theme_block(a)), expected);

    // No password reaches the report.
    for (const char* secret : {"Abc!567", "Abcd!678", "abcde", "Zz!9zzzzzzzz", "aaaaaaaaaaaaaaaaaaaa"}) {
        // Searches the whole report and not just the block above, since a value could also slip
        // into another section.
        EXPECT_EQ(a.text().find(secret), std::string::npos) << secret;
    }
}

TEST(SecurityAudit, PriorityRecommendationsFollowTheCoreMetrics)
{
    FixedClock clock("2025-06-15T12:00:00");
    const VaultAudit a = build_vault_audit(Json{{"entries", Json::array({{{"service", "Solo"}, {"password", ""}}})}}, "");
    // The first ten lines reach just past the place where the priority list is inserted, between
    // the sentence on the score and the first theme. An empty profile leaves its line ending in a
    // space after the colon.
    const std::vector<std::string> head(a.lines.begin(), a.lines.begin() + 10);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "Profil audité : ",
                        "Total entries : 1",
                        "",
                        "Score global : 98/100 (Excellent)",
                        "The vault is in very good overall condition.",
                        "",
                        "Recommandations prioritaires :",
                        "   • 1 entry/entries without a password",
                        "",
                        "1) Longueur & complexité",
                    }));

    // Both entries use "abc", so two passwords are weak but only one value is reused. The first
    // has no "updated" date and is judged by its creation in 2020; the second has no date at all
    // and is not counted as old.
    const Json weak = {{"entries", Json::array({{{"service", "a"}, {"password", "abc"}, {"created", "2020-01-01T00:00:00"}},
                                                {{"service", "b"}, {"password", "abc"}}})}};
    EXPECT_EQ(build_vault_audit(weak, "PRO").recommendations,
              (std::vector<std::string>{"2 weak password(s) (score < 50/100)",
                                        "1 password(s) reused across multiple services",
                                        "1 password(s) not changed in over a year"}));
}

TEST(SecurityAudit, OnlyFiveUsernamesAreListed)
{
    Json entries = Json::array();
    // Seven users appear at two services each, two more than the list has room for. The shared
    // passwords "p" and "q" also produce an example section, which comes earlier and is left out
    // by the cut below.
    for (const char* user : {"u1", "u2", "u3", "u4", "u5", "u6", "u7"}) {
        entries.push_back({{"service", "One"}, {"username", user}, {"password", "p"}});
        entries.push_back({{"service", "Two"}, {"username", user}, {"password", "q"}});
    }
    const VaultAudit a = build_vault_audit(Json{{"entries", entries}}, "PRO");
    const std::vector<std::string> block = theme_block(a);
    // Eight lines: the heading, five users, the line with the remainder 7 - 5 = 2, and the closing
    // blank line.
    const std::vector<std::string> tail(block.end() - 8, block.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Usernames utilisés sur plusieurs services :", "   - u1 : One, Two",
                                              "   - u2 : One, Two", "   - u3 : One, Two", "   - u4 : One, Two",
                                              "   - u5 : One, Two", "   (+ 2 autres username...)", ""}));
}

TEST(SecurityAudit, LevelBandsOfTheVaultScore)
{
    // Both sides of each border are listed, for instance 85 and 84, so a limit moved by one point
    // is noticed.
    const std::pair<int, const char*> cases[] = {{100, "Excellent"}, {85, "Excellent"}, {84, "Good"}, {70, "Good"},
                                                 {69, "Medium"},     {50, "Medium"},     {49, "Poor"}, {0, "Poor"}};
    for (const auto& [score, level] : cases) EXPECT_EQ(audit_level(score), level) << score;
    EXPECT_EQ(audit_level_text(70), "Some improvements are possible, but overall it looks correct.");
    EXPECT_EQ(audit_level_text(50), "The vault has several weaknesses, actions are recommended.");
}

TEST(SecurityAudit, EntryAuditOfAnEntryWithoutPassword)
{
    // Without a service name a question mark takes its place in the title and heading. An empty
    // password gets a single suggestion of its own instead of the full list of missing character
    // types.
    const EntryAudit a = audit_entry(Json{{"username", "ann"}});
    EXPECT_EQ(a.title, "Security Audit — ?");
    EXPECT_EQ(a.heading, "🔐 ?");
    EXPECT_EQ(a.username, "ann");
    EXPECT_EQ(a.score, 0);
    EXPECT_EQ(a.level_label, "🔴 Faible");
    EXPECT_EQ(a.level_colour, "#ef4444");
    EXPECT_EQ(a.suggestions, std::vector<std::string>{"  • Mot de passe vide."});
    EXPECT_EQ(a.rows, (std::vector<std::pair<std::string, std::string>>{
                          {"Longueur", "0 caractères"}, {"Entropie", "0.0 bits"}, {"Types de caractères", "aucun"}}));
}

TEST(SecurityAudit, EntryAuditRowsAndSuggestions)
{
    // Eight small letters fail on length and lack capitals, digits and symbols; the suggestions
    // keep the order of those checks, so the first four remain.
    const EntryAudit a = audit_entry(Json{{"service", "Mail"}, {"password", "password"}});
    EXPECT_EQ(a.title, "Security Audit — Mail");
    EXPECT_EQ(a.heading, "🔐 Mail");
    EXPECT_TRUE(a.username.empty());
    EXPECT_EQ(a.rows[0].second, "8 caractères");
    EXPECT_EQ(a.rows[1].second, "37.6 bits");  // 8 x log2(26)
    EXPECT_EQ(a.rows[2].second, "a-z");
    // Five checks apply; the popup shows four.
    EXPECT_EQ(a.suggestions, (std::vector<std::string>{"  • Longueur < 12 : vise 12–16+ caractères.",
                                                       "  • Ajoute des majuscules ET minuscules.",
                                                       "  • Ajoute des chiffres.", "  • Ajoute un symbole."}));
}

TEST(SecurityAudit, EntropyPoolAndLevelBands)
{
    struct Case {
        const char* password;
        std::vector<std::string> names;
        int pool;
    };
    // The pool is the sum of the classes present: 26 for each letter case, 10 for digits, 33 for
    // symbols and 100 for everything else. "a b~" gives 26 + 33 = 59, with the space counted as a
    // symbol, and "Ab1!é" gives 26 + 26 + 10 + 33 + 100 = 195. The names come in this fixed order,
    // whatever the order in the password.
    const Case cases[] = {
        {"abc", {"a-z"}, 26},
        {"aB3", {"a-z", "A-Z", "0-9"}, 62},
        {"a b~", {"a-z", "symboles"}, 59},
        {"Ab1!é", {"a-z", "A-Z", "0-9", "symboles", "autres"}, 195},
    };
    for (const Case& c : cases) {
        const CharacterClasses cls = character_classes(c.password);
        EXPECT_EQ(cls.names, c.names) << c.password;
        EXPECT_EQ(cls.pool, c.pool) << c.password;
    }
    // The length is 5 characters although "é" takes two bytes in UTF-8; counting bytes would give
    // 6 times the logarithm.
    EXPECT_DOUBLE_EQ(entropy_bits("Ab1!é"), 5 * std::log2(195.0));

    // The limits 85, 70 and 50 match those of audit_level, but the labels carry a coloured sign
    // and the lowest one is in French.
    const std::pair<int, const char*> levels[] = {{85, "🟢 Excellent"}, {84, "🟡 Good"}, {70, "🟡 Good"},
                                                  {69, "🟠 Medium"},     {50, "🟠 Medium"}, {49, "🔴 Faible"}};
    for (const auto& [score, label] : levels) EXPECT_EQ(entry_level(score).first, label) << score;
    EXPECT_EQ(entry_level(70).second, "#f59e0b");
    EXPECT_EQ(entry_level(50).second, "#f97316");
}

TEST(SecurityAudit, NoticesInsteadOfAnAudit)
{
    const Json empty = {{"version", 1}, {"entries", Json::array()}};
    // An entry without a password is enough for the vault audit to go ahead; only an empty list is
    // refused.
    const Json one = {{"entries", Json::array({{{"service", "x"}}})}};

    // No result means that the audit may run. The lock is looked at first, so a locked vault is
    // refused even when it has entries, and this notice asks for a dialog box while the one for an
    // empty vault does not.
    auto locked = vault_audit_refusal(false, one);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->box);
    EXPECT_EQ(locked->title, "Vault locked");
    EXPECT_EQ(locked->text, "Unlock the vault first to run the audit.");
    auto nothing = vault_audit_refusal(true, empty);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->box);
    EXPECT_EQ(nothing->text, "Vault is empty, no passwords to analyze.");
    EXPECT_EQ(nothing->kind, "success");
    EXPECT_FALSE(vault_audit_refusal(true, one));

    // The three conditions are checked from left to right and the first one that fails decides.
    // With both the second and the third false the notice is the warning, not "Entry not found.",
    // which needs the first two to hold.
    EXPECT_EQ(entry_audit_refusal(false, true, true)->text, "Unlock the vault first.");
    EXPECT_EQ(entry_audit_refusal(true, false, false)->kind, "warning");
    EXPECT_EQ(entry_audit_refusal(true, true, false)->text, "Entry not found.");
    EXPECT_EQ(entry_audit_refusal(true, true, false)->kind, "error");
    EXPECT_FALSE(entry_audit_refusal(true, true, true));

    FixedClock clock("2025-06-15T08:05:09");
    // This name includes the seconds, unlike that of the PDF report, so two text reports saved
    // within one minute get different names.
    EXPECT_EQ(audit_report_file_name("PERSO"), "Quillforge_AuditVault_PERSO_2025-06-15_08-05-09.txt");
}
