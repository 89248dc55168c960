// The file steps of a master-password change, without any widget.
//
// 1. reseal_vault_file: safety copy "<vault>.before_master_change_<time>"
//    (sealed under the old password), the document sealed under the new
//    password and written over the vault file through the core's save road
//    (crash-safe, 0600, a backup with the reason "master_password_change"),
//    then the vault file opened again with the new password. Any failure
//    puts the vault file back (from the safety copy) before the error reaches
//    the caller; once it has returned, the vault file is final under the new
//    password and nothing puts the old one back.
// 2. list_reencrypt_candidates / reencrypt_backups: the profile's older
//    backup files re-sealed under the new password, each through
//    "<backup>.tmp" moved over the backup; compressed backups stay
//    compressed (gzip level 9), plain ones plain; the backup index is not
//    touched. A failure on one file leaves that file as it was and goes on.
//
// No password, old or new, ever reaches a log line or an error text here.
// Every function is free of global state (paths and profile are given), so
// the re-sealing may run on a worker thread (see reencrypt_job.h).
#pragma once

#include "common/json_text.h"
#include "vault/vault_file_target.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::vault {

inline constexpr const char* MASTER_CHANGE_BACKUP_REASON = "master_password_change";
// Backups modified within this margin before the check are not offered.
inline constexpr std::chrono::seconds REENCRYPT_MIN_AGE{30};

// Whether the typed old password is the page's master password, compared
// in constant time (over SHA-256 digests, so the length does not show
// either).
bool same_password(std::string_view typed, std::string_view current);


struct MasterChangeResult {
    // The document opened again from the new file.
    Json document;
    std::optional<std::filesystem::path> safety_copy;
};

// Step 1 above. Errors: the save's and the open's kinds unchanged;
// qf::ValueError "Invalid vault structure after re-encryption" when the
// reopened document has no entries list.
MasterChangeResult reseal_vault_file(const VaultFileTarget& target, const Json& vault_data,
                                     std::string_view new_password);

// Files of the folder ending in ".ksb", then those ending in ".ksb.gz"
// (each group by name), keeping those modified more than `min_age` before
// `now` and those whose time cannot be read.
std::vector<std::filesystem::path> list_reencrypt_candidates(
    const std::filesystem::path& backup_dir, std::chrono::seconds min_age = REENCRYPT_MIN_AGE,
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

struct ReencryptReport {
    int succeeded = 0;
    int failed = 0;
    // "<file name>: <error text>", one per failed file.
    std::vector<std::string> failures;
};

// Called after each file: files done so far, total.
using ReencryptProgress = std::function<void(std::size_t done, std::size_t total)>;
// Asked before each file; true stops the run (files not reached are left
// as they are and counted nowhere).
using ReencryptStop = std::function<bool()>;

// Re-seals one backup file (the ".tmp" road above); throws on failure, the
// backup left as it was. The file keeps its modification time.
void reencrypt_backup_file(const std::filesystem::path& file, std::string_view old_password,
                           std::string_view new_password, const std::string& profile);

// Step 2 above over `files`, in order.
ReencryptReport reencrypt_backups(const std::vector<std::filesystem::path>& files, std::string_view old_password,
                                  std::string_view new_password, const std::string& profile,
                                  const ReencryptProgress& progress = {}, const ReencryptStop& stop = {});

// The question offering the re-sealing of `count` backups, in French when
// `language` is "fr", else in English.
struct ReencryptOffer {
    QString title;
    QString text;
};
ReencryptOffer reencrypt_offer(std::size_t count, const std::string& language);

// How a run is reported: kind "toast" (a success toast), "warning" or
// "error" (message boxes), with the box's title (empty for the toast).
struct ReencryptOutcome {
    QString kind;
    QString title;
    QString text;
};
ReencryptOutcome reencrypt_outcome(const ReencryptReport& report, const std::string& language);

}  // namespace qf::vault
