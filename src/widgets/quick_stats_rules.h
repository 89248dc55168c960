// What the dashboard's quick-stats card shows, from one analytics instance:
// the entry total, the additions of the last seven days (by `created`), the
// security overview (weak by the analytics rule, distinct reused passwords,
// entries with a one-time code), the three largest categories, the most
// accessed entries and the strongest password's entry.
#pragma once

#include "analysis/password_analytics.h"
#include "core/dates.h"
#include "widgets/password_scores.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qf::widgets {

struct SecurityRow {
    std::string tag;     // "Warning", "OK" or "INFO"
    std::string text;
    std::string colour;
    bool operator==(const SecurityRow&) const = default;
};

struct QuickStatsView {
    long long total = 0;
    long long recent = 0;                           // created within 7 days
    std::string trend_text;                         // "↗ +2 this week" / "[->] No changes this week"
    std::string trend_colour;
    std::optional<std::vector<SecurityRow>> security;  // empty optional: the section failed (logged)
    std::vector<std::pair<std::string, long long>> top_categories;  // at most three
    std::vector<std::string> most_accessed;         // "  1. Mail (12x)"
    std::optional<std::string> best_password;       // "  Mail (92/100)"
};

// Throws qf::TypeError when the entries are not a list (the caller shows its
// error label). Unreadable `created` texts are logged ("[ERROR
// quick_stats.operation] ...") and not counted.
QuickStatsView quick_stats_view(const analysis::PasswordAnalytics& analytics, const core::DateTime& now,
                                PasswordScores* scores = nullptr);

// The core scorer's score, 0 for an empty password; by length (80 / 60 /
// 40 / 20 from 16 / 12 / 8 characters) when the scorer fails.
int best_password_score(const Json& entry, PasswordScores* scores = nullptr);

}  // namespace qf::widgets
