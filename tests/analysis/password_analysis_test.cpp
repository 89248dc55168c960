/*
 * Checks the French texts, colours and advice shown for an analysed password, with exact strings
 * throughout. Most tests go through view_of, which runs analyse_password_text, expects no warning
 * and hands back the view. The score is tied to qf::core::score_password at the limit where the
 * "robust" line appears. Clipboard text takes an extra step first: take_clipboard_text trims it or
 * returns a warning, and its text then goes through the same analysis.
 */
#include "analysis/password_analysis.h"

#include "core/password_score.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qf::analysis;

namespace {

// The advice constants carry their own line feed, because advice_text joins the lines without
// adding a separator.
const std::string LENGTH = "• Augmente la longueur (≥ 12 caractères)\n";
const std::string MIX = "• Mélange majuscules et minuscules\n";
const std::string DIGITS = "• Ajoute des chiffres\n";
const std::string SYMBOLS = "• Ajoute des symboles\n";
const std::string STRONG = "OK Mot de passe globalement robuste\n";

// A warning is recorded as a failure but doesn't stop the test, so the view is returned either way
// and later checks still run.
PasswordAnalysisView view_of(std::string_view text)
{
    PasswordAnalysisResult r = analyse_password_text(text);
    EXPECT_FALSE(r.warning) << text;
    return r.view;
}

}  // namespace

TEST(PasswordAnalysisTexts, ThreeLowerCaseLettersGetEveryAdvice)
{
    const PasswordAnalysisView v = view_of("abc");
    EXPECT_EQ(v.summary, "Score: 0/100  •  Niveau: very_weak");
    EXPECT_EQ(v.summary_colour, "#ef4444");
    EXPECT_EQ(v.length_line, "Longueur : 3 caractères");
    EXPECT_EQ(v.types_line, "Types détectés : lowercase");
    EXPECT_FALSE(v.compliant);
    EXPECT_EQ(v.compliance, "⚠️ Non conforme à la politique recommandée");
    EXPECT_EQ(v.compliance_colour, "#ef4444");
    // The order is fixed: length, letter case, digits, symbols. The "robust" line, when earned,
    // comes last.
    EXPECT_EQ(v.advice_text(), LENGTH + MIX + DIGITS + SYMBOLS);
}

