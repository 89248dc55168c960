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
// 2. plan_reencrypt / reencrypt_backups: the profile's backup files that
//    may open with the old password re-sealed under the new one, each
//    through "<backup>.tmp" moved over the backup; compressed backups stay
//    compressed (gzip level 9), plain ones plain. A failure on one file
//    leaves that file as it was and goes on. Which files: every backup file
//    that was in the folder before the change (backup_files_before_change),
//    whatever its age, except those the index knows to be sealed under an
//    earlier password; the backups the change writes (its own, the save of
//    its history record) are under the new password already. The index
//    keeps, per record, the mark of the password that seals it (see
//    core/backup_manager.h): the change gives the records it found the old
//    password's mark, a re-seal takes the mark off just before the file is
//    replaced and sets the new password's mark once it is, so a run stopped
//    anywhere (even killed) leaves no record claiming a password its file
//    does not have, and the next change offers exactly the backups under
//    its old password (those without a mark are offered too and, when they
//    do not open, reported).
//
// No password, old or new, ever reaches a log line or an error text here.
// Every function is free of global state (paths and profile are given), so
// the re-sealing may run on a worker thread (see reencrypt_job.h).
#pragma once

#include "common/json_text.h"
#include "vault/vault_file_target.h"

#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::vault {

inline constexpr const char* MASTER_CHANGE_BACKUP_REASON = "master_password_change";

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

// Names of the folder's files ending in ".ksb" or ".ksb.gz", taken just
// before the change writes anything.
std::vector<std::string> backup_files_before_change(const std::filesystem::path& backup_dir);

// The mark the index keeps for the master password a change sets (the local
// time now, to the microsecond).
std::string new_master_password_mark();

// What a change offers to re-seal.
struct ReencryptPlan {
    std::filesystem::path backup_dir;
    // Files ending in ".ksb", then those ending in ".ksb.gz" (each group by
    // name): the backups found before the change that still exist and are
    // not known to be under an earlier password.
    std::vector<std::filesystem::path> files;
    // Backups found before the change that the index knows to be sealed
    // under an earlier password than the old one: no password the change
    // knows opens them.
    std::size_t earlier = 0;
    // Marks of the old and the new password; both empty when the index could
    // not be marked (the files are then offered as above, and re-sealed
    // without marks).
    std::string old_mark;
    std::string new_mark;
};

// Once the vault file is final under the new password: marks the change in
// the index (core::BackupManager::mark_master_change over `before`) and
// returns the plan. Never throws.
ReencryptPlan plan_reencrypt(const std::filesystem::path& backup_dir, const std::vector<std::string>& before,
                             const std::string& new_mark);

struct ReencryptReport {
    int succeeded = 0;
    int failed = 0;
    // "<file name>: <error text>", one per failed file.
    std::vector<std::string> failures;
    // Names of the re-sealed files, in order.
    std::vector<std::string> resealed{};
    // Files the run was given; those neither re-sealed nor failed were left
    // as they were because the run was stopped.
    std::size_t total = 0;
    bool stopped = false;
};

// Where a run keeps the index's marks: none when `backup_dir` or `new_mark`
// is empty.
struct ReencryptMarks {
    std::filesystem::path backup_dir;
    std::string old_mark;
    std::string new_mark;
};

// Called after each file: files done so far, total.
using ReencryptProgress = std::function<void(std::size_t done, std::size_t total)>;
// Asked before each file; true stops the run (files not reached are left
// as they are and counted nowhere).
using ReencryptStop = std::function<bool()>;

// Re-seals one backup file (the ".tmp" road above); throws on failure, the
// backup left as it was. The file keeps its modification time.
// `before_replace` runs once the new bytes are on disk in the temporary
// file, just before it is moved over the backup (an error it throws leaves
// the backup as it was).
void reencrypt_backup_file(const std::filesystem::path& file, std::string_view old_password,
                           std::string_view new_password, const std::string& profile,
                           const std::function<void()>& before_replace = {});

// Step 2 above over `files`, in order, keeping the index's marks when
// `marks` names them. An error thrown by `progress` ends the run at once
// (as a stopped process would), after the file in hand.
ReencryptReport reencrypt_backups(const std::vector<std::filesystem::path>& files, std::string_view old_password,
                                  std::string_view new_password, const std::string& profile,
                                  const ReencryptProgress& progress = {}, const ReencryptStop& stop = {},
                                  const ReencryptMarks& marks = {});

// The question offering the re-sealing of `count` backups, in French when
// `language` is "fr", else in English; `earlier` backups known to be under
// an earlier password are mentioned when there are any.
struct ReencryptOffer {
    QString title;
    QString text;
};
ReencryptOffer reencrypt_offer(std::size_t count, const std::string& language, std::size_t earlier = 0);

// How a run is reported: kind "toast" (a success toast), "warning" or
// "error" (message boxes), with the box's title (empty for the toast). A run
// stopped before its end is a warning that names the re-sealed files (at
// most REPORTED_NAMES, then how many more) and says how many were left under
// the old password. Every report ends with the safety copy's path, when the
// change made one: it stays under the old password.
struct ReencryptOutcome {
    QString kind;
    QString title;
    QString text;
};
inline constexpr std::size_t REPORTED_NAMES = 15;
ReencryptOutcome reencrypt_outcome(const ReencryptReport& report, const std::string& language,
                                   const std::optional<std::filesystem::path>& safety_copy = std::nullopt);

}  // namespace qf::vault
