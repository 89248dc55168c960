// Turning the import wizard's records into new vault entries, without a
// window: the rules of the vault page's import hand-off.
//
// Each record becomes a new entry (new id, trimmed texts, the password as
// exported, "Unknown" without service or site, "Other" without category,
// the password's score as a new entry gets it, created and updated to the
// microsecond) unless the open vault already
// holds a duplicate in the sense of the page's duplicate test (same service
// ignoring case and, when given, same username ignoring case and same
// password). Records of the batch are compared with the ones added before
// them.
#pragma once

#include "common/json_text.h"
#include "components/imported_entry.h"

#include <string>
#include <vector>

namespace qf::vault {

// The new vault entry of one record (fresh id and times).
Json vault_entry_from_import(const components::ImportedEntry& record);

struct ImportIntakeResult {
    int added = 0;
    int skipped = 0;  // duplicates
    bool operator==(const ImportIntakeResult&) const = default;
};

// The new entries of the records that are not duplicates of `entries` (or
// of a record of the batch before them), in order, with the counts.
struct ImportIntake {
    std::vector<Json> entries;
    ImportIntakeResult result;
};
ImportIntake imported_entries_to_add(const Json& entries, const std::vector<components::ImportedEntry>& records);

// Appends the records that are not duplicates to the document's `entries`
// (made a list first when it is not one), in order.
ImportIntakeResult add_imported_entries(Json& document, const std::vector<components::ImportedEntry>& records);

// The toast that reports an intake: its text and kind ("success" or "info").
struct ImportToast {
    std::string text;
    std::string kind;
};
ImportToast import_result_toast(const ImportIntakeResult& result);

}  // namespace qf::vault
