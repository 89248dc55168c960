// The coherent generator's rules, apart from its widgets: the three formats,
// the live preview (builder, policy, page score and its band), the
// similarity warning against the vault, the explanation panel's text, the
// info line texts and the changes to the shared list of system codes.
//
// Character classes here are Unicode ones: letters of any script count as
// lower- or upper-case by their case, digits of any script as digits. Three
// symbol sets live side by side: the builder's, the page score's
// (PAGE_SCORE_SYMBOLS) and the explanation's "neither letter nor digit".
#pragma once

#include "common/json_text.h"

#include "app/palette.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::generators {

struct CoherentFormat {
    std::string_view letter;
    std::string_view format;
    std::string_view legend_key;
    std::string_view legend;
};

// "A", "B" and "C", in menu order.
extern const CoherentFormat COHERENT_FORMATS[3];

// The letter as the page reads it: blanks stripped, upper-cased, "A" when
// empty.
std::string normalize_format_letter(std::string_view text);
// The format of a letter: "B" and "C" their own, anything else A's.
std::string_view coherent_format_for(std::string_view letter);
// The three legend texts joined by "   |   ".
std::string coherent_format_legend();

inline constexpr std::string_view PREVIEW_EMPTY_SITE_TEXT = "← Enter a site name to see preview";
inline constexpr std::string_view PREVIEW_EMPTY_SITE_COLOUR = app::palette::SLATE_500;
inline constexpr std::string_view PREVIEW_TEXT_COLOUR = app::palette::LIGHT_BG_TERTIARY;
inline constexpr std::string_view SCORE_LABEL_START = " Strength: --/100";
inline constexpr std::string_view SCORE_LABEL_START_COLOUR = app::palette::TEXT_TERTIARY;
inline constexpr std::string_view PAGE_SCORE_SYMBOLS = "!@#$%^&*()_+-=[]{}|;:,.<>?/~`";

// The page's own score, 0 to 100: length (16+: 40, 12-15: 30, 8-11: 20,
// else twice the length), lower 10, upper 10, digit 15, page symbol 15,
// distinct characters (10+: 10, 8-9: 7, 6-7: 5), capped at 100.
int calculate_strength(std::string_view password);

struct ScoreBand {
    std::string_view prefix;
    std::string_view colour;
};
// 80+: "[FIRE]" green, 60-79: "⚡" amber, below: "Warning:" red.
ScoreBand score_band(int score);
// "{prefix} Strength: {score}/100".
std::string score_label_text(int score);

// What the preview shows for the current form.
struct CoherentPreview {
    bool has_site = false;
    std::string password;      // empty without a site
    int score = 0;
    std::string text;          // the preview field's text
    std::string text_colour;
    std::string score_label;
    std::string score_colour;
};

// One preview run: without a site (blanks stripped) the empty-site texts;
// otherwise the builder fills the letter's format with fresh digits and
// symbol, the policy completes it when it falls short (a policy failure is
// logged as "[ERROR coherent.operation] ..." and the builder's password
// kept), and the page score is banded. Builder failures reach the caller.
CoherentPreview build_coherent_preview(std::string_view personal, std::string_view site, std::string_view system,
                                       std::string_view format_letter);

// The warning line for a password that resembles a vault password.
struct SimilarityWarning {
    std::string text;
    std::string colour;  // amber below 90 %, red from 90 %
    int percent = 0;
    std::string service;
};
// Nothing when no entry is at least 0.75 similar; otherwise the warning for
// the most similar one (and a debug log line).
std::optional<SimilarityWarning> similarity_warning(std::string_view password, const qf::Json& entries);

// Whether Generate may take the preview text: not empty (blanks stripped) and
// not the empty-site text.
bool preview_is_ready(std::string_view preview_text);
// Info line after Generate: "OK Généré (Profil {profile}) — {len} caractères".
std::string generated_info_text(std::string_view format_letter, std::string_view password);
// Info line when Generate finds no site.
std::string need_site_text();

// The explanation's own estimate: length (12+: 25, 8-11: 10), lower 15,
// upper 15, digit 20, any character that is neither letter nor digit 25.
int estimated_score(std::string_view password);
// The explanation panel's whole text.
std::string explain_text(std::string_view password);
// The explanation button's text while the panel is open or closed.
std::string explain_button_text(bool panel_open);

// The systems dialog's text: the codes one per line.
std::string systems_text(const std::vector<std::string>& codes);
// Its lines, blanks stripped, empty ones dropped.
std::vector<std::string> parse_systems_text(std::string_view text);
// Replaces the shared SYSTEM_LIST's contents with `codes` (which must not be
// empty) and returns the system to select: the current one when it is still
// listed, else the first code.
std::string apply_system_list(const std::vector<std::string>& codes, std::string_view current_system);

}  // namespace qf::generators
