// Saving and opening the vault file.
//
// save_vault_to_disk seals the vault document with the master password,
// writes the active profile's vault file crash-safely (a temporary file in
// the vault's folder, created 0600, flushed and renamed over the file),
// restricts it to the current user and asks the backup store for a backup
// of the sealed bytes (a compressed backup is compressed and written on the
// backup thread once the save has returned, in the saves' order:
// backup_writer.h). decrypt_vault_file reads a vault file and opens it.
#pragma once

#include "common/json_text.h"
#include "core/atomic_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::core {

// Backup reasons whose backups are throttled and de-duplicated.
extern const std::vector<std::string> AUTO_SAVE_REASONS_;
bool is_auto_save_reason(std::string_view reason);

// An automatic backup is skipped when the newest backup is automatic and
// younger than this.
inline constexpr double AUTO_BACKUP_THROTTLE_SECONDS = 120.0;

// Leftovers that nothing reads: the vault file has no magic.
inline constexpr std::string_view VAULT_MAGIC = "KSB1";
inline constexpr int PBKDF2_ITERS = 200000;
inline constexpr int KEY_LENGTH = 32;

// Seals `vault_data` and overwrites the active profile's vault file (the
// path get_vault_path() names), then restricts the file to the current user
// and makes the automatic backup. An empty master password does nothing.
// Sealing and writing errors reach the caller (the old file is then intact);
// failures of the restriction and the backup are logged only.
void save_vault_to_disk(const Json& vault_data, std::string_view master_password,
                        std::string_view backup_reason = "auto_save");
// The same save for an explicit vault file, profile and backup folder
// instead of the active profile's: the path, the profile and the folder are
// fixed by the caller when the operation starts (an empty `backup_dir` takes
// the active profile's backup folder).
void save_vault_to_path(const Json& vault_data, std::string_view master_password,
                        const std::filesystem::path& vault_path, const std::string& profile,
                        const std::filesystem::path& backup_dir, std::string_view backup_reason);

// What a save reads of the settings and paths (the vault file, the profile,
// the backup folder, whether backups are compressed), taken on the calling
// thread so that the save itself may run on another one while the settings
// change. The backup folder stays empty when it cannot be made yet: the
// save's backup then finds it (or logs its failure) as save_vault_to_path()
// does.
struct VaultSavePlan {
    std::filesystem::path vault_path;
    std::string profile;
    std::filesystem::path backup_dir;
    bool compress = false;
};
VaultSavePlan plan_vault_save(const std::filesystem::path& vault_path, const std::string& profile,
                              const std::filesystem::path& backup_dir);
// save_vault_to_path() with what the plan holds; reads no setting.
void save_vault_planned(const Json& vault_data, std::string_view master_password, const VaultSavePlan& plan,
                        std::string_view backup_reason);

// The backup step of a save (best effort; it never throws): throttles and
// de-duplicates automatic reasons, then asks the active profile's backup
// store for a backup of `sealed` (the bytes just written to the vault file;
// `written`, when given, is that file, to which an uncompressed backup is a
// hard link where the file system allows).
void _backup_sealed_vault(const std::string& sealed, const Json& vault_data, std::string_view reason,
                          const std::string& profile, const std::optional<WrittenFile>& written = std::nullopt);

// Opens a vault file: qf::FileNotFoundError "Coffre introuvable : <path>"
// when missing; every failure of opening unchanged (qf::LegacyVaultFormat,
// qf::InvalidTag for a wrong password, ...). A document without "version"
// gets 14; "entries" that is missing or not a list becomes [].
Json decrypt_vault_file(const std::filesystem::path& path, std::string_view master_password);

// Older call sites: load_vault gives an empty list, save_vault does nothing.
Json load_vault();
void save_vault(const Json& entries);

// PBKDF2-HMAC-SHA256, 200,000 iterations, 32-byte key. Unused.
std::string _derive_key(std::string_view password, std::string_view salt);

}  // namespace qf::core
