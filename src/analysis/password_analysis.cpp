/*
 * Builds the display texts of a password analysis: score, length, character types, policy
 * compliance and advice, each passed on as a finished string. The typed text is scored once, then
 * decoded to code points for the length and the type checks. The types found feed both the types
 * line and the compliance verdict, while the advice tests the text again by itself. Input that
 * cannot be analysed yields a warning in the result instead of an exception, so a caller has to
 * look at the warning before using the rest.
 */
#include "analysis/password_analysis.h"

#include "app/palette.h"
#include "core/i18n.h"
#include "core/password_score.h"
#include "core/pytext.h"

#include <algorithm>

namespace qf::analysis {

namespace {

using core::tr;

// Texts looked up under a prefix and a code, the code itself by default:
// "strength." and a level code, "analysis.type." and a type's name.
std::string coded_text(std::string_view prefix, const std::string& code)
{
    const std::string key = std::string(prefix) + code;
    return tr(key, code);
}

// Covers the printable ASCII range without letters, digits and the space; characters such as € or
// é do not count as symbols.
bool is_ascii_punctuation(char32_t c)
{
    return c > 0x20 && c < 0x7f && !((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'));
}

}  // namespace

std::string PasswordAnalysisView::advice_text() const
{
    std::string out;
    // Lines already end with their own newline, so they are joined without a separator.
    for (const std::string& line : advice) out += line;
    return out;
}

// The names come out in a fixed order whatever the order in the password: "12 ab" gives lowercase,
// then digits, and the space adds no type.
std::vector<std::string> detected_types(std::string_view password)
{
    const std::u32string chars = core::to_u32(password);
    const auto any = [&](auto pred) { return std::any_of(chars.begin(), chars.end(), pred); };
    std::vector<std::string> out;
    if (any(core::py_islower)) out.emplace_back("lowercase");
    if (any(core::py_isupper)) out.emplace_back("uppercase");
    if (any(core::py_isdecimal)) out.emplace_back("digits");
    if (any(is_ascii_punctuation)) out.emplace_back("symbols");
    return out;
}

std::string recommended_policy_text()
{
    return tr("analysis.recommended_policy", "Politique recommandée") + " :\n- " +
           tr("analysis.policy.min_length", "Longueur ≥ {n} caractères", {{"n", RECOMMENDED_MIN_LENGTH}}) + "\n- " +
           tr("analysis.policy.min_types", "Au moins {n} types parmi : minuscules, majuscules, chiffres, symboles",
              {{"n", RECOMMENDED_MIN_TYPES}});
}

PasswordAnalysisResult analyse_password_text(std::string_view typed)
{
    PasswordAnalysisResult result;
    // Only a truly empty text stops here, with the view left at its defaults; spaces alone are
    // analysed like any other password.
    if (typed.empty()) {
        result.warning = AnalysisMessage{tr("analysis.warn.title", "Analyse"),
                                         tr("analysis.warn.no_password", "Aucun mot de passe à analyser.")};
        return result;
    }
    PasswordAnalysisView& v = result.view;
    const core::PasswordScore s = core::score_password(typed);
    v.score = s.score;
    v.level = s.level;
    v.summary = tr("analysis.score", "Score") + ": " + std::to_string(s.score) + "/100  •  " +
                tr("analysis.level", "Niveau") + ": " + coded_text("strength.", s.level);
    v.summary_colour = std::string(core::get_level_color(s.level));

    const std::u32string chars = core::to_u32(typed);
    // Counts code points, not bytes, so a precomposed é adds 1 although it takes two bytes in
    // UTF-8.
    v.length = static_cast<long long>(chars.size());
    v.length_line = tr("analysis.length", "Longueur") + " : " + std::to_string(v.length) + " " +
                    tr("analysis.characters", "caractères");

    v.types = detected_types(typed);
    std::string labels;
    for (const std::string& name : v.types) {
        if (!labels.empty()) labels += ", ";
        labels += coded_text("analysis.type.", name);
    }
    // Reached when no character fits any of the four types, for example in a password made only of
    // spaces.
    if (labels.empty()) labels = tr("analysis.none", "aucun");
    v.types_line = tr("analysis.types_detected", "Types détectés") + " : " + labels;

    // Both conditions must hold. The score plays no part, so a high score and a non-compliant
    // verdict can appear together.
    v.compliant = v.length >= RECOMMENDED_MIN_LENGTH && static_cast<int>(v.types.size()) >= RECOMMENDED_MIN_TYPES;
    if (v.compliant) {
        v.compliance = tr("OK Conforme à la politique recommandée");
        v.compliance_colour = app::palette::TOAST_SUCCESS;
    } else {
        v.compliance = tr("analysis.not_compliant", "⚠️ Non conforme à la politique recommandée");
        v.compliance_colour = app::palette::ACCENT_ERROR;
    }

    const auto bullet = [&](std::string text) { v.advice.push_back("• " + text + "\n"); };
    if (v.length < RECOMMENDED_MIN_LENGTH) {
        bullet(tr("analysis.sugg.increase_length", "Augmente la longueur (≥ {n} caractères)",
                  {{"n", RECOMMENDED_MIN_LENGTH}}));
    }
    // True when the text has no mix of cases: "abc1" equals its lower-cased form, and "1234"
    // equals both forms, so digits alone also get this advice. "aB1" equals neither.
    if (core::py_lower(typed) == typed || core::py_upper(typed) == typed) {
        bullet(tr("analysis.sugg.mix_case", "Mélange majuscules et minuscules"));
    }
    // This test and the symbol test below use the same predicates as detected_types, so the advice
    // matches the types line.
    if (std::none_of(chars.begin(), chars.end(), core::py_isdecimal)) {
        bullet(tr("analysis.sugg.add_digits", "Ajoute des chiffres"));
    }
    if (std::none_of(chars.begin(), chars.end(), is_ascii_punctuation)) {
        bullet(tr("analysis.sugg.add_symbols", "Ajoute des symboles"));
    }
    // Depends on the score alone, so this line can follow suggestions from the tests above; it
    // carries no bullet.
    if (s.score >= 70) v.advice.push_back(tr("analysis.msg.strong", "OK Mot de passe globalement robuste") + "\n");
    return result;
}

// Separates a clipboard without text from one holding only whitespace: both warn under the same
// title with different messages, and `text` is empty in both cases. Otherwise surrounding
// whitespace is removed, so "  abc " becomes "abc", which analyse_password_text does not do for
// typed text.
ClipboardText take_clipboard_text(const std::optional<std::string>& clipboard)
{
    ClipboardText out;
    const std::string title = tr("analysis.warn.clipboard_empty_title", "Presse-papiers vide");
    if (!clipboard) {
        out.warning = AnalysisMessage{title, tr("analysis.warn.clipboard_empty", "Aucun texte trouvé dans le presse-papiers.")};
        return out;
    }
    out.text = core::py_strip(*clipboard);
    if (out.text.empty()) {
        out.warning = AnalysisMessage{
            title, tr("analysis.warn.clipboard_not_password", "Le presse-papiers ne contient pas de mot de passe.")};
    }
    return out;
}

AnalysisPageTexts analysis_page_texts()
{
    AnalysisPageTexts t;
    t.title = tr("analysis.title", "Analyse du mot de passe");
    // The inner lookup supplies the default of the outer one, giving a chain of two keys before
    // the French text. The result heading below works the same way.
    t.parameters = tr("common.section.parameters", tr("common.parameters", "Paramètres"));
    t.password_label = tr("analysis.lbl.password_to_analyze", "Mot de passe à analyser :");
    t.reveal = " 5s";
    t.reveal_tooltip = "Affiche 5 secondes puis remasque automatiquement.";
    t.analyse_clipboard = tr("analysis.btn.analyze_clipboard", "Analyser le presse-papiers");
    t.analyse = tr("analysis.btn.analyze", "Analyser");
    t.result = tr("common.section.result", tr("common.result", "Résultat"));
    t.error_title = tr("analysis.err.title", "Erreur Analyse");
    return t;
}

}  // namespace qf::analysis
