// How the recent-activity card reads the activity history: the newest
// records first, each turned into an action kind with its icon, colour,
// short English text and relative time.
//
// Classification reads the record's action label, that is its details
// before the first "—" (the whole details when there is none): the vault
// page writes "<label> — <item> | <details>", and a service named
// "Blockchain" or "Address book" after the dash must not make a record read
// as a lock or an addition. The service named in the text is still taken
// from after the dash. Rules, first match wins (l = the label lower-cased):
//   1 l has "déverrouill" or "unlock"                  unlock        "Unlocked vault"
//   2 l has "mot de passe maître" or "master password" change_master_password
//                                                                    "Changed master password"
//   3 l has "verrouill" or "lock"                      lock          "Locked vault"
//   4 l has "ajout", "add" or "création"               add_entry     Added "<service>" / "Added entry"
//   5 l has "modif" or "edit"                          edit_entry    Edited ...
//   6 l has "supprim" or "delet"                       delete_entry  Deleted ...
//   7 l has "copi" or "copy"                           copy_password Copied "<service>" password / "Copied password"
//   8 l has "backup" or "sauvegarde", or the record is backup        "Created backup"
//     the page's manual backup ("Action coffre — profile=<P>")
//   9 origin has "generator", or l has "générateur"    generate_password "Generated password"
//  10 origin has "clipboard", or l has "presse-papiers" clipboard    "Copied to clipboard[ from <source>]"
//  11 the details hold "—"                             unknown       the details before it, trimmed
//  12 otherwise                                        unknown       the details as they are
#pragma once

#include "core/dates.h"
#include "core/history.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::widgets {

struct ActivityItem {
    std::string action;  // action code (table above)
    std::string text;    // display text
    std::string time;    // the record's time text as stored
    bool operator==(const ActivityItem&) const = default;
};

// The details before the first "—", or the whole details without one.
std::string record_action_label(std::string_view details);

// The service named after the first "—" of a details text (up to the next
// "—", blanks trimmed, cut before a "|"); nothing when there is no dash, the
// part is empty or it begins with "profile=".
std::optional<std::string> extract_service_from_text(std::string_view details);

// One history record as an activity item. Time text: `ts`, else
// `timestamp`, else empty.
ActivityItem format_activity_from_app(const core::HistoryEntry& record);

// The `limit` newest records (by `ts`, else `timestamp`, else "", compared
// as text, ties in list order) as items. The list itself is only read.
// Throws on a record that is not a map.
std::vector<ActivityItem> get_recent_history(const std::vector<core::HistoryEntry>& history,
                                             std::size_t limit = 5);

// "Just now" (under a minute, the future included), "N minute(s) ago",
// "N hour(s) ago", "N day(s) ago" under a week, else "%b %d at %H:%M".
// An empty text gives "Unknown time"; a text that does not read as a local
// ISO 8601 date-time (or carries a zone) is returned unchanged.
std::string format_relative_time(std::string_view time_text, const core::DateTime& now);

// Icon and colour of an action code ("📋" and app::palette::TEXT_TERTIARY for any other).
std::string_view activity_icon(std::string_view action);
std::string_view activity_color(std::string_view action);

}  // namespace qf::widgets
