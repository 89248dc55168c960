// The activity history file `history.json` in the data folder: one JSON
// array of HistoryEntry records, oldest first, indent-2, raw UTF-8.
#pragma once

#include "common/json_text.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::core {

// One history record: a JSON object with, in this order, "id" (UUID v4
// text), "time" ("%H:%M:%S"), "ts" (local ISO time to the second), "origin",
// "pwd" (a mask, never a password), "details", "tag", "flagged" and
// "important"; converted older records also carry "action" and "label".
// Any other field is kept and written back unchanged.
using HistoryEntry = Json;

// Path of the history file (the data folder's "history.json"; follows the
// data-folder test seam).
std::filesystem::path HISTORY_PATH();

// Vault action codes and their French labels, in table order.
extern const std::vector<std::pair<std::string, std::string>> VAULT_ACTION_LABELS;
// Label of an action code, or nothing-found as an empty text.
std::string vault_action_label(std::string_view code);
// The label the vault page writes for a code the table lacks (its manual
// backup, CSV export and audit-report export).
inline constexpr std::string_view VAULT_ACTION_FALLBACK_LABEL = "Action coffre";

// A new record stamped now (Clock): fresh UUID, time and ts from the local
// time, marks false.
HistoryEntry make_history_entry(std::string_view origin, std::string_view pwd,
                                std::string_view details, std::string_view tag);

// Converts one record written by an earlier generation of the program (in
// place): marks kept in step, "vault:<code>" and "Coffre/..." origins become
// origin "Vault" with tag "vault", action, label and labelled details.
void convert_history_record(HistoryEntry& record);

// Reads the history file. A missing file is created as "[]"; a top level
// that is not an array gives an empty list; elements that are not objects
// are dropped; older records are converted (not written back). Never throws:
// failures are logged ("[ERROR core.operation] ...") and give an empty list.
std::vector<HistoryEntry> load_history();

// Writes the list to the history file (created with its folder when
// missing, written atomically). A file that could not be read by
// load_history is set aside first. Never throws; failures are silent.
void save_history(const std::vector<HistoryEntry>& history);

}  // namespace qf::core
