// Restoring the vault file from a chosen backup file: the file steps of the
// vault page's restore, without any widget.
//
// The chosen file is read once, opened with the password typed for it, and
// only those verified bytes are written: a name ending in ".gz" (exactly,
// case-sensitive) is gunzipped first and its decompressed sealed bytes go to
// the vault file; any other file is copied byte for byte with its
// modification time. The vault file is replaced crash-safely and restricted
// to the current user (0600) at once, after a safety copy
// "<vault>.before_restore_<%Y%m%d_%H%M%S>" (see vault_file_replacement.h).
#pragma once

#include "common/json_text.h"
#include "vault/vault_file_replacement.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qf::vault {

// A chosen backup file opened with its password.
struct OpenedBackupFile {
    // The restored document: `entries` a list, `version` present (14 for a
    // plain file without one, as the core's file road fills it; 1 for a
    // compressed one).
    Json document;
    // The sealed bytes that opened (decompressed for a ".gz" file).
    std::string sealed;
    // Modification time of a plain file (kept on the vault file).
    std::optional<std::filesystem::file_time_type> mtime;
};

// Reads and opens the chosen file. Errors pass unchanged: qf::FileNotFoundError
// "Coffre introuvable : <path>" for a missing plain file, the reader's kinds,
// qf::ValueError for damaged gzip data, qf::InvalidTag for a wrong password,
// qf::LegacyVaultFormat for a file that is not a current vault file.
OpenedBackupFile open_backup_file(const std::filesystem::path& chosen, std::string_view password);

// A restore whose vault file is written but not yet final: the caller takes
// `document`, then calls commit(). Dropped without commit(), it puts the
// vault file back (safety copy, or no file when none existed).
struct PendingRestore {
    Json document;
    VaultFileReplacement file;

    const std::optional<std::filesystem::path>& safety_copy() const { return file.safety_copy(); }
    void commit() { file.commit(); }
};

// Opens the chosen file (nothing is written when that fails), takes the
// safety copy and writes the vault file. Any failure after the safety copy
// puts the vault file back before the error reaches the caller.
PendingRestore restore_vault_file(const std::filesystem::path& vault_path, const std::filesystem::path& chosen,
                                  std::string_view password);

}  // namespace qf::vault
