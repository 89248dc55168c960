// The dashboard's three KPI cards and the top bar's lock state: what each
// shows after a refresh, from the open document and the clock.
//
// Activity counts the timeline events of the last 24 hours (local time),
// 24 bars by hour of the clock (0 to 23, not the last 24 hours in order)
// and the peak hour; when several hours are equally frequent the earliest
// hour of the day is named.
#pragma once

#include "common/json_text.h"
#include "core/dates.h"
#include "widgets/dashboard_alerts.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qf::widgets {

using HourCounts = std::array<int, 24>;

// Timeline events stamped (as a zone-less ISO 8601 time) at or after now
// minus 24 hours, in list order; unreadable stamps are skipped.
std::vector<Json> events_24h(const Json* document, const core::DateTime& now);
// The integer between the stamp's first "T" and the next ":" (without "T",
// before the first ":"); nothing when that is not an hour of the day.
std::optional<int> event_hour(const Json& event);
HourCounts hourly_counts(const std::vector<Json>& events);
std::optional<int> peak_hour(const HourCounts& counts);

// One bar of the activity canvas, in canvas pixels.
struct BarRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const BarRect&) const = default;
};
// Bars of the hours with events, scaled to the largest count; none while
// the canvas is narrower or lower than 10 px or without events.
std::vector<BarRect> hourly_bars(const HourCounts& counts, double width, double height);

struct VaultCardView {
    std::string state;                     // "Déverrouillé" / "Verrouillé"
    std::string colour;
    std::string icon;                      // "🔓" / "🔒"
    std::optional<std::string> last_line;  // empty optional: keep the line
};
struct ActivityCardView {
    std::string count_text;  // "3 actions"
    HourCounts per_hour{};
    std::string peak_line;   // "Pic: 9h" or "—"
};
struct AlertsCardView {
    std::string count_text;  // "0 warning", "1 warning", "2 warnings"
    std::string icons;       // "Warning:" once per warning, at most five
    bool details_enabled = false;
    std::vector<DashboardWarning> warnings;
};
struct KpiView {
    std::string top_state;   // "UNLOCKED" / "LOCKED"
    std::string top_colour;
    VaultCardView vault;
    std::optional<ActivityCardView> activity;  // empty: the step failed (logged), keep
    std::optional<AlertsCardView> alerts;      // empty: the step failed (logged), keep
};
KpiView kpi_view(const Json* document, bool unlocked, const core::DateTime& now,
                 PasswordScores* scores = nullptr);
// The lock state alone: the top bar's state and the vault card (the first
// steps of kpi_view, which scores no password).
void fill_lock_state(KpiView& view, const Json* document, bool unlocked);

}  // namespace qf::widgets
