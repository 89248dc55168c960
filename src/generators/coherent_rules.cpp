/*
 * Builds and rates the coherent generator's passwords and words every text its page shows about
 * them. A form's inputs pass through the format choice, the builder and the policy, and only the
 * finished password is scored and coloured. The live preview and the explanation rate passwords by
 * different scales, though both read the same character classification. Nearly everything works on
 * its arguments alone; the exception is the system list, which is shared with the rest of the
 * program and replaced in place.
 */
#include "generators/coherent_rules.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "core/i18n.h"
#include "core/password_tools.h"
#include "core/pytext.h"
#include "generators/similarity.h"
#include "generators/typed_input.h"

#include <algorithm>
#include <set>

namespace qf::generators {

// coherent_format_for picks B and C by position and falls back to the first entry, so the order of
// these rows must stay as it is.
const CoherentFormat COHERENT_FORMATS[3] = {
    {"A", core::DEFAULT_FORMAT, "coherent.format_a", "A : PersonalWord + 2 digits + symbol + SITE_SYS"},
    {"B", "{site3}_{sys3}{digits}{symbol}", "coherent.format_b", "B : SITE_SYS + 2 digits + symbol"},
    {"C", "{personal}{site3}{digits}{symbol}{sys3}", "coherent.format_c",
     "C : PersonalWord + SITE + 2 digits + symbol + SYS"},
};

namespace {

constexpr std::string_view kUnit = "generators.coherent_rules";

// Flags found in one pass over a password. page_symbol and other overlap without being equal: '!'
// sets both, while a double quote, a space or '§' sets only other.
struct Classes {
    bool lower = false, upper = false, digit = false, page_symbol = false, other = false;
};

Classes classes_of(const std::u32string& chars)
{
    Classes c;
    for (char32_t ch : chars) {
        if (core::py_islower(ch)) c.lower = true;
        if (core::py_isupper(ch)) c.upper = true;
        if (core::py_isdigit(ch)) c.digit = true;
        // The ASCII test must come before the cast, which keeps only the low byte: U+0121 would
        // otherwise be cut to 0x21 and pass for '!'.
        if (ch < 0x80 && PAGE_SCORE_SYMBOLS.find(static_cast<char>(ch)) != std::string_view::npos) c.page_symbol = true;
        if (!core::py_isalnum(ch)) c.other = true;
    }
    return c;
}

}  // namespace

std::string normalize_format_letter(std::string_view text)
{
    // Unknown letters are kept, not replaced: " b " gives "B" and "x" gives "X", which then uses
    // A's format but still shows as X in the info line.
    const std::string letter = core::py_upper(core::py_strip(text));
    return letter.empty() ? std::string("A") : letter;
}

std::string_view coherent_format_for(std::string_view letter)
{
    // The comparison is exact, so a raw "b" would get A's format; callers normalize the letter
    // first.
    if (letter == "B") return COHERENT_FORMATS[1].format;
    if (letter == "C") return COHERENT_FORMATS[2].format;
    return COHERENT_FORMATS[0].format;
}

std::string coherent_format_legend()
{
    std::string out;
    for (const CoherentFormat& f : COHERENT_FORMATS) {
        if (!out.empty()) out += "   |   ";
        out += core::tr(f.legend_key, f.legend);
    }
    return out;
}

int calculate_strength(std::string_view password)
{
    if (password.empty()) return 0;
    // Length is counted in code points, so an accented letter stored as two UTF-8 bytes counts
    // once.
    const std::u32string chars = core::to_u32(password);
    const int length = static_cast<int>(chars.size());
    int score = 0;
    if (length >= 16) score += 40;
    else if (length >= 12) score += 30;
    else if (length >= 8) score += 20;
    else score += length * 2;
    // Gmail_WIN42! has 12 characters (30), lower and upper case (20), a digit (15), a page symbol
    // (15) and 12 distinct characters (10), which makes 90.
    const Classes c = classes_of(chars);
    if (c.lower) score += 10;
    if (c.upper) score += 10;
    if (c.digit) score += 15;
    if (c.page_symbol) score += 15;
    const std::size_t distinct = std::set<char32_t>(chars.begin(), chars.end()).size();
    if (distinct >= 10) score += 10;
    else if (distinct >= 8) score += 7;
    else if (distinct >= 6) score += 5;
    return std::min(score, 100);
}

ScoreBand score_band(int score)
{
    // The bands are tested from the top down, so each test needs only its lower bound: 79 fails
    // the first and lands in the second.
    if (score >= 80) return {"[FIRE]", app::palette::ACCENT_SUCCESS};
    if (score >= 60) return {"⚡", app::palette::ACCENT_WARNING};
    return {"Warning:", app::palette::ACCENT_ERROR};
}

std::string score_label_text(int score)
{
    return std::string(score_band(score).prefix) + " Strength: " + std::to_string(score) + "/100";
}

CoherentPreview build_coherent_preview(std::string_view personal, std::string_view site, std::string_view system,
                                       std::string_view format_letter)
{
    CoherentPreview preview;
    const std::string site_v = core::py_strip(site);
    // Returning here leaves has_site false, the password empty and the score 0, and the builder is
    // never called with an empty site.
    if (site_v.empty()) {
        preview.text = PREVIEW_EMPTY_SITE_TEXT;
        preview.text_colour = PREVIEW_EMPTY_SITE_COLOUR;
        preview.score_label = SCORE_LABEL_START;
        preview.score_colour = SCORE_LABEL_START_COLOUR;
        return preview;
    }
    preview.has_site = true;
    const std::string letter = normalize_format_letter(format_letter);
    std::string password = core::generate_coherent_password(core::py_strip(personal), site_v, core::py_strip(system),
                                                            coherent_format_for(letter));
    app::run_action({.tag = "coherent.operation", .unit = "generators.coherent_rules", .text = app::FailureText::text},
                    [&] {
                        // The assignment happens only once policy_enforce has returned, so an
                        // exception inside it leaves the builder's password untouched for the
                        // steps below.
                        if (!core::policy_check(password)) password = core::policy_enforce(password);
                    });
    // Scoring waits until the policy has run, so that the label describes the password actually
    // shown.
    preview.score = calculate_strength(password);
    preview.password = password;
    preview.text = password;
    preview.text_colour = PREVIEW_TEXT_COLOUR;
    preview.score_label = score_label_text(preview.score);
    preview.score_colour = score_band(preview.score).colour;
    return preview;
}

std::optional<SimilarityWarning> similarity_warning(std::string_view password, const qf::Json& entries)
{
    const std::vector<SimilarMatch> matches =
        SimilarityChecker::find_similar_passwords(password, entries, DEFAULT_SIMILARITY_THRESHOLD);
    if (matches.empty()) return std::nullopt;
    // Taking the first match as the closest relies on the checker returning its matches best
    // first.
    const SimilarMatch& best = matches.front();
    SimilarityWarning warning;
    // The similarity has two decimals: its whole percentage.
    warning.percent = static_cast<int>(core::py_round_int(best.similarity * 100.0));
    warning.service = best.service;
    warning.text = "Warning: " + std::to_string(warning.percent) + "% similar to '" + best.service +
                   "' password. Consider changing Personal Word or Format.";
    // The colour follows the rounded percentage that the text shows, so the two agree at the edge:
    // 89 is amber, 90 is red.
    warning.colour = warning.percent < 90 ? app::palette::ACCENT_WARNING : app::palette::ACCENT_ERROR;
    app::log_debug(kUnit, "[Similarity] Warning: " + std::to_string(warning.percent) + "% similar to " + best.service);
    return warning;
}

bool preview_is_ready(std::string_view preview_text)
{
    const std::string text = core::py_strip(preview_text);
    // The leading arrow is what marks the empty-site text, so PREVIEW_EMPTY_SITE_TEXT has to keep
    // starting with it.
    return !text.empty() && text.rfind("←", 0) != 0;
}

std::string generated_info_text(std::string_view format_letter, std::string_view password)
{
    return core::tr("coherent.generated_profile", "OK Généré (Profil {profile}) — {len} caractères",
                    {{"profile", normalize_format_letter(format_letter)}, {"len", core::py_len(password)}});
}

std::string need_site_text()
{
    return core::tr("coherent.need_site", "Warning: Renseigne un site (ex: gmail, proxmox, intranet…)");
}

int estimated_score(std::string_view password)
{
    const std::u32string chars = core::to_u32(password);
    // Gmail_WIN42! reaches 100 here (25 + 15 + 15 + 20 + 25) against 90 on the page's own scale.
    // Below 8 characters the length adds nothing.
    int score = 0;
    if (chars.size() >= 12) score += 25;
    else if (chars.size() >= 8) score += 10;
    const Classes c = classes_of(chars);
    if (c.lower) score += 15;
    if (c.upper) score += 15;
    if (c.digit) score += 20;
    if (c.other) score += 25;
    return std::min(score, 100);
}

std::string explain_text(std::string_view password)
{
    if (password.empty()) return "Génère un mot de passe pour voir l’explication ici.";
    const std::u32string chars = core::to_u32(password);
    const Classes c = classes_of(chars);
    const std::string yes = core::tr("common.yes", "Yes");
    const std::string no = core::tr("common.no", "No");
    // Captures by reference, which holds because the helper is used only while yes and no are
    // still in scope.
    const auto line = [&](std::string_view key, std::string_view fallback, bool present) {
        return "- " + core::tr(key, fallback) + ": " + (present ? yes : no);
    };
    // The empty strings become blank lines once the list is joined, setting the score apart from
    // the analysis and the tips.
    std::vector<std::string> lines = {
        core::tr("coherent.quick_analysis", "🔍 Quick Analysis"),
        "- " + core::tr("coherent.length", "Length") + ": " + std::to_string(chars.size()) + " " +
            core::tr("coherent.characters", "characters"),
        line("coherent.lowercase", "Lowercase", c.lower),
        line("coherent.uppercase", "Uppercase", c.upper),
        line("coherent.digits", "Digits", c.digit),
        line("coherent.symbols", "Symbols", c.other),
        "",
        " " + core::tr("coherent.estimated_score", "Estimated score") + ": " + std::to_string(estimated_score(password)) +
            "/100",
        "",
    };
    if (chars.size() < 12) lines.push_back(core::tr("coherent.tip_length", "OK Tip: Aim for 12+ characters for better security."));
    // Uses the same flag as the Symbols line above, so the tip appears exactly when that line says
    // no.
    if (!c.other) lines.push_back(core::tr("coherent.tip_symbols", "OK Tip: Add 1-2 symbols to increase strength."));
    lines.push_back(core::tr("coherent.tip_reuse", "OK Tip: Don't reuse this password elsewhere."));
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes before every line but the first, so the text has no trailing newline.
        if (i) out += "\n";
        out += lines[i];
    }
    return out;
}

std::string explain_button_text(bool panel_open)
{
    return panel_open ? core::tr("coherent.hide_expl", "Masquer l'explication")
                      : core::tr("coherent.show_expl", "Comprendre ce mot de passe");
}

std::string systems_text(const std::vector<std::string>& codes)
{
    std::string out;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i) out += "\n";
        out += codes[i];
    }
    return out;
}

std::vector<std::string> parse_systems_text(std::string_view text)
{
    return nonblank_lines(text);
}

std::string apply_system_list(const std::vector<std::string>& codes, std::string_view current_system)
{
    // The shared list is refilled in place, so code reading SYSTEM_LIST sees the new codes from
    // here on. Neither argument may refer into SYSTEM_LIST itself, because its old elements are
    // overwritten before current_system is compared.
    core::SYSTEM_LIST.assign(codes.begin(), codes.end());
    if (std::find(codes.begin(), codes.end(), current_system) != codes.end()) return std::string(current_system);
    return codes.empty() ? std::string() : codes.front();
}

}  // namespace qf::generators
