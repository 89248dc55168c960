/*
 * Turns the vault document's timeline into a sorted list of events, and derives from that list
 * what a history view shows or exports. Loading comes first: it normalises every field to text and
 * lower-cases the type, which the filter and the icon choice then compare exactly. Filtering
 * returns a new list, while grouping returns positions into the list it was given. Counts, day
 * labels and row times parse the timestamp text again through one shared helper, so they agree on
 * which timestamps are readable. Apart from clearing, nothing here alters the document.
 */
#include "analysis/history_timeline.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/text.h"
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/pytext.h"
#include "vault/vault_document.h"

#include <algorithm>
#include <exception>

namespace qf::analysis {
namespace {

constexpr std::string_view kUnit = "analysis.history_timeline";

// A field of a timeline item as text: texts as they are, a missing or null
// value gives `fallback`, other values their JSON form.
std::string field(const Json& item, const char* key, const char* fallback)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    return json_dumps(*it);
}

// An empty result means unreadable, and the callers then fall back to raw text or leave the event
// out of a count.
std::optional<core::DateTime> readable(const std::string& timestamp)
{
    if (timestamp.empty()) return std::nullopt;
    return core::from_isoformat(timestamp);
}

QString prefix(const std::string& text, std::size_t n)
{
    return QString::fromStdString(core::py_prefix(text, n));
}

// Appends one CSV field, quoting it only when needed: say "hi" is written as "say ""hi""", while
// plain text goes out untouched.
void append_field(std::string& out, const std::string& value)
{
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        out += value;
        return;
    }
    out += '"';
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::vector<HistoryEvent> load_timeline_events(const Json& vault_data)
{
    std::vector<HistoryEvent> events;
    // The list is declared outside the action and filled by reference, so after a logged failure
    // the sort and the return still work on whatever it holds.
    app::run_action({.unit = kUnit, .lead = "load_events: ", .text = app::FailureText::text}, [&] {
        if (!vault_data.is_object()) throw qf::TypeError("the vault document is not a map");
        const auto meta = vault_data.find("metadata");
        if (meta != vault_data.end() && !meta->is_null()) {
            if (!meta->is_object()) throw qf::TypeError("the vault metadata is not a map");
            const auto timeline = meta->find("timeline");
            if (timeline != meta->end() && !timeline->is_null()) {
                if (!timeline->is_array()) throw qf::TypeError("the vault timeline is not a list");
                events.reserve(timeline->size());
                for (const Json& item : *timeline) {
                    if (!item.is_object()) continue;
                    events.push_back({field(item, "timestamp", ""), core::py_lower(field(item, "origin", "system")),
                                      field(item, "action", "unknown"), field(item, "details", "")});
                }
            }
        }
    });
    // Compares text, not instants, so timestamps with different UTC offsets are ordered by their
    // written digits. The strict comparison is required by the sort, and stability keeps equal
    // timestamps in timeline order.
    std::stable_sort(events.begin(), events.end(),
                     [](const HistoryEvent& a, const HistoryEvent& b) { return a.timestamp > b.timestamp; });
    return events;
}

std::vector<HistoryEvent> filter_events(const std::vector<HistoryEvent>& events, std::string_view type_filter,
                                        std::string_view search)
{
    const std::string needle = core::py_lower(search);
    const bool all = type_filter == "all";
    std::vector<HistoryEvent> out;
    for (const HistoryEvent& event : events) {
        // An exact comparison: the filter must be given in lower case to match the types produced
        // by loading.
        if (!all && event.type != type_filter) continue;
        if (!needle.empty() && core::py_lower(event.action).find(needle) == std::string::npos &&
            core::py_lower(event.details).find(needle) == std::string::npos &&
            core::py_lower(event.type).find(needle) == std::string::npos) {
            continue;
        }
        out.push_back(event);
    }
    return out;
}

HistoryCounts count_events(const std::vector<HistoryEvent>& events, const core::DateTime& now)
{
    HistoryCounts counts;
    counts.total = events.size();
    const auto today_start =
        core::DateTime::from_parts(now.year(), now.month(), now.day()).value_or(core::DateTime());
    // With `now` at 15 May 14:00, today starts on 15 May 00:00 and the week on 8 May 00:00. There
    // is no upper bound, so a timestamp later than `now` counts in both, and each event of today
    // is also one of the week.
    const core::DateTime week_start = today_start.add_days(-7);
    for (const HistoryEvent& event : events) {
        const auto when = readable(event.timestamp);
        if (!when) continue;
        if (*when >= today_start) ++counts.today;
        if (*when >= week_start) ++counts.week;
    }
    return counts;
}

QString day_label(const std::string& timestamp, const QDate& today)
{
    if (timestamp.empty()) return app::trq("history.date.unknown", "Date inconnue");
    if (const auto when = readable(timestamp)) {
        const QDate day = when->date();
        if (day == today) return app::trq("history.date.today", "Aujourd’hui");
        if (day == today.addDays(-1)) return app::trq("history.date.yesterday", "Hier");
        return QString::fromStdString(when->strftime("%B %d, %Y"));
    }
    // Reached only when parsing failed: "2024-13-45 x" gives the label "2024-13-45", whereas
    // "soon" is too short and joins the unknown dates.
    if (core::py_len(timestamp) >= 10) return prefix(timestamp, 10);
    return app::trq("history.date.unknown", "Date inconnue");
}

QString event_time_text(const std::string& timestamp)
{
    if (const auto when = readable(timestamp)) return QString::fromStdString(when->strftime("%H:%M"));
    if (core::py_len(timestamp) >= 5) return prefix(timestamp, 5);
    return QStringLiteral("—");
}

// Groups by label text rather than by date, so events sharing a label join one group even when
// others stand between them. The stored positions are valid only for the same, unchanged `events`
// list.
std::vector<DayGroup> group_by_day(const std::vector<HistoryEvent>& events, const QDate& today)
{
    std::vector<DayGroup> groups;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const QString label = day_label(events[i].timestamp, today);
        // Groups are few (one per day shown): a linear look-up is enough.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const DayGroup& g) { return g.label == label; });
        // Insertion may reallocate the vector, so the iterator is taken from its result before
        // being used below.
        if (it == groups.end()) it = groups.insert(groups.end(), DayGroup{label, {}});
        it->events.push_back(i);
    }
    return groups;
}

