// Counts and lists derived from one vault document for the dashboard: weak,
// reused and old passwords, category and strength distributions, one
// prioritised suggestion, a summary and a day-by-day activity count.
//
// Read only: nothing is stored, cached or written back, and every call walks
// the entries again, with "now" (the program clock's local time) taken once
// per call. The instance keeps a reference to the document it was built
// from, which must outlive it; a locked vault's empty document gives empty
// results.
//
// Entry fields read: `password` (missing = empty), `service` (missing =
// "Unknown"), `category` (missing = "Other"), `username` (missing = empty),
// `security_score` (stored value, missing = 0, never recomputed), `updated`
// and `created`. An empty text stays empty: only a missing field (or null)
// takes the default. Of the metadata only the timeline's `timestamp`s are
// read.
//
// Two date readings are used:
// - strict (weekly changes, old passwords): every "Z" becomes "+00:00" and
//   the text is read as ISO 8601; a text that does not read, or that carries
//   a zone, is logged as "[ERROR analytics.operation] ..." and the entry is
//   skipped;
// - tolerant (old details): every "Z" removed, the text cut at its first
//   "+", then ISO 8601 when it holds "T", else "%Y-%m-%d %H:%M:%S"; a text
//   that still does not read (or keeps a zone) skips the entry silently.
//
// Operations that read `entries` throw qf::TypeError when the document's
// `entries` is not a list; the activity count throws it when `metadata` (or
// its timeline) has the wrong kind. The caller shows its own fallback.
#pragma once

#include "common/json_text.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qf::analysis {

// `service` and `category` of one entry using a reused password.
struct ServiceRef {
    std::string service;
    std::string category;
    bool operator==(const ServiceRef&) const = default;
};

// One password held by two or more entries, with every entry using it (in
// entry order). The password text stays in memory; no widget shows it.
struct ReusedPassword {
    std::string password;
    std::vector<ServiceRef> entries;
};
// Reused passwords in the order of their first appearance.
using ReuseMap = std::vector<ReusedPassword>;

struct OldItem {
    std::string service;
    std::string category;
    long long age_days = 0;
    bool operator==(const OldItem&) const = default;
};

// Reason codes of a weak password.
inline constexpr const char* REASON_TOO_SHORT = "too_short";
inline constexpr const char* REASON_SHORT = "short";
inline constexpr const char* REASON_LOW_COMPLEXITY = "low_complexity";
inline constexpr const char* REASON_COMMON_WORD = "common_word";

struct WeakDetail {
    std::string service;
    std::string username;
    std::string category;
    long long security_score = 0;
    std::vector<std::string> reasons;
    long long length = 0;  // characters
};

struct ReusedDetail {
    std::string service;
    std::string username;
    std::string category;
    long long security_score = 0;
    std::vector<std::string> reused_with;  // services of the other entries
    long long reuse_count = 0;             // entries sharing the password
};

struct OldDetail {
    std::string service;
    std::string username;
    std::string category;
    long long security_score = 0;
    std::string last_updated;  // the date text that was read
    long long days_old = 0;
};

// Data of a `reused_passwords` suggestion.
struct ReuseSuggestionData {
    long long count = 0;
    ReuseMap passwords;
};
// Data of an `old_passwords` suggestion.
struct OldSuggestionData {
    long long count = 0;
    std::vector<OldItem> entries;
};

struct Suggestion {
    std::string type;      // old_password, reused_passwords, old_passwords, all_good
    std::string priority;  // high, medium, low
    std::string message;
    std::string action;    // empty for all_good
    // Nothing (all_good), the oldest item (old_password), the reuse data or
    // the old items.
    std::variant<std::monostate, OldItem, ReuseSuggestionData, OldSuggestionData> data;
};

struct StrengthDistribution {
    long long weak = 0;
    long long medium = 0;
    long long strong = 0;
    bool operator==(const StrengthDistribution&) const = default;
};

// Category to count, in order of first appearance.
using CategoryCounts = std::vector<std::pair<std::string, long long>>;

struct SummaryStats {
    long long total_entries = 0;
    long long weekly_changes = 0;
    long long old_passwords_90 = 0;
    long long old_passwords_365 = 0;
    long long reused_count = 0;  // distinct reused passwords
    long long weak_count = 0;
    CategoryCounts categories;
    StrengthDistribution strength_dist;
};

struct ActivityDay {
    long long count = 0;
    std::string day_name;  // "Mon", "Tue", ...
    bool operator==(const ActivityDay&) const = default;
};
// "YYYY-MM-DD" to its activity, oldest day first.
using ActivityHeatmap = std::vector<std::pair<std::string, ActivityDay>>;

class PasswordAnalytics {
public:
    explicit PasswordAnalytics(const Json& vault_data);

    const Json& vault_data() const { return *vault_data_; }
    // The document's entry list (an empty list when the key is missing).
    const Json& entries() const { return *entries_; }
    // The document's metadata (an empty map when the key is missing).
    const Json& metadata() const { return *metadata_; }

    // Passwords used by more than one entry.
    ReuseMap get_password_reuse() const;
    // Entries whose non-empty password is shorter than 12 characters, has
    // fewer than 3 character classes or is one of six common words.
    std::vector<WeakDetail> get_weak_passwords_details() const;
    // One detail per entry of every group of 2+ entries sharing a password.
    std::vector<ReusedDetail> get_reused_passwords_details() const;
    // Entries last changed strictly more than `days` ago (tolerant reading).
    std::vector<OldDetail> get_old_passwords_details(int days = 180) const;
    // Entries last changed strictly more than `days` ago (strict reading;
    // `updated`, or `created` only when the entry has no `updated` field).
    std::vector<OldItem> get_old_passwords(int days = 90) const;
    // Entries whose `updated` lies within the last 7 days (boundary counts).
    long long get_weekly_changes() const;
    Suggestion get_top_suggestion() const;
    SummaryStats get_summary_stats() const;
    CategoryCounts get_category_distribution() const;
    StrengthDistribution get_strength_distribution() const;
    // This unit's own 0..100 strength scale (not the core scorer's).
    static int _calculate_strength(std::string_view password);
    // One key per calendar day of the last `days` days, today included,
    // with the number of timeline events stamped that day.
    ActivityHeatmap get_activity_heatmap(int days = 7) const;

private:
    const Json& checked_entries() const;

    const Json* vault_data_;
    const Json* entries_;
    const Json* metadata_;
};

}  // namespace qf::analysis
