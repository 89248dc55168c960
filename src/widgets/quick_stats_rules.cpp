/*
 * Turns the vault's entries into the counts, texts and colours of a QuickStatsView.
 * quick_stats_view() refuses entries that are not a list, then fills the view one section after
 * another through the helpers, which only read the entries. Missing fields fall back to a default
 * or leave the entry out, and a failure in the security section leaves just that section unfilled.
 */
#include "widgets/quick_stats_rules.h"

#include "analysis/entry_fields.h"
#include "app/log.h"
#include "app/palette.h"
#include "common/errors.h"
#include "core/password_score.h"
#include "core/pytext.h"
#include "widgets/widget_kit.h"

#include <algorithm>

namespace qf::widgets {
namespace {

constexpr std::string_view kUnit = "widgets.quick_stats";

long long recent_additions(const Json& entries, const core::DateTime& since)
{
    long long recent = 0;
    for (const Json& entry : entries) {
        const std::string created = analysis::entry_text(entry, "created");
        if (created.empty()) continue;
        const auto when = core::from_isoformat(created);
        // A time with a zone has no defined order against the zoneless limit, so it is logged and
        // skipped like an unreadable one. An entry without a creation time is skipped silently.
        if (!when || when->has_zone()) {
            app::log_error(kUnit, "[ERROR quick_stats.operation] " +
                                      (when ? std::string("can't compare offset-naive and offset-aware datetimes")
                                            : "Invalid isoformat string: " + core::py_repr_str(created)));
            continue;
        }
        // The limit itself counts: with now at 15 March 10:00, an entry made on 8 March at 10:00
        // is recent. There is no upper limit, so a future date counts too.
        if (*when >= since) ++recent;
    }
    return recent;
}

std::vector<SecurityRow> security_rows(const analysis::PasswordAnalytics& analytics, long long total)
{
    const long long weak = static_cast<long long>(analytics.get_weak_passwords_details().size());
    const long long reused = static_cast<long long>(analytics.get_password_reuse().size());
    long long totp = 0;
    for (const Json& entry : analytics.entries()) {
        if (!analysis::entry_text(entry, "totp_secret").empty()) ++totp;
    }
    return {
        {weak > 0 ? "Warning" : "OK", std::to_string(weak) + " weak password(s)",
         weak > 0 ? app::palette::ACCENT_ERROR : app::palette::TOAST_SUCCESS},
        {reused > 0 ? "Warning" : "OK", std::to_string(reused) + " reused password(s)",
         reused > 0 ? app::palette::ORANGE_500 : app::palette::TOAST_SUCCESS},
        {"INFO", std::to_string(totp) + "/" + std::to_string(total) + " with 2FA", app::palette::SKY_400},
    };
}

std::vector<std::pair<std::string, long long>> top_categories(const Json& entries)
{
    std::vector<std::pair<std::string, long long>> counts;
    for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        std::string category = core::py_strip(analysis::entry_text(entry, "category"));
        // Blank and missing categories join those really named "Other". Names are compared
        // exactly, so "Work" and "work" are counted apart.
        if (category.empty()) category = "Other";
        const auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == category; });
        if (it == counts.end()) {
            counts.emplace_back(category, 1);
        } else {
            ++it->second;
        }
    }
    // The stable sort keeps ties in order of first appearance: Bank 2, Mail 3, Work 2, Shop 2
    // gives Mail, Bank, Work.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (counts.size() > 3) counts.resize(3);
    return counts;
}

// Missing or malformed metadata gives 0, which keeps the entry out of most_accessed().
long long access_count(const Json& entry)
{
    if (!entry.is_object()) return 0;
    const auto metadata = entry.find("metadata");
    if (metadata == entry.end() || !metadata->is_object()) return 0;
    return analysis::entry_int(*metadata, "access_count");
}

std::vector<std::string> most_accessed(const Json& entries)
{
    // Points into entries, which must stay unchanged until the lines are built.
    std::vector<std::pair<long long, const Json*>> accessed;
    for (const Json& entry : entries) {
        const long long count = access_count(entry);
        if (count > 0) accessed.emplace_back(count, &entry);
    }
    std::stable_sort(accessed.begin(), accessed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < accessed.size() && i < 3; ++i) {
        lines.push_back("  " + std::to_string(i + 1) + ". " + analysis::entry_text(*accessed[i].second, "service", "Unknown") +
                        " (" + std::to_string(accessed[i].first) + "x)");
    }
    return lines;
}

}  // namespace

int best_password_score(const Json& entry, PasswordScores* scores)
{
    const std::string password = analysis::entry_text(entry, "password");
    if (password.empty()) return 0;
    try {
        return scores != nullptr ? scores->score(password) : core::score_single_password(password).score;
    } catch (...) {
        // If scoring throws, the length alone decides: 13 gives 60, 7 gives 20.
        const std::size_t length = core::py_len(password);
        return length >= 16 ? 80 : length >= 12 ? 60 : length >= 8 ? 40 : 20;
    }
}

QuickStatsView quick_stats_view(const analysis::PasswordAnalytics& analytics, const core::DateTime& now,
                                PasswordScores* scores)
{
    const Json& entries = analytics.entries();
    if (!entries.is_array()) throw TypeError("the vault's entries are not a list");
    QuickStatsView view;
    view.total = static_cast<long long>(entries.size());
    view.recent = recent_additions(entries, now.add_days(-7));
    if (view.recent > 0) {
        view.trend_text = "↗ +" + std::to_string(view.recent) + " this week";
        view.trend_colour = app::palette::ACCENT_SUCCESS;
    } else {
        view.trend_text = "[->] No changes this week";
        view.trend_colour = app::palette::TEXT_TERTIARY;
    }
    // security is assigned only when all rows are ready, so a failure leaves no partial list and
    // the later sections still get filled.
    try {
        view.security = security_rows(analytics, view.total);
    } catch (...) {
        app::log_debug(kUnit, "[QuickStats] security section error: " + current_error_text());
    }
    if (view.total > 0) view.top_categories = top_categories(entries);
    view.most_accessed = most_accessed(entries);

    int best = 0;
    const Json* best_entry = nullptr;
    for (const Json& entry : entries) {
        const int score = best_password_score(entry, scores);
        // Strictly greater, so the first of equal scores wins. If every score is 0, best_entry
        // stays null and no best password is shown.
        if (score > best) {
            best = score;
            best_entry = &entry;
        }
    }
    if (best_entry != nullptr) {
        view.best_password =
            "  " + analysis::entry_text(*best_entry, "service", "Unknown") + " (" + std::to_string(best) + "/100)";
    }
    return view;
}

}  // namespace qf::widgets
