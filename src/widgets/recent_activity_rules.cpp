/*
 * Turns raw history records into display items by matching substrings in their label.
 * get_recent_history orders the records by time text and passes the ones it keeps to
 * format_activity_from_app, which walks an ordered chain of tests and sets an action code and a
 * text. activity_icon and activity_color look that code up later, so the codes set in the chain
 * and those in KINDS must stay in step. The age is worked out separately, by format_relative_time,
 * from the time text the item carries.
 */
#include "widgets/recent_activity_rules.h"

#include "app/palette.h"
#include "common/errors.h"
#include "core/pytext.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace qf::widgets {
namespace {

// One character but three bytes in UTF-8, which is why the code below skips DASH.size() bytes and
// not one.
constexpr std::string_view DASH = "—";

// True as soon as one needle is found. The comparison is byte for byte, so callers lower-case the
// text first.
bool has_any(std::string_view text, std::initializer_list<std::string_view> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [text](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

// A record field as text: missing or null gives "", another kind its
// Python text form.
std::string field_text(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return core::py_str(*it);
}

// The presence of the key decides, not its value: a record whose `ts` is null gives "" even when
// it also has a `timestamp`.
std::string time_text_of(const Json& record)
{
    if (record.contains("ts")) return field_text(record, "ts");
    if (record.contains("timestamp")) return field_text(record, "timestamp");
    return {};
}

// With the service "Mail", the verb "Copied" and the suffix " password" this gives: Copied "Mail"
// password. Without a service the fallback is the whole text, and verb and suffix go unused.
std::string quoted_or(const std::optional<std::string>& service, std::string_view verb, std::string_view suffix,
                      std::string_view fallback)
{
    if (!service) return std::string(fallback);
    return std::string(verb) + " \"" + *service + "\"" + std::string(suffix);
}

struct Kind {
    std::string_view action;
    std::string_view icon;
    std::string_view colour;
};

// Looked up by exact code, so the order of the rows has no effect. The array size must follow the
// number of rows: too small does not compile, too large leaves rows with an empty code.
constexpr std::array<Kind, 10> KINDS = {{
    {"unlock", "🔓", app::palette::ACCENT_SUCCESS},
    {"lock", "🔒", app::palette::GRAY_500},
    {"add_entry", "+", app::palette::ACCENT_SUCCESS},
    {"edit_entry", "✏️", app::palette::ACCENT_PRIMARY},
    {"delete_entry", "Delete", app::palette::ACCENT_ERROR},
    {"copy_password", "", app::palette::ACCENT_WARNING},
    {"change_master_password", "🔑", app::palette::VIOLET_500},
    {"backup", "💾", app::palette::ACCENT_PRIMARY},
    {"generate_password", "⚡", app::palette::PURPLE_500},
    {"clipboard", "", app::palette::ACCENT_WARNING},
}};
// Also serves the code "unknown", which the last two branches of format_activity_from_app set and
// which has no row in KINDS.
constexpr Kind OTHER_KIND{"unknown", "📋", app::palette::TEXT_TERTIARY};

// The reference is to a constant with static storage, so the views taken from it stay valid after
// the call.
const Kind& kind_of(std::string_view action)
{
    for (const Kind& kind : KINDS) {
        if (kind.action == action) return kind;
    }
    return OTHER_KIND;
}

// The record the vault page writes for a manual backup: the label it gives
// every code without one, then "profile=<profile>" and nothing else (the CSV
// and audit-report exports share the label but name their file).
bool is_manual_backup_record(std::string_view details)
{
    // "Action coffre — profile=Work" splits into the label and "profile=Work" and is accepted.
    const auto dash = details.find(DASH);
    if (dash == std::string_view::npos) return false;
    if (core::py_strip(details.substr(0, dash)) != core::VAULT_ACTION_FALLBACK_LABEL) return false;
    const std::string rest = core::py_strip(details.substr(dash + DASH.size()));
    // A "|" or a second dash means that more than the profile follows, as in "profile=Work |
    // list.csv", so the record is not a manual backup.
    return rest.starts_with("profile=") && rest.find('|') == std::string::npos &&
           rest.find(DASH) == std::string::npos;
}

}  // namespace

// The blank before the dash stays: "Ajout — Mail" gives "Ajout ". The substring tests don't mind
// it, and the branch that displays the label strips it.
std::string record_action_label(std::string_view details)
{
    const auto dash = details.find(DASH);
    return std::string(dash == std::string_view::npos ? details : details.substr(0, dash));
}

std::optional<std::string> extract_service_from_text(std::string_view details)
{
    // "Ajout — Mail | user1 — x" is cut to " Mail | user1 ", stripped, then cut at the bar to
    // "Mail ", which needs the second strip.
    const auto dash = details.find(DASH);
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view rest = details.substr(dash + DASH.size());
    const auto next = rest.find(DASH);
    if (next != std::string_view::npos) rest = rest.substr(0, next);
    std::string service = core::py_strip(rest);
    const auto bar = service.find('|');
    if (bar != std::string::npos) service = core::py_strip(std::string_view(service).substr(0, bar));
    if (service.empty() || service.starts_with("profile=")) return std::nullopt;
    return service;
}

// The label and the origin are lower-cased for the tests, while the displayed texts are taken from
// the originals and keep their case.
ActivityItem format_activity_from_app(const core::HistoryEntry& record)
{
    if (!record.is_object()) throw TypeError("history record is not a map");
    const std::string details = field_text(record, "details");
    const std::string origin = field_text(record, "origin");
    const std::string label = core::py_lower(record_action_label(details));
    const std::string o = core::py_lower(origin);
    ActivityItem item;
    item.time = time_text_of(record);
    const auto set = [&item](std::string_view action, std::string text) {
        item.action = std::string(action);
        item.text = std::move(text);
    };

    // The order of the tests matters. "unlock" contains "lock" and "déverrouill" contains
    // "verrouill", so unlocking must be tested before locking. The master password comes before
    // the edit test, or a label such as "mot de passe maître modifié" would read as an edited
    // entry.
    if (has_any(label, {"déverrouill", "unlock"})) {
        set("unlock", "Unlocked vault");
    } else if (has_any(label, {"mot de passe maître", "master password"})) {
        set("change_master_password", "Changed master password");
    } else if (has_any(label, {"verrouill", "lock"})) {
        set("lock", "Locked vault");
    } else if (has_any(label, {"ajout", "add", "création"})) {
        set("add_entry", quoted_or(extract_service_from_text(details), "Added", "", "Added entry"));
    } else if (has_any(label, {"modif", "edit"})) {
        set("edit_entry", quoted_or(extract_service_from_text(details), "Edited", "", "Edited entry"));
    } else if (has_any(label, {"supprim", "delet"})) {
        set("delete_entry", quoted_or(extract_service_from_text(details), "Deleted", "", "Deleted entry"));
    } else if (has_any(label, {"copi", "copy"})) {
        set("copy_password", quoted_or(extract_service_from_text(details), "Copied", " password", "Copied password"));
    } else if (has_any(label, {"backup", "sauvegarde"}) || is_manual_backup_record(details)) {
        set("backup", "Created backup");
    } else if (has_any(o, {"generator"}) || has_any(label, {"générateur"})) {
        set("generate_password", "Generated password");
    } else if (has_any(o, {"clipboard"}) || has_any(label, {"presse-papiers"})) {
        // The source is the part of the origin between the first and the second colon:
        // "clipboard:vault:x" gives "from vault". Without a second colon find returns npos and the
        // whole rest is kept.
        std::string text = "Copied to clipboard";
        const auto colon = origin.find(':');
        if (colon != std::string::npos) {
            std::string_view source = std::string_view(origin).substr(colon + 1);
            source = source.substr(0, source.find(':'));
            text += " from " + std::string(source);
        }
        set("clipboard", std::move(text));
    } else if (details.find(DASH) != std::string::npos) {
        set("unknown", core::py_strip(record_action_label(details)));
    } else {
        set("unknown", details);
    }
    return item;
}

std::vector<ActivityItem> get_recent_history(const std::vector<core::HistoryEntry>& history, std::size_t limit)
{
    // Sorts pointers, so neither the records nor the caller's list are moved or copied. They point
    // into `history`, which must stay unchanged during the call.
    std::vector<std::pair<std::string, const core::HistoryEntry*>> order;
    order.reserve(history.size());
    for (const core::HistoryEntry& record : history) {
        // Checked for the whole list before the limit applies, so one bad record fails the call
        // even if it would not have been shown.
        if (!record.is_object()) throw TypeError("history record is not a map");
        order.emplace_back(time_text_of(record), &record);
    }
    // Text order equals time order as long as the time texts share one layout. Records without a
    // time sort last. The strict comparison and the stable sort together keep ties in list order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<ActivityItem> items;
    for (std::size_t i = 0; i < order.size() && i < limit; ++i) {
        items.push_back(format_activity_from_app(*order[i].second));
    }
    return items;
}

std::string format_relative_time(std::string_view time_text, const core::DateTime& now)
{
    if (time_text.empty()) return "Unknown time";
    const auto then = core::from_isoformat(time_text);
    // A time with a zone is not subtracted from the local `now`; its text is shown as it is.
    if (!then || then->has_zone()) return std::string(time_text);
    const double age = core::seconds_between(*then, now);
    const auto plural = [](long long n, std::string_view unit) {
        return std::to_string(n) + " " + std::string(unit) + (n > 1 ? "s" : "") + " ago";
    };
    if (age < 60) return "Just now";
    // The cast drops the fraction: 119 seconds give "1 minute ago" and 7199 seconds "1 hour ago".
    // Each branch starts at one full unit, so a count of 0 cannot occur.
    if (age < 3600) return plural(static_cast<long long>(age / 60), "minute");
    if (age < 86400) return plural(static_cast<long long>(age / 3600), "hour");
    if (age < 604800) return plural(static_cast<long long>(age / 86400), "day");
    return then->strftime("%b %d at %H:%M");
}

std::string_view activity_icon(std::string_view action) { return kind_of(action).icon; }
std::string_view activity_color(std::string_view action) { return kind_of(action).colour; }

}  // namespace qf::widgets
