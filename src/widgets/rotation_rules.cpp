/*
 * Prepares the rotation list for display and saves the rotation settings of one entry.
 * rotation_rows reads two lists from `pending` and joins each record to its entry in the document
 * by id, to get a name in place of the id. rotation_save_toast is separate: it changes the store
 * and turns the outcome into a message.
 */
#include "widgets/rotation_rules.h"

#include "analysis/entry_fields.h"
#include "app/actions.h"
#include "app/palette.h"
#include "common/errors.h"
#include "widgets/widget_kit.h"

namespace qf::widgets {
namespace {

// A missing or non-numeric value counts as 0, and a fraction is cut off: 2.9 gives 2.
long long day_count(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return 0;
    return it->is_number_float() ? static_cast<long long>(it->get<double>()) : it->get<long long>();
}

// Appends to `rows` in the list's own order and stops after `limit` records. A missing list, or
// one that is not an array, adds nothing.
void add_rows(std::vector<RotationRow>& rows, const Json& pending, const char* list, bool due_now,
              const char* day_key, std::size_t limit, const Json* document)
{
    const auto it = pending.find(list);
    if (it == pending.end() || !it->is_array()) return;
    for (std::size_t i = 0; i < it->size() && i < limit; ++i) {
        const Json& record = (*it)[i];
        const std::string id = analysis::entry_text(record, "entry_id");
        rows.push_back({id, due_now, rotation_display_name(document, id),
                        rotation_status_line(due_now, day_count(record, day_key))});
    }
}

}  // namespace

RotationRowStyle rotation_row_style(bool due_now)
{
    if (due_now) return {app::palette::BTN_DANGER_HOVER, "🔴", app::palette::ACCENT_ERROR};
    return {app::palette::GLASS_COLOR, "🔄", app::palette::ACCENT_PRIMARY};
}

// The result points into the document and is valid only while that stays unchanged. Entries that
// are not maps or have no text id are passed over, and the first of several equal ids wins.
const Json* find_entry_by_id(const Json* document, std::string_view entry_id)
{
    if (document == nullptr || !document->is_object()) return nullptr;
    const auto entries = document->find("entries");
    if (entries == document->end() || !entries->is_array()) return nullptr;
    for (const Json& entry : *entries) {
        if (!entry.is_object()) continue;
        const auto id = entry.find("id");
        if (id != entry.end() && id->is_string() && id->get_ref<const std::string&>() == entry_id) return &entry;
    }
    return nullptr;
}

// The service "Mail" with the username "user1" gives "Mail (user1)", and without a username just
// "Mail".
std::string rotation_display_name(const Json& entry)
{
    std::string name = analysis::entry_text(entry, "service", "Unknown");
    const std::string username = analysis::entry_text(entry, "username");
    if (!username.empty()) name += " (" + username + ")";
    return name;
}

std::string rotation_display_name(const Json* document, std::string_view entry_id)
{
    // Set before the lookup, so the name stays "Unknown" both when no entry matches and when the
    // lookup breaks off.
    std::string name = "Unknown";
    app::run_action({.tag = "rotation_widget.operation", .unit = "widgets.rotation", .text = app::FailureText::text},
                    [&] {
                        const Json* entry = find_entry_by_id(document, entry_id);
                        if (entry != nullptr) name = rotation_display_name(*entry);
                    });
    return name;
}

// 1 day overdue gives "Overdue by 1 day", 3 days ahead "Due in 3 days".
std::string rotation_status_line(bool due_now, long long days)
{
    const std::string count = std::to_string(days) + " day" + (days > 1 ? "s" : "");
    return due_now ? "Overdue by " + count : "Due in " + count;
}

std::vector<RotationRow> rotation_rows(const Json& pending, const Json* document)
{
    std::vector<RotationRow> rows;
    // The overdue rows are added first and have their own limit, so they stay on top and neither
    // list takes places from the other.
    add_rows(rows, pending, "due_now", true, "days_overdue", ROTATION_DUE_NOW_ROWS, document);
    add_rows(rows, pending, "due_soon", false, "days_until", ROTATION_DUE_SOON_ROWS, document);
    return rows;
}

// The interval and the notice days are used only when `enabled` is true.
vault::RotationToast rotation_save_toast(vault::PasswordRotation& store, const std::string& entry_id,
                                         const QString& name, bool enabled, int interval_days,
                                         int notify_days_before)
{
    const vault::RotationToast failed{"[X] Could not save the rotation settings for " + name, "error"};
    if (enabled) {
        if (store.enable_rotation(entry_id, interval_days, notify_days_before)) {
            return {"OK Auto-rotation updated for " + name, "success"};
        }
        return failed;
    }
    // A failed disable still counts as done when the store has no status for the entry, since
    // there is nothing left to turn off. The error is reported only when a status remains.
    if (store.disable_rotation(entry_id) || !store.get_rotation_status(entry_id)) {
        return {"Auto-rotation disabled for " + name, "info"};
    }
    return failed;
}

}  // namespace qf::widgets
