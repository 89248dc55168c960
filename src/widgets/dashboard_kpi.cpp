/*
 * Works out what the KPI cards show from the document and a clock value passed in, without
 * touching a widget. Timeline events flow through events_24h into hourly_counts, whose result
 * feeds both the peak line and, through hourly_bars, the chart. kpi_view fills the lock state
 * first, then the activity and alerts cards in separate guarded actions, so one failing card does
 * not hold back the other. A card is stored in the view only once it is complete.
 */
#include "widgets/dashboard_kpi.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "common/errors.h"
#include "core/i18n.h"
#include "core/pytext.h"
#include "widgets/widget_kit.h"

#include <algorithm>
#include <charconv>

namespace qf::widgets {
namespace {

constexpr std::string_view kUnit = "widgets.dashboard";

// Reads a whole text as an integer or gives nothing. from_chars accepts no leading plus sign, so
// one is skipped by hand. "09" gives 9, while "9h", a blank text and a number too large for int
// give nothing.
std::optional<int> whole_number(std::string_view text)
{
    const std::string trimmed = core::py_strip(text);
    int value = 0;
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The pointer leads into the document and is valid only while that document stays unchanged.
const Json* timeline_of(const Json& document)
{
    if (!document.is_object()) return nullptr;
    const auto metadata = document.find("metadata");
    if (metadata == document.end() || !metadata->is_object()) return nullptr;
    const auto timeline = metadata->find("timeline");
    return timeline != metadata->end() && timeline->is_array() ? &*timeline : nullptr;
}

// An empty string covers an event that is not a map as well as a missing or non-text stamp;
// event_hour finds no colon in it and gives no hour.
std::string stamp_of(const Json& event)
{
    if (!event.is_object()) return {};
    const auto it = event.find("timestamp");
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<Json> events_24h(const Json* document, const core::DateTime& now)
{
    std::vector<Json> events;
    if (document == nullptr) return events;
    const Json* timeline = timeline_of(*document);
    if (timeline == nullptr) return events;
    const core::DateTime since = now.add_seconds(-86400);
    for (const Json& event : *timeline) {
        const auto when = core::from_isoformat(stamp_of(event));
        // A stamp with a zone is dropped before it can be compared with the zone-less limit. The
        // limit itself is inclusive, so an event exactly 86400 seconds old is kept. There is no
        // upper limit, so stamps later than now are kept too.
        if (!when || when->has_zone() || *when < since) continue;
        events.push_back(event);
    }
    return events;
}

// Cuts the hour out of the text without parsing the full stamp: a stamp ending in "T09:30:00"
// leaves "09" and gives 9, and a bare "14:05" gives 14. With a "T" but no colon after it, the rest
// of the text is taken as the hour.
std::optional<int> event_hour(const Json& event)
{
    const std::string stamp = stamp_of(event);
    std::string_view part = stamp;
    const auto t = part.find('T');
    if (t != std::string_view::npos) {
        part = part.substr(t + 1);
        part = part.substr(0, part.find(':'));
    } else {
        const auto colon = part.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        part = part.substr(0, colon);
    }
    const auto hour = whole_number(part);
    if (!hour || *hour < 0 || *hour > 23) return std::nullopt;
    return hour;
}

HourCounts hourly_counts(const std::vector<Json>& events)
{
    HourCounts counts{};
    for (const Json& event : events) {
        // event_hour yields only 0 to 23, which keeps the index within the 24 counters. An event
        // without a readable hour is left out here but still counts in the card's number of
        // actions.
        if (const auto hour = event_hour(event)) ++counts[static_cast<std::size_t>(*hour)];
    }
    return counts;
}

std::optional<int> peak_hour(const HourCounts& counts)
{
    const auto best = std::max_element(counts.begin(), counts.end());
    // A largest count of 0 means that no event had an hour. Without this test max_element would
    // point at the first counter and midnight would be named as the peak.
    if (*best == 0) return std::nullopt;
    return static_cast<int>(best - counts.begin());
}

std::vector<BarRect> hourly_bars(const HourCounts& counts, double width, double height)
{
    std::vector<BarRect> bars;
    if (width < 10 || height < 10) return bars;
    const int largest = *std::max_element(counts.begin(), counts.end());
    if (largest == 0) return bars;
    const double bar_width = width / 24.0;
    const double bottom = height - 2;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        // The cast makes this a floating-point division; with integers every count below the
        // largest would give a height of 0.
        const double bar_height = static_cast<double>(counts[i]) / largest * (height - 4);
        bars.push_back({static_cast<double>(i) * bar_width + 1, bottom - bar_height,
                        static_cast<double>(i + 1) * bar_width - 1, bottom});
    }
    return bars;
}

void fill_lock_state(KpiView& view, const Json* document, bool unlocked)
{
    view.top_state = unlocked ? core::tr("dashboard.unlocked", "UNLOCKED") : core::tr("dashboard.locked", "LOCKED");
    view.top_colour = unlocked ? app::palette::dashboard::GREEN : app::palette::dashboard::RED;

    if (unlocked) {
        // Set before the stamp is read and with no last line, so a missing or unreadable
        // last_unlock still shows the unlocked state and leaves the earlier line alone.
        view.vault = {core::tr("dashboard.unlocked", "Déverrouillé"), app::palette::dashboard::GREEN, "🔓",
                      std::nullopt};
        app::run_action(
            {.tag = "dashboard.operation", .unit = "widgets.dashboard", .text = app::FailureText::text}, [&] {
                const Json* metadata = nullptr;
                if (document != nullptr && document->is_object() && document->contains("metadata")) {
                    metadata = &(*document)["metadata"];
                }
                if (metadata != nullptr && metadata->is_object() && metadata->contains("last_unlock")) {
                    const Json& stamp = (*metadata)["last_unlock"];
                    const auto when =
                        stamp.is_string() ? core::from_isoformat(stamp.get_ref<const std::string&>()) : std::nullopt;
                    // A last_unlock that is present but null or not text takes this path too, and
                    // the enclosing action handles the exception.
                    if (!when) throw ValueError("Invalid isoformat string: " + core::py_repr(stamp));
                    view.vault.last_line = core::tr("dashboard.last", "Dernier") + ": " + when->strftime("%H:%M");
                }
            });
    } else {
        // The empty string, unlike an empty optional, replaces the line, so locking removes the
        // last unlock time from the card.
        view.vault = {core::tr("dashboard.locked", "Verrouillé"), app::palette::dashboard::RED, "🔒", std::string()};
    }
}

KpiView kpi_view(const Json* document, bool unlocked, const core::DateTime& now, PasswordScores* scores)
{
    KpiView view;
    fill_lock_state(view, document, unlocked);

    app::run_action({.unit = kUnit, .lead = "refresh_kpi_activity: ", .text = app::FailureText::text}, [&] {
        const std::vector<Json> events = events_24h(document, now);
        ActivityCardView activity;
        activity.count_text = std::to_string(events.size()) + " " + core::tr("dashboard.actions", "actions");
        activity.per_hour = hourly_counts(events);
        const auto peak = peak_hour(activity.per_hour);
        activity.peak_line = peak ? core::tr("dashboard.peak", "Pic") + ": " + std::to_string(*peak) + "h" : "—";
        view.activity = std::move(activity);
    });

    app::run_action({.unit = kUnit, .lead = "refresh_kpi_alerts: ", .text = app::FailureText::text}, [&] {
        AlertsCardView alerts;
        // get_warnings deals with its own failures and returns what it has gathered, so an
        // unreadable entry lowers the count rather than leaving the card without an update.
        alerts.warnings = get_warnings(document, scores);
        const std::size_t n = alerts.warnings.size();
        alerts.count_text = std::to_string(n) + " warning" + (n > 1 ? "s" : "");
        for (std::size_t i = 0; i < n && i < 5; ++i) alerts.icons += "Warning:";
        alerts.details_enabled = n > 0;
        view.alerts = std::move(alerts);
    });
    return view;
}

}  // namespace qf::widgets