QString event_count_text(std::size_t n)
{
    // Zero takes the singular, as French does.
    if (n <= 1) return app::trq("history.count.single", "{n} événement", {{"n", n}});
    return app::trq("history.count.plural", "{n} événements", {{"n", n}});
}

QString event_type_icon(std::string_view type)
{
    if (type == "vault") return QStringLiteral("🔐");
    if (type == "generator") return QStringLiteral("🎲");
    if (type == "system") return QStringLiteral("⚙️");
    return QStringLiteral("📌");
}

// The two flags are independent: an empty timeline with a filter set gives the "no events"
// headline together with the hint to adjust the filters.
EmptyState empty_state(bool any_loaded, bool narrowed)
{
    EmptyState state;
    state.headline = any_loaded ? app::trq("history.empty.no_match", "Aucun événement ne correspond")
                                : app::trq("history.empty.no_events", "Aucun événement pour le moment");
    state.hint = narrowed
                     ? app::trq("history.empty.adjust_filters", "Essaie d’ajuster tes filtres")
                     : app::trq("history.empty.start_using", "Commence à utiliser Quillforge pour voir l’activité ici");
    return state;
}

std::string history_csv(const std::vector<HistoryEvent>& events)
{
    std::string out = "Timestamp,Type,Action,Details\r\n";
    // 96 bytes per event is only an estimate to limit reallocations; longer rows still grow the
    // string.
    out.reserve(out.size() + events.size() * 96);
    for (const HistoryEvent& event : events) {
        append_field(out, event.timestamp);
        out += ',';
        append_field(out, event.type);
        out += ',';
        append_field(out, event.action);
        out += ',';
        append_field(out, event.details);
        out += "\r\n";
    }
    return out;
}

QString default_history_csv_name(const core::DateTime& now)
{
    // For 3 May 2024 at 09:07:05 this gives history_20240503_090705.csv.
    return QString::fromStdString(now.strftime("history_%Y%m%d_%H%M%S.csv"));
}

void write_history_csv(const std::filesystem::path& path, const std::vector<HistoryEvent>& events)
{
    core::write_file_atomic(path, history_csv(events), core::export_write_options());
}

// The qualifier matters: an unqualified call would find this function itself and recurse.
void clear_timeline(Json& vault_data) { vault::clear_timeline(vault_data); }

}  // namespace qf::analysis
