// The vault page's security audit as pure functions of the document: the
// whole-vault report (score, level, priority and general recommendations,
// counts by theme, the exact report text) and the single-entry audit's
// content (score, level, length, entropy, character types, suggestions),
// with the notices shown instead of an audit.
//
// Nothing here changes the document, and no password reaches a result:
// reused values are kept only as their length (the report shows stars).
// "Now" is the program clock's local time. Texts go through `tr` with their
// default texts.
#pragma once

#include "common/json_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::analysis {

// ---- whole vault ------------------------------------------------------------------

// Counts of the report, over every entry of the document.
struct AuditCounts {
    long long total_entries = 0;
    long long very_short = 0;       // non-empty, shorter than 8 characters
    long long short_pwd = 0;        // 8 to 11 characters
    long long low_complexity = 0;   // at most 2 of lower, upper, digit, symbol
    long long reused = 0;           // distinct passwords held by 2+ entries
    long long multi_usernames = 0;  // usernames met with 2+ services
    long long old_365 = 0;          // 365 days or more since `updated`/`created`
    long long old_90 = 0;           // 90 to 364 days
    long long empty_pwd = 0;        // missing or empty password
    long long empty_note = 0;       // missing or blank `note`
    bool operator==(const AuditCounts&) const = default;
};

// One reused password of the examples, without its value.
struct ReusedExample {
    long long length = 0;  // characters (the report shows at most 12 stars)
    long long count = 0;   // entries holding it
    bool operator==(const ReusedExample&) const = default;
};

// A username (trimmed, lower-cased) with the services it is used with
// (trimmed; "Sans nom" for an empty one), sorted.
struct UsernameServices {
    std::string username;
    std::vector<std::string> services;
    bool operator==(const UsernameServices&) const = default;
};

struct VaultAudit {
    int score = 0;                             // the core's vault score
    std::string level;                         // "Excellent", "Good", "Medium", "Poor"
    std::string level_text;                    // the sentence of the level
    std::vector<std::string> recommendations;  // priority recommendations
    AuditCounts counts;
    std::vector<ReusedExample> reused_examples;     // the first three, most used first
    std::vector<UsernameServices> multi_usernames;  // in order of first occurrence
    std::vector<std::string> lines;                 // the report, line by line

    // The report text: the lines joined by line feeds.
    std::string text() const;
};

// The audit of `vault_data` for the report window. `profile` is the page's
// profile. Throws what the core's vault scorer throws (a password that is
// not text, a bad copy count); the page shows the friendly text of it.
VaultAudit build_vault_audit(const Json& vault_data, std::string_view profile);

// Report level and level text of a vault score.
std::string audit_level(int score);
std::string audit_level_text(int score);

// ---- single entry -----------------------------------------------------------------

struct EntryAudit {
    std::string title;         // window title
    std::string heading;       // "🔐 " and the service ("?" without the key)
    std::string username;      // empty: no username row
    int score = 0;             // the core's analyser
    std::string level_label;   // "🟢 Excellent", "🟡 Good", "🟠 Medium", "🔴 Faible"
    std::string level_colour;  // the palette's TOAST_SUCCESS, ACCENT_WARNING, ORANGE_500 or
                               // ACCENT_ERROR
    long long length = 0;      // characters of the stored password
    double entropy_bits = 0.0;
    std::vector<std::string> types;  // classes present, in order
    // The detail rows, label and value, in order: length, entropy, types.
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::string> suggestions;  // the first four checks, "  • " and the text
};

// Character classes of a password and their pool sizes for the entropy
// estimate, named as the popup shows them: "a-z" (26), "A-Z" (26), "0-9"
// (10), "symboles" (the 33 printable ASCII characters that are not letters
// or digits, blank included: 33) and "autres" (anything else: 100).
struct CharacterClasses {
    std::vector<std::string> names;
    int pool = 0;
};
CharacterClasses character_classes(std::string_view password);
// length x log2(pool); 0 for an empty password.
double entropy_bits(std::string_view password);

// Popup level label and colour of an analyser score.
std::pair<std::string, std::string> entry_level(int score);

// The content of the single-entry popup for `entry` (a vault record).
EntryAudit audit_entry(const Json& entry);

// ---- notices and texts --------------------------------------------------------------

// What the page shows instead of an audit: a warning box (title and text)
// or a toast (text and kind).
struct AuditNotice {
    bool box = false;
    std::string title;  // box only
    std::string text;
    std::string kind;  // toast only: "warning", "error", "success"
};

// Whole-vault audit: locked page, or a document without entries.
std::optional<AuditNotice> vault_audit_refusal(bool unlocked, const Json& vault_data);
// Single-entry audit: locked page, no selected row, or no entry behind it.
std::optional<AuditNotice> entry_audit_refusal(bool unlocked, bool has_selection, bool entry_found);

// The question asked when a row is selected: Yes audits the entry.
inline constexpr const char* AUDIT_SCOPE_TITLE = "Security Audit";
inline constexpr const char* AUDIT_SCOPE_QUESTION =
    "Voulez-vous auditer :\n\n  [Oui]  → L'entrée sélectionnée uniquement\n  [Non]  → Le vault entier (rapport complet)";

// Proposed name of the text export:
// "Quillforge_AuditVault_<profile>_<YYYY-mm-dd_HH-MM-SS>.txt".
std::string audit_report_file_name(std::string_view profile);

}  // namespace qf::analysis
