// The two exports of the open vault: the clear (or masked) CSV of its
// entries and the sealed copy of its file. Both are written through the
// crash-safe writer (temporary file in the target's folder, then rename), so
// a failed export never leaves a torn file at the chosen path, and its
// temporary file is removed at once; as exports, they are on the list of
// unfinished exports while they are written, so the next start removes the
// temporary file of a write the program was killed in (core/export_journal.h).
//
// CSV text: UTF-8 without byte-order mark, CR LF after every record, a field
// quoted only when it holds a comma, a double quote, CR or LF (inner quotes
// doubled). Header: the eleven CSV_COLUMNS. One record per entry of the
// document, in its order; "name" is `service` else `name`, "notes" is `note`
// else `notes` with every line feed made a blank, "favorite" is "yes" or
// empty; with masking, "password" is "***" on every row and "totp_secret"
// empty. Items of `entries` that are not maps are left out.
#pragma once

#include "common/json_text.h"

#include <QString>

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

namespace qf::vault {

inline constexpr std::array<const char*, 11> CSV_COLUMNS = {
    "name", "username", "password", "site", "category", "tag", "notes", "totp_secret", "favorite", "created",
    "updated"};

// The whole CSV text of the document's entries.
std::string vault_csv_text(const Json& vault_data, bool mask);
// Number of records vault_csv_text writes.
std::size_t csv_record_count(const Json& vault_data);

// Writes the CSV to `path`, replacing any file there, for the current user
// only (0600). Returns the number of records written.
// Throws the writer's error kinds (qf::OSError family).
std::size_t write_vault_csv(const std::filesystem::path& path, const Json& vault_data, bool mask);

// "quillforge_export_<%Y%m%d_%H%M%S>.csv" at the clock's time.
QString default_csv_export_name();
// Success toast: "<n> entrees exportees en CSV (masques)." or "(complet).".
QString csv_export_toast(std::size_t count, bool mask);
// Details of the recorded action: "<file name> mask=True" or "mask=False".
QString csv_export_details(const std::filesystem::path& path, bool mask);

// Copies the sealed vault file to `target` (its bytes unchanged, mode 0600,
// modification time kept). Throws the reader's and writer's error kinds.
void export_sealed_copy(const std::filesystem::path& vault_path, const std::filesystem::path& target);

}  // namespace qf::vault
