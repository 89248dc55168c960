// Rules of the four dashboard cards that no page places yet: the seven-day
// activity heatmap, the expiring passwords, the password health monitor and
// the smart insights.
#pragma once

#include "analysis/password_analytics.h"
#include "common/json_text.h"
#include "core/dates.h"

#include <optional>
#include <string>
#include <vector>

namespace qf::widgets {

// ---- activity heatmap --------------------------------------------------------
struct HeatmapRow {
    std::string day_name;  // "Mon"
    long long count = 0;
    double fraction = 0;   // count / largest count, 0 when every count is 0
    bool operator==(const HeatmapRow&) const = default;
};
// One row per day of the analytics' seven-day activity, oldest first.
std::vector<HeatmapRow> heatmap_rows(const analysis::PasswordAnalytics& analytics);

// ---- expiring passwords --------------------------------------------------------
inline constexpr int EXPIRY_WARNING_DAYS = 30;
inline constexpr std::size_t EXPIRING_CARDS = 10;
struct ExpiringItem {
    std::string service;
    long long days_until = 0;  // whole days from now, rounded down
    bool expired = false;
    bool operator==(const ExpiringItem&) const = default;
};
// Entries whose `metadata` map holds an `expiry_date` (ISO 8601 date or
// date-time, local) at or before now plus `window_days`, soonest first.
// A value that does not read is logged ("[ERROR
// expiring_passwords.operation] ...") and skipped.
std::vector<ExpiringItem> expiring_items(const Json& document, const core::DateTime& now,
                                         int window_days = EXPIRY_WARNING_DAYS);
struct ExpiryStatus {
    std::string text;
    std::string colour;
    bool operator==(const ExpiryStatus&) const = default;
};
ExpiryStatus expiry_status(const ExpiringItem& item);

// ---- password health monitor ---------------------------------------------------
inline constexpr std::size_t FIX_POPUP_ROWS = 10;
inline constexpr std::size_t DETAILS_POPUP_ROWS = 15;
struct HealthIssues {
    std::vector<analysis::WeakDetail> weak;
    std::vector<analysis::ReusedDetail> reused;
    std::vector<analysis::OldDetail> old;  // 180 days
    long long count() const { return static_cast<long long>(weak.size() + reused.size() + old.size()); }
};
HealthIssues health_issues(const analysis::PasswordAnalytics& analytics);
// 100 for an empty vault, else 100 - 15 per issue, not below 0.
int health_score(long long entries, long long issues);
// app::palette::TOAST_SUCCESS from 80, app::palette::ACCENT_WARNING from 60, else app::palette::ACCENT_ERROR.
std::string health_colour(int score);

struct HealthSection {
    std::string title;   // "Weak Passwords (12)"
    std::string colour;
    std::vector<std::string> rows;
    std::string more;    // "... and 2 more", or empty
    // Services of the listed rows, in row order (the fix popup's buttons).
    std::vector<std::string> services;
};
// "[TOOLS] Fix {n} Password Issues".
std::string fix_heading(long long issues);
// The fix popup's sections (non-empty lists only, ten rows each).
std::vector<HealthSection> fix_sections(const HealthIssues& issues);
// The details popup's sections (non-empty lists only, fifteen rows each).
std::vector<HealthSection> detail_sections(const HealthIssues& issues);

// 16 characters of the ASCII letters, the digits and "!@#$%^&*", each drawn
// from the operating system's secure source.
std::string generate_replacement_password();

// ---- smart insights ------------------------------------------------------------
// app::palette::ACCENT_ERROR high, app::palette::ACCENT_WARNING medium, app::palette::ACCENT_SUCCESS low,
// app::palette::GRAY_500 otherwise.
std::string priority_colour(const std::string& priority);
struct InsightTile {
    std::string icon;
    std::string text;
    bool operator==(const InsightTile&) const = default;
};
// The four tiles of the summary: changed this week, older than 90 days,
// reused, weak.
std::vector<InsightTile> insight_tiles(const analysis::SummaryStats& summary);

}  // namespace qf::widgets
