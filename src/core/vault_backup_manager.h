// Backups of a vault file as plain file copies: each backup is a copy of the
// sealed vault file (bytes, modification time and permission bits) beside a
// small JSON side file that describes it, and only the newest backups of each
// profile remain. The copies lie directly in the folder `backups` of the
// vault folder (never in the per-profile sub-folders of the backup store,
// whose index is never read or written here).
//
// A manager holds no state beyond its three fields: every listing and
// clean-up reads the folder again, so several managers on one folder agree.
#pragma once

#include "common/json_text.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::core {

inline constexpr const char* VAULT_BACKUP_VERSION = "V16.0.12";

class VaultBackupManager {
public:
    // Creates `vault_dir`/backups (with missing parents); a failure to create
    // it reaches the caller (qf::OSError kinds).
    explicit VaultBackupManager(std::filesystem::path vault_dir, int max_backups = 10);

    // Copies the vault file to "vault_<profile>_<YYYYmmdd_HHMMSS>.ksb" with a
    // ".meta" side file, then removes the profile's oldest backups beyond
    // max_backups. Answers the new backup's path, or nothing when no backup
    // was made (missing vault file, a profile that is not a plain name, a
    // failed copy). A backup made in the same second for the same profile
    // replaces the earlier one.
    std::optional<std::filesystem::path> create_backup(const std::filesystem::path& vault_path,
                                                       std::string_view profile = "PRO");
    bool auto_backup_on_save(const std::filesystem::path& vault_path, std::string_view profile = "PRO");

    // Backups newest first (modification time, ties broken by name) with
    // their descriptions: the side file's content, or {backup_date, profile
    // "UNKNOWN", file_size} when it has none. Without a profile (nothing or
    // empty) every profile's backups. Any failure answers an empty list.
    std::vector<std::pair<std::filesystem::path, Json>> list_backups(
        std::optional<std::string_view> profile = std::nullopt) const;

    // Copies a backup over `destination` after a safety copy of an existing
    // destination ("<destination without its extension>.ksb.before_restore_
    // <YYYYmmdd_HHMMSS>"). Answers whether the backup was restored.
    bool restore_backup(const std::filesystem::path& backup_path, const std::filesystem::path& destination);

    // Total size in MiB of the ".ksb" files in the backups folder and every
    // folder below it; 0.0 on any failure.
    double get_backup_size_mb() const;

    // True for "PRO", "PERSO", "LAB" and any other non-empty name of ASCII
    // letters, digits, "_" and "-": only such a name can go into a file name.
    static bool is_valid_profile(std::string_view profile);

    std::filesystem::path vault_dir;
    std::filesystem::path backup_dir;
    int max_backups;

private:
    std::vector<std::filesystem::path> backups_of(std::optional<std::string_view> profile) const;
    void cleanup_old_backups(std::string_view profile) const;
};

// A new manager on every call; without a folder, the data folder (or the
// current working folder when it cannot be determined).
std::unique_ptr<VaultBackupManager> get_backup_manager(std::optional<std::filesystem::path> vault_dir = std::nullopt,
                                                       int max_backups = 10);

}  // namespace qf::core