TEST(PasswordAnalysisTexts, TypesComplianceAndAdviceByCase)
{
    struct Case {
        const char* password;
        const char* types_line;
        bool compliant;
        std::vector<std::string> advice;
    };
    // Length counts characters, so twelve euro signs pass the minimum of 12, and blanks add to the
    // length without being a type. Compliance needs 12 characters and three types: "1234!@#$5678"
    // is long enough but has two. Accented letters count as lower or upper case, so "éèàçÉ" gets
    // no advice to mix cases.
    const Case cases[] = {
        // Twelve euro signs: no type at all.
        {"€€€€€€€€€€€€", "Types détectés : aucun", false, {MIX, DIGITS, SYMBOLS}},
        // Lower, upper and digits over 12 characters: compliant without a symbol.
        {"Xq7pLm2zRtYu", "Types détectés : lowercase, uppercase, digits", true, {SYMBOLS}},
        // Digits and symbols only equal both their case forms.
        {"1234!@#$5678", "Types détectés : digits, symbols", false, {MIX}},
        {"éèàçÉ", "Types détectés : lowercase, uppercase", false, {LENGTH, DIGITS, SYMBOLS}},
        {"a b c d e f g", "Types détectés : lowercase", false, {MIX, DIGITS, SYMBOLS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const PasswordAnalysisView v = view_of(c.password);
        EXPECT_EQ(v.types_line, c.types_line);
        EXPECT_EQ(v.compliant, c.compliant);
        std::vector<std::string> advice = c.advice;
        // The table leaves out the "robust" line because it depends on the score, which these
        // cases don't fix. It is added here from the view's own score.
        if (v.score >= 70) advice.push_back(STRONG);
        EXPECT_EQ(v.advice, advice);
    }
    EXPECT_EQ(view_of("Xq7pLm2zRtYu").compliance, "OK Conforme à la politique recommandée");
    EXPECT_EQ(view_of("Xq7pLm2zRtYu").compliance_colour, "#22c55e");
    EXPECT_EQ(view_of("€€€€€€€€€€€€").length, 12);
}

TEST(PasswordAnalysisTexts, StrongLineFromScoreSeventy)
{
    // The samples differ by one final letter, worth one point, which puts them on either side of
    // the limit of 70.
    const char* const at69 = "k3v9x2m8p4z7r1t6n5b0hw";
    const char* const at70 = "k3v9x2m8p4z7r1t6n5b0hwj";
    // Checks the samples before the texts. If the scoring changes, the test stops here and new
    // samples are needed, rather than blaming the advice.
    ASSERT_EQ(qf::core::score_password(at69).score, 69);
    ASSERT_EQ(qf::core::score_password(at70).score, 70);
    EXPECT_EQ(view_of(at69).advice, (std::vector<std::string>{MIX, SYMBOLS}));
    // The "robust" line doesn't replace the other advice: a score of 70 still leaves the mixed
    // case and symbol hints in place.
    EXPECT_EQ(view_of(at70).advice, (std::vector<std::string>{MIX, SYMBOLS, STRONG}));
    EXPECT_EQ(view_of(at70).summary, "Score: 70/100  •  Niveau: strong");
    EXPECT_EQ(view_of(at70).summary_colour, "#22c55e");
}

TEST(PasswordAnalysisTexts, TypedTextKeepsItsBlanksClipboardTextIsTrimmed)
{
    // Typed blanks may belong to the password, so all seven characters count. The same text from
    // the clipboard is cut to three below.
    EXPECT_EQ(view_of("  abc  ").length_line, "Longueur : 7 caractères");

    const ClipboardText pasted = take_clipboard_text(std::string("  abc  "));
    EXPECT_FALSE(pasted.warning);
    EXPECT_EQ(pasted.text, "abc");
    EXPECT_EQ(view_of(pasted.text).length, 3);

    // No clipboard text at all and text of nothing but blanks are told apart: both give a warning,
    // with different wording.
    const ClipboardText none = take_clipboard_text(std::nullopt);
    ASSERT_TRUE(none.warning);
    EXPECT_EQ(none.warning->title, "Presse-papiers vide");
    EXPECT_EQ(none.warning->text, "Aucun texte trouvé dans le presse-papiers.");
    const ClipboardText blanks = take_clipboard_text(std::string(" \t\n "));
    ASSERT_TRUE(blanks.warning);
    EXPECT_EQ(blanks.warning->text, "Le presse-papiers ne contient pas de mot de passe.");

    // An empty password is reported through the warning, so callers must check it before using the
    // view.
    const PasswordAnalysisResult empty = analyse_password_text("");
    ASSERT_TRUE(empty.warning);
    EXPECT_EQ(empty.warning->title, "Analyse");
    EXPECT_EQ(empty.warning->text, "Aucun mot de passe à analyser.");
}

TEST(PasswordAnalysisTexts, FixedPolicyAndPageTexts)
{
    // The rules stated here have to agree with the compliance checked above: 12 characters and
    // three of the four types.
    EXPECT_EQ(recommended_policy_text(),
              "Politique recommandée :\n- Longueur ≥ 12 caractères\n"
              "- Au moins 3 types parmi : minuscules, majuscules, chiffres, symboles");
    const AnalysisPageTexts t = analysis_page_texts();
    EXPECT_EQ(t.title, "Analyse du mot de passe");
    EXPECT_EQ(t.parameters, "Paramètres");
    EXPECT_EQ(t.result, "Résultat");
    EXPECT_EQ(t.reveal, " 5s");
    EXPECT_EQ(t.error_title, "Erreur Analyse");
}
