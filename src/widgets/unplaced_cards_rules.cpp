/*
 * Turns analytics results and the vault document into plain rows, texts and colours that cards can
 * draw without computing anything themselves. For the health monitor, health_issues() gathers
 * three lists, their total feeds health_score(), and the score picks a colour, while
 * fix_sections() and detail_sections() format the same lists through the shared helper
 * add_section(). The heatmap, expiry and insight functions stand alone. No state is kept between
 * calls, and the current time is passed in where it matters.
 */
#include "widgets/unplaced_cards_rules.h"

#include "analysis/entry_fields.h"
#include "app/log.h"
#include "app/palette.h"
#include "common/errors.h"
#include "core/crypto_basics.h"
#include "core/pytext.h"
#include "widgets/widget_kit.h"

#include <algorithm>
#include <string_view>

namespace qf::widgets {
namespace {

template <typename Detail>
std::string row_head(const Detail& detail, std::string_view score_prefix)
{
    return "🔐 " + detail.service + " | " + detail.username + " | " + std::string(score_prefix) +
           std::to_string(detail.security_score);
}

// Appends one popup section, or nothing for an empty list. The title carries the full count while
// rows stop at limit: 12 entries with a limit of 10 give "(12)" in the title, ten rows and "...
// and 2 more". The shared_with flag has an effect just for ReusedDetail.
template <typename Detail>
void add_section(std::vector<HealthSection>& out, const std::vector<Detail>& list, const std::string& title,
                 const char* colour, std::size_t limit, std::string_view score_prefix, bool shared_with)
{
    if (list.empty()) return;
    HealthSection section{title + " (" + std::to_string(list.size()) + ")", colour, {}, {}, {}};
    for (std::size_t i = 0; i < list.size() && i < limit; ++i) {
        std::string row = row_head(list[i], score_prefix);
        // Decided at compile time, because the template is also instantiated for detail types that
        // need not have a reused_with member.
        if constexpr (std::is_same_v<Detail, analysis::ReusedDetail>) {
            if (shared_with) {
                const auto& names = list[i].reused_with;
                std::string joined;
                // At most three names are written out and the rest are counted, so five names end
                // in " +2".
                for (std::size_t k = 0; k < names.size() && k < 3; ++k) joined += (k ? ", " : "") + names[k];
                row += " | Shared with: " + joined;
                if (names.size() > 3) row += " +" + std::to_string(names.size() - 3);
            }
        }
        section.rows.push_back(std::move(row));
        section.services.push_back(list[i].service);
    }
    if (list.size() > limit) section.more = "... and " + std::to_string(list.size() - limit) + " more";
    out.push_back(std::move(section));
}

}  // namespace

// Needs two passes, as each bar is scaled by the largest count of the week. Counts of 2, 0 and 4
// give fractions 0.5, 0 and 1; a week without activity gives 0 throughout instead of dividing by
// zero.
std::vector<HeatmapRow> heatmap_rows(const analysis::PasswordAnalytics& analytics)
{
    const analysis::ActivityHeatmap days = analytics.get_activity_heatmap(7);
    long long largest = 0;
    for (const auto& [date, day] : days) largest = std::max(largest, day.count);
    std::vector<HeatmapRow> rows;
    for (const auto& [date, day] : days) {
        rows.push_back({day.day_name, day.count,
                        largest > 0 ? static_cast<double>(day.count) / static_cast<double>(largest) : 0.0});
    }
    return rows;
}

std::vector<ExpiringItem> expiring_items(const Json& document, const core::DateTime& now, int window_days)
{
    std::vector<ExpiringItem> items;
    const auto entries = document.is_object() ? document.find("entries") : document.end();
    if (!document.is_object() || entries == document.end() || !entries->is_array()) return items;
    const core::DateTime limit = now.add_days(window_days);
    for (const Json& entry : *entries) {
        if (!entry.is_object()) continue;
        const auto metadata = entry.find("metadata");
        // Having no expiry date is normal, so such entries are passed over without a log line,
        // unlike a date that cannot be read.
        if (metadata == entry.end() || !metadata->is_object() || !metadata->contains("expiry_date")) continue;
        const std::string text = analysis::entry_text(*metadata, "expiry_date");
        const auto when = core::from_isoformat(text);
        // A time with a zone is refused too, since it cannot be compared with the local time in
        // now.
        if (!when || when->has_zone()) {
            app::log_error("widgets.expiring_passwords",
                           "[ERROR expiring_passwords.operation] " +
                               (when ? std::string("can't compare offset-naive and offset-aware datetimes")
                                     : "Invalid isoformat string: " + core::py_repr_str(text)));
            continue;
        }
        // There is no lower bound, so dates long past stay in the list as expired.
        if (*when > limit) continue;
        // Rounding down makes the sign meaningful: six hours ahead gives 0, which reads as today,
        // while six hours ago gives -1 and counts as expired.
        const long long days = core::whole_days_between(now, *when);
        items.push_back({analysis::entry_text(entry, "service", "Unknown"), days, days < 0});
    }
    // A stable sort keeps entries with the same day count in document order.
    std::stable_sort(items.begin(), items.end(),
                     [](const ExpiringItem& a, const ExpiringItem& b) { return a.days_until < b.days_until; });
    return items;
}

// Expired items must be tested first, because their negative day count would also pass the "<= 7"
// test. The count is negated for display, so -3 reads "3 days ago". Day 7 still gets the warning
// colour and day 8 the milder one.
ExpiryStatus expiry_status(const ExpiringItem& item)
{
    if (item.expired)
        return {"🔴 Expired " + std::to_string(-item.days_until) + " days ago", app::palette::ACCENT_ERROR};
    if (item.days_until == 0) return {"Warning: Expires today!", app::palette::ACCENT_WARNING};
    if (item.days_until <= 7)
        return {"Warning: Expires in " + std::to_string(item.days_until) + " days", app::palette::ACCENT_WARNING};
    return {"🟡 Expires in " + std::to_string(item.days_until) + " days", app::palette::TEXT_TERTIARY};
}

// An entry may appear in more than one of these lists, and count() then counts it once for each.
HealthIssues health_issues(const analysis::PasswordAnalytics& analytics)
{
    return {analytics.get_weak_passwords_details(), analytics.get_reused_passwords_details(),
            analytics.get_old_passwords_details(180)};
}

// Three issues give 55. Seven would give -5, which is raised to 0 before the narrowing to int.
int health_score(long long entries, long long issues)
{
    if (entries == 0) return 100;
    return static_cast<int>(std::max(0LL, 100 - 15 * issues));
}

// With health_score(), one issue (85) still shows the success colour, two (70) the warning colour
// and three (55) the error colour.
std::string health_colour(int score)
{
    if (score >= 80) return app::palette::TOAST_SUCCESS;
    if (score >= 60) return app::palette::ACCENT_WARNING;
    return app::palette::ACCENT_ERROR;
}

std::string fix_heading(long long issues) { return "[TOOLS] Fix " + std::to_string(issues) + " Password Issues"; }

std::vector<HealthSection> fix_sections(const HealthIssues& issues)
{
    std::vector<HealthSection> out;
    add_section(out, issues.weak, "Weak Passwords", app::palette::ACCENT_WARNING, FIX_POPUP_ROWS, "", false);
    add_section(out, issues.reused, "Reused Passwords", app::palette::ACCENT_ERROR, FIX_POPUP_ROWS, "", false);
    add_section(out, issues.old, "Old Passwords", app::palette::VIOLET_500, FIX_POPUP_ROWS, "", false);
    return out;
}

// Differs from fix_sections() in its longer limit, the "Score: " label and the names that share a
// reused password.
std::vector<HealthSection> detail_sections(const HealthIssues& issues)
{
    std::vector<HealthSection> out;
    add_section(out, issues.weak, "Warning: Weak Passwords", app::palette::ACCENT_WARNING, DETAILS_POPUP_ROWS,
                "Score: ", false);
    add_section(out, issues.reused, "🔄 Reused Passwords", app::palette::ACCENT_ERROR, DETAILS_POPUP_ROWS,
                "Score: ", true);
    add_section(out, issues.old, "🕐 Old Passwords", app::palette::VIOLET_500, DETAILS_POPUP_ROWS, "Score: ", false);
    return out;
}

std::string generate_replacement_password()
{
    static constexpr std::string_view ALPHABET =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*";
    // 26 + 26 + 10 + 8 characters. An edit to the alphabet stops the build until this number is
    // changed too, which catches a character dropped by accident.
    static_assert(ALPHABET.size() == 70);
    std::string password;
    for (int i = 0; i < 16; ++i) password += ALPHABET[core::secure_randbelow(ALPHABET.size())];
    return password;
}

// The match is exact and case-sensitive, so it needs the raw priority and not the upper-case text
// shown on the card.
std::string priority_colour(const std::string& priority)
{
    if (priority == "high") return app::palette::ACCENT_ERROR;
    if (priority == "medium") return app::palette::ACCENT_WARNING;
    if (priority == "low") return app::palette::ACCENT_SUCCESS;
    return app::palette::GRAY_500;
}

std::vector<InsightTile> insight_tiles(const analysis::SummaryStats& summary)
{
    return {
        {"📝", std::to_string(summary.weekly_changes) + " changed this week"},
        {"[TIME]", std::to_string(summary.old_passwords_90) + " > 90 days"},
        {"🔄", std::to_string(summary.reused_count) + " reused"},
        {"Warning:", std::to_string(summary.weak_count) + " weak"},
    };
}

}  // namespace qf::widgets
