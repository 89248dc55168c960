// What the dashboard's rotation card lists and says: the rotations due now
// (at most three) then due soon (at most two) as the rotation store reports
// them, each named by its entry in the open vault, and the toast that
// answers a save of the rotation dialog.
#pragma once

#include "common/json_text.h"
#include "vault/password_rotation.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace qf::widgets {

inline constexpr std::size_t ROTATION_DUE_NOW_ROWS = 3;
inline constexpr std::size_t ROTATION_DUE_SOON_ROWS = 2;

struct RotationRow {
    std::string entry_id;
    bool due_now = false;
    std::string name;    // display name
    std::string status;  // "Overdue by 2 days", "Due in 1 day"
    bool operator==(const RotationRow&) const = default;
};

// Card colour, icon and Config button colour of a row kind.
struct RotationRowStyle {
    std::string_view card;
    std::string_view icon;
    std::string_view button;
};
RotationRowStyle rotation_row_style(bool due_now);

// The entry whose `id` equals `entry_id` in the document's entries, or
// nullptr (no document, no such entry, entries not a list).
const Json* find_entry_by_id(const Json* document, std::string_view entry_id);

// "<service> (<username>)", the service "Unknown" when missing, the
// parentheses only for a non-empty user name; "Unknown" without a
// document or a matching entry. A failing lookup is logged
// ("[ERROR rotation_widget.operation] ...") and gives "Unknown".
std::string rotation_display_name(const Json* document, std::string_view entry_id);
std::string rotation_display_name(const Json& entry);

// "Overdue by N day(s)" / "Due in N day(s)"; the "s" only above 1.
std::string rotation_status_line(bool due_now, long long days);

// Rows of the store's pending rotations ({"due_now": [...], "due_soon":
// [...]}): the first three due now, then the first two due soon. A missing
// day count counts as 0.
std::vector<RotationRow> rotation_rows(const Json& pending, const Json* document);

// Saves the dialog's choice in `store` and says what to toast:
// enabled: "OK Auto-rotation updated for <name>" (success) when the store
// wrote it; disabled: "Auto-rotation disabled for <name>" (info) when it
// wrote it or the entry had no reminder; any failed write gives an error
// toast and the caller's list shows what the store holds.
vault::RotationToast rotation_save_toast(vault::PasswordRotation& store, const std::string& entry_id,
                                         const QString& name, bool enabled, int interval_days,
                                         int notify_days_before);

}  // namespace qf::widgets
