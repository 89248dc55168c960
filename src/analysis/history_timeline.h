// The rules of the history page, without a window: the vault timeline's
// events as the page lists them (newest first), the type filter and the
// search, the three counts, the day groups with their labels and times, the
// texts of counts and empty states, the CSV export and the clearing.
//
// Events: each timeline item that is a map gives one event of four texts:
// timestamp (`timestamp`, empty when missing), type (`origin` lower-cased,
// "system" when missing), action (`action`, "unknown" when missing) and
// details (`details`, empty when missing); a value that is not a text is
// taken in its JSON form. Items that are not maps are skipped. Events are
// sorted by timestamp text, descending; equal texts keep timeline order.
//
// Dates: a timestamp is readable when it is an ISO 8601 date-time ("Z" read
// as UTC); its own wall-clock date and time are what the labels, the time
// and the counts use. "Today" is the clock's local date.
#pragma once

#include "common/json_text.h"
#include "core/dates.h"

#include <QString>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qf::analysis {

struct HistoryEvent {
    std::string timestamp;
    std::string type;
    std::string action;
    std::string details;
    bool operator==(const HistoryEvent&) const = default;
};

// The type filters, in the order of their buttons.
inline constexpr std::string_view HISTORY_FILTERS[] = {"all", "vault", "generator", "system"};

// The events of a vault document's `metadata.timeline`, sorted. A document
// without one gives none. When reading fails (metadata or timeline of the
// wrong kind) the failure is logged "[ERROR] load_events: ..." and the
// events read so far are kept.
std::vector<HistoryEvent> load_timeline_events(const Json& vault_data);

// The events of `type_filter` ("all" keeps every type) whose action,
// details or type contains `search`, all lower-cased (an empty search keeps
// them all); in their order.
std::vector<HistoryEvent> filter_events(const std::vector<HistoryEvent>& events, std::string_view type_filter,
                                        std::string_view search);

// The three count cards, over every loaded event: today (at or after
// today's midnight), this week (at or after the midnight seven days before
// it) and the total; unreadable or empty timestamps count only in the total.
struct HistoryCounts {
    std::size_t today = 0;
    std::size_t week = 0;
    std::size_t total = 0;
    bool operator==(const HistoryCounts&) const = default;
};
HistoryCounts count_events(const std::vector<HistoryEvent>& events, const core::DateTime& now);

// Label of an event's day group: "Date inconnue" for an empty timestamp;
// "Aujourd’hui", "Hier" or the date as "%B %d, %Y" for a readable one; the
// first 10 characters of an unreadable one (or "Date inconnue" when shorter).
QString day_label(const std::string& timestamp, const QDate& today);
// Time shown on an event's row: "%H:%M" of a readable timestamp, the first
// 5 characters of an unreadable one, "—" otherwise.
QString event_time_text(const std::string& timestamp);

// Events of one day label, in list order; groups come in the order of
// their first event.
struct DayGroup {
    QString label;
    std::vector<std::size_t> events;  // positions in the grouped list
};
std::vector<DayGroup> group_by_day(const std::vector<HistoryEvent>& events, const QDate& today);

// "{n} événement" up to 1, "{n} événements" above.
QString event_count_text(std::size_t n);
// Icon of an event type: vault, generator, system, anything else.
QString event_type_icon(std::string_view type);

// The two lines of the empty list: no event at all or none matching; then
// the hint to adjust the filters (when a search text or a type filter is
// set) or to start using the program.
struct EmptyState {
    QString headline;
    QString hint;
};
EmptyState empty_state(bool any_loaded, bool narrowed);

// The CSV of the events, in their order: UTF-8 without byte-order mark, CR
// LF after every row, a field quoted only when it holds a comma, a double
// quote, CR or LF (quotes doubled); header "Timestamp,Type,Action,Details".
std::string history_csv(const std::vector<HistoryEvent>& events);
// "history_%Y%m%d_%H%M%S.csv" at `now`.
QString default_history_csv_name(const core::DateTime& now);
// Writes history_csv(events) to `path` through the crash-safe writer
// (replacing any file there). Throws the writer's errors.
void write_history_csv(const std::filesystem::path& path, const std::vector<HistoryEvent>& events);

// Empties the document's timeline: `metadata` becomes a map when it is not
// one, its `timeline` an empty list; every other key stays.
void clear_timeline(Json& vault_data);

}  // namespace qf::analysis
