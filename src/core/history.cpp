/*
 * Keeps the history as a JSON array of records: it makes new ones, loads and saves the list, and
 * brings records in older forms up to date while loading. Converted records exist only in memory
 * until the next save writes them. Loading and saving share one piece of state: a load that cannot
 * use the file marks its path, and the next save must move that file away before writing there.
 * Neither lets an error out; a failed load is logged and gives an empty list.
 */
#include "core/history.h"

#include "common/errors.h"
#include "common/json_truth.h"
#include "core/atomic_file.h"
#include "core/dates.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/pytext.h"

#include <QUuid>

#include <system_error>

namespace qf::core {
namespace {

namespace fs = std::filesystem;

Logger& logger()
{
    static Logger& log = get_logger("quillforge.core");
    return log;
}

// The history file that load_history could not use: set aside before the
// first save replaces it.
struct UnusableFile {
    bool pending = false;
    fs::path path;
};

UnusableFile& unusable_file()
{
    static UnusableFile state;
    return state;
}

// Text form of a field; empty when absent or null.
std::string text_of(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return py_str(*it);
}

bool starts_with(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix just compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// Replacing the origin also means the record no longer matches the old prefixes, so a later load
// does not convert it again. A tag already there is kept.
void mark_as_vault(HistoryEntry& record)
{
    record["origin"] = "Vault";
    if (!record.contains("tag")) record["tag"] = "vault";
}

// Fills only what is missing. Code "add" with details "mail" gives the label "Entrée ajoutée" and
// the details "Entrée ajoutée — mail"; details that already begin with the label are left alone,
// so it is not doubled. A code not in the table gets "Vault action".
void convert_with_action(HistoryEntry& record, const std::string& code)
{
    if (!record.contains("action")) record["action"] = code;
    if (text_of(record, "label").empty()) {
        const std::string label = vault_action_label(code);
        record["label"] = label.empty() ? std::string("Vault action") : label;
    }
    const std::string label = text_of(record, "label");
    const std::string details = text_of(record, "details");
    if (!label.empty() && !starts_with(details, label)) {
        record["details"] = details.empty() ? label : label + " — " + details;
    }
}

}  // namespace

std::filesystem::path HISTORY_PATH()
{
    return history_path();
}

// Conversion copies a label into the record and keeps any label it finds there, so changing a text
// here does not alter records already saved with the old one.
const std::vector<std::pair<std::string, std::string>> VAULT_ACTION_LABELS = {
    {"lock", "Coffre verrouillé"},
    {"unlock", "Coffre déverrouillé"},
    {"create", "Coffre créé"},
    {"add", "Entrée ajoutée"},
    {"edit", "Entrée modifiée"},
    {"delete", "Entrée supprimée"},
    {"restore", "Coffre restauré"},
    {"export", "Coffre exporté"},
    {"import", "Import du coffre"},
    {"import_fuse", "Import + fusion du coffre"},
    {"profile", "Changement de profil"},
    {"password", "Mot de passe maître modifié"},
    {"panic", "Mode PANIC activé"},
    {"copy", "Mot de passe copié"},
    {"show", "Mot de passe affiché"},
    {"switch_profile", "Changement de profil"},
    {"change_master_password", "Mot de passe maître modifié"},
    {"restore_backup", "Coffre restauré"},
    {"copy_password", "Mot de passe copié"},
    {"show_password", "Mot de passe affiché"},
};

std::string vault_action_label(std::string_view code)
{
    for (const auto& [key, label] : VAULT_ACTION_LABELS) {
        if (key == code) return label;
    }
    // Empty means the code is unknown; convert_with_action tests for this to choose its general
    // label.
    return {};
}

HistoryEntry make_history_entry(std::string_view origin, std::string_view pwd,
                                std::string_view details, std::string_view tag)
{
    // The clock is read once, so "time" and "ts" cannot fall on different seconds.
    const DateTime now = now_local();
    HistoryEntry record = Json::object();
    record["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    record["time"] = now.strftime("%H:%M:%S");
    record["ts"] = now.isoformat_seconds();
    record["origin"] = std::string(origin);
    record["pwd"] = std::string(pwd);
    record["details"] = std::string(details);
    record["tag"] = std::string(tag);
    record["flagged"] = false;
    record["important"] = false;
    return record;
}

void convert_history_record(HistoryEntry& record)
{
    if (!record.is_object()) return;
    // When just one of the two flags is present, the other is derived from it. With both present,
    // even if they differ, or both absent, neither is touched.
    const bool has_flagged = record.contains("flagged");
    const bool has_important = record.contains("important");
    if (!has_flagged && has_important) {
        record["flagged"] = json_truth_containers_true(record["important"]);
    } else if (!has_important && has_flagged) {
        record["important"] = json_truth_containers_true(record["flagged"]);
    }

    const std::string origin = text_of(record, "origin");
    if (starts_with(origin, "vault:")) {
        // The prefix contains the colon, so find always succeeds. "vault: Add " gives "add"; a
        // bare "vault:" gives an empty code, and then only the origin and the tag are set.
        const std::string code = py_lower(py_strip(origin.substr(origin.find(':') + 1)));
        mark_as_vault(record);
        if (!code.empty()) convert_with_action(record, code);
    } else if (starts_with(origin, "Coffre/")) {
        std::string code;
        // Only these three exact forms carry an action; any other "Coffre/" origin becomes "Vault"
        // without action or label.
        if (origin == "Coffre/Ajout") code = "add";
        else if (origin == "Coffre/Modif") code = "edit";
        else if (origin == "Coffre/Suppression") code = "delete";
        mark_as_vault(record);
        if (!code.empty()) convert_with_action(record, code);
    }
}

std::vector<HistoryEntry> load_history()
{
    std::vector<HistoryEntry> result;
    try {
        // Each load judges the file afresh, so a mark left by an earlier one does not outlive it.
        unusable_file().pending = false;
        const fs::path path = HISTORY_PATH();
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            write_file_atomic(path, "[]");
            return result;
        }
        Json data;
        try {
            data = json_loads(read_file_bytes(path));
        } catch (...) {
            // Marked before rethrowing, because the outer handler returns an empty list, and a
            // save of that list would otherwise overwrite the file the user still has.
            unusable_file() = {true, path};
            throw;
        }
        if (!data.is_array()) {
            // Valid JSON that is not an array is protected in the same way, though nothing is
            // logged for it.
            unusable_file() = {true, path};
            return result;
        }
        for (auto& element : data) {
            // Elements that are not objects are skipped, so the next save writes the list without
            // them.
            if (!element.is_object()) continue;
            convert_history_record(element);
            result.push_back(std::move(element));
        }
        return result;
    } catch (...) {
        logger().error("[ERROR core.operation] " + current_error_text());
        return {};
    }
}

void save_history(const std::vector<HistoryEntry>& history)
{
    try {
        const fs::path path = HISTORY_PATH();
        create_private_dirs(path.parent_path());
        UnusableFile& unusable = unusable_file();
        // The path is compared too, so a mark set for one history file does not hold up a save to
        // another.
        if (unusable.pending && unusable.path == path) {
            // Never silently replace a history file that could not be read.
            std::error_code ec;
            // Saving stops only if the file could not be moved and is still there; the mark then
            // stays set. If the file has vanished there is nothing left to protect, and the save
            // goes on.
            if (!set_aside_unreadable(path) && fs::exists(path, ec)) {
                return;  // kept as it is; the next save tries again
            }
        }
        unusable.pending = false;
        Json list = Json::array();
        for (const auto& record : history) list.push_back(record);
        write_file_atomic(path, json_dumps_indent(list));
    } catch (...) {
        // Best effort: the in-memory list stays the reference.
    }
}

}  // namespace qf::core
