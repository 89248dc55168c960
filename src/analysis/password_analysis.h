// Everything the password analysis page shows, as pure functions of the
// typed text: the score summary in its level colour, the length, the
// character types found, the fixed recommended policy (12 characters, 3
// types; the policy settings are not read here), the compliance line and
// the advice lines. The page reads its field, calls these and draws.
//
// The password is only examined: nothing here stores, logs or records it.
// Lengths count characters (code points); texts go through `tr`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::analysis {

inline constexpr int RECOMMENDED_MIN_LENGTH = 12;
inline constexpr int RECOMMENDED_MIN_TYPES = 3;

// A message box: title and text.
struct AnalysisMessage {
    std::string title;
    std::string text;
};

struct PasswordAnalysisView {
    int score = 0;
    std::string level;           // the core scorer's level code
    std::string summary;         // "Score: 72/100  •  Niveau: strong"
    std::string summary_colour;  // the level's colour
    long long length = 0;
    std::string length_line;        // "Longueur : 7 caractères"
    std::vector<std::string> types;  // names present: lowercase, uppercase, digits, symbols
    std::string types_line;          // "Types détectés : lowercase, digits"
    bool compliant = false;
    std::string compliance;
    std::string compliance_colour;  // the palette's TOAST_SUCCESS or ACCENT_ERROR
    std::vector<std::string> advice;  // the advice box's lines, each ending with a line break
    // The advice box's whole content.
    std::string advice_text() const;
};

struct PasswordAnalysisResult {
    // The warning shown instead of an analysis (empty field).
    std::optional<AnalysisMessage> warning;
    PasswordAnalysisView view;
};

// The analysis of the text exactly as typed (surrounding blanks count).
PasswordAnalysisResult analyse_password_text(std::string_view typed);

struct ClipboardText {
    // The warning shown instead of an analysis (no text, blanks only).
    std::optional<AnalysisMessage> warning;
    std::string text;  // trimmed, for the field
};

// What the clipboard analysis puts in the field; `clipboard` is nothing
// when the clipboard holds no text.
ClipboardText take_clipboard_text(const std::optional<std::string>& clipboard);

// Character types present, in order: lowercase (any alphabet), uppercase
// (any alphabet), digits (decimal), symbols (the 32 ASCII punctuation
// characters). Blanks and other characters count as no type.
std::vector<std::string> detected_types(std::string_view password);

// The fixed policy text shown under the results (three lines).
std::string recommended_policy_text();

// The page's fixed texts.
struct AnalysisPageTexts {
    std::string title;
    std::string parameters;
    std::string password_label;
    std::string reveal;          // the 5-second reveal button
    std::string reveal_tooltip;
    std::string analyse_clipboard;
    std::string analyse;
    std::string result;
    std::string error_title;  // the box shown when an analysis fails
};
AnalysisPageTexts analysis_page_texts();

}  // namespace qf::analysis
