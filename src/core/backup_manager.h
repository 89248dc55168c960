// The backup store of one profile's vault file.
//
// One file per backup in the given folder ("vault_<profile>_<time>.ksb", or
// ".ksb.gz" when gzip-compressed) holding the sealed vault bytes, and an
// index `.backup_metadata.json` mapping each file name to its record
// (BackupInfo). Creating a backup thins the folder out by the retention
// rule. The index is read again from disk before every change, so several
// stores of one folder never lose each other's records; its changes are
// serialised within the process (a re-seal on a worker thread marks records
// while the window's thread may make a backup).
//
// Master-password marks: a record may carry "master_password_set", the mark
// of the master password that seals the backup, and the index may carry the
// same key at its top level, the mark of the password in use since the last
// change of master password. A mark is the local time of the change that set
// the password ("2026-03-12T17:07:35.482113"), or "before " and that time for
// the password in use before the first change the index knows of. A record
// without the mark says nothing about its password (older index files, a
// backup made since the last change, one recorded from its file, one whose
// re-seal was under way): it is treated as possibly under the password in
// use.
#pragma once

#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/dates.h"
#include "core/gzip.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::core {

inline constexpr const char* BACKUP_METADATA_FILE = ".backup_metadata.json";
// The "smart" retention always keeps this many newest backups, whatever
// their age.
inline constexpr std::size_t SMART_KEEP_NEWEST = 10;
// Key of the master-password mark, in a record and at the index's top level.
inline constexpr const char* MASTER_PASSWORD_SET = "master_password_set";

// True for a plain file name of one folder: not empty, not "." or "..", and
// no "/", "\", ":", ".." or NUL in it.
bool is_plain_file_name(std::string_view name);

// The time text of a backup file name made by the store for `profile`:
// "vault_<profile in lower case>_<%Y-%m-%d_%H-%M-%S>", an optional "-<n>",
// then ".ksb" or ".ksb.gz" gives "<%Y-%m-%d_%H-%M-%S>"; any other name gives
// nothing.
std::optional<std::string> backup_name_time(std::string_view name, std::string_view profile);

// The record of a backup file built from what the file itself tells without
// its password: timestamp (from the name), datetime_iso (the file's
// modification time when it lies within two minutes after the name's time,
// else the name's time), profile (the sealed file's own, else `profile`),
// file_size, original_size, compressed, compression_ratio. The reason and
// the entry count are not known and left out. Nothing when the file is not a
// complete sealed vault file (torn, damaged gzip stream, not the sealed JSON
// layout) or its name is not a backup name of `profile`. Never throws.
std::optional<Json> backup_record_from_file(const std::filesystem::path& file, std::string_view profile);

struct BackupConfig {
    int max_backups = 30;
    int max_age_days = 30;
    bool compression = false;
    std::string retention_strategy = "smart";
};

// One listed backup: file name and its BackupInfo record (a JSON object with
// timestamp, datetime_iso, reason, profile, entry_count, file_size,
// original_size, compressed, compression_ratio, then any extra fields).
using BackupListItem = std::pair<std::string, Json>;

class BackupManager {
public:
    // Remembers the folder and reads its index, once the backups posted to
    // the backup thread are written (backup_writer.h). The folder is not
    // created.
    explicit BackupManager(std::filesystem::path backup_dir);
    // The same without waiting for the backups being written: they are not
    // listed yet. For a summary shown while a save's backup may be under
    // way; never to change the index.
    static BackupManager without_waiting(std::filesystem::path backup_dir);

    const std::filesystem::path& backup_dir() const { return backup_dir_; }
    const std::filesystem::path& metadata_file() const { return metadata_file_; }
    // The object's copy of the index.
    const Json& metadata() const { return metadata_; }
    const BackupConfig& config() const { return config_; }

    // Writes a backup of the sealed bytes, records it and applies retention.
    // `compress` unset takes the configured compression; `extra_meta` fields
    // follow the fixed ones. Returns the new file's path, or nothing when the
    // creation failed (logged; never throws). A name already taken in this
    // second gets "-2", "-3", ... after its time part.
    // `same_bytes_as`, when given, is the file just written with exactly
    // these bytes (the vault file): an uncompressed backup is then a hard
    // link to it where the file system allows (the vault file is only ever
    // replaced by a rename, so the link keeps these bytes), else a copy. A
    // compressed backup is always compressed from the bytes given.
    // `created_at`, when given, is the creation time the name is made of
    // (the time of the save whose backup is written later); the record's
    // datetime_iso is read from the clock once the file is written.
    std::optional<std::filesystem::path> create_backup(
        std::string_view vault_data_encrypted, std::string_view reason = "manual",
        std::string_view profile = "pro", std::int64_t entry_count = 0,
        std::optional<bool> compress = std::nullopt,
        const std::optional<Json>& extra_meta = std::nullopt,
        const std::optional<WrittenFile>& same_bytes_as = std::nullopt,
        const std::optional<DateTime>& created_at = std::nullopt);

    // The record of a backup in the object's copy of the index, or nothing.
    std::optional<Json> get_backup_info(std::string_view backup_name) const;

    // Records whose file exists, sorted by "date" (datetime_iso, newest
    // first), "size" (file_size, largest first) or "entries" (entry_count,
    // largest first); any other value keeps index order. Stable. A record
    // that is not an object, or whose file_size, original_size or
    // entry_count is a number other than a whole number from 0 to 2^63 - 1,
    // is malformed and not listed.
    // Throws qf::TypeError when the index does not hold a "backups" object.
    std::vector<BackupListItem> list_backups(std::string_view sort_by = "date") const;

    // Applies the configured retention rule ("simple", "smart" or "gfs").
    void cleanup_old_backups();
    void _cleanup_simple();
    void _cleanup_smart();
    void _cleanup_gfs();

    // Deletes a backup file and its record (logged; never throws).
    void _delete_backup(std::string_view backup_name);

    // Summary of the listed backups (total_count, total_size, total_size_mb,
    // oldest, newest, reasons, compression_enabled, strategy); exactly four
    // keys when nothing is listed. total_size stops at 2^63 - 1.
    Json get_statistics() const;

    // The sealed vault bytes of a backup (decompressed when needed), or
    // nothing (logged; never throws).
    std::optional<std::string> restore_backup(std::string_view backup_name) const;

    // ---- master-password marks (see the top of this file) ----------------
    // The index's mark of the password in use (object's copy); empty when the
    // index has none.
    std::string master_password_mark() const;
    // A record's mark (object's copy); nothing when the record or its mark is
    // missing.
    std::optional<std::string> master_password_mark_of(std::string_view backup_name) const;
    // After a change of master password: reads the index, gives every record
    // named in `names` that has no mark the mark of the password in use until
    // now (the index's mark, else "before <new_mark>"), sets the index's mark
    // to `new_mark` and writes the index once. Returns that earlier mark, or
    // nothing when the index could not be read as an index or not written
    // (logged; never throws).
    std::optional<std::string> mark_master_change(const std::vector<std::string>& names,
                                                  const std::string& new_mark);
    // Sets one record's mark, or takes it off when `mark` is nothing. False
    // when the record is missing or the index cannot be written (logged;
    // never throws).
    bool set_master_password_mark(std::string_view backup_name, const std::optional<std::string>& mark);

    // Records the complete backup files of `profile` in the folder that the
    // index does not list (a backup written just before the program was
    // stopped, before its record), each from its file
    // (backup_record_from_file), appended in name order; other files are
    // left alone. Only those files are read. Returns their names (logged;
    // never throws).
    std::vector<std::string> record_unlisted_backups(std::string_view profile);

    // Reads the index from disk into the object's copy (an empty index when
    // missing or unreadable) and returns it.
    const Json& _load_metadata();
    // Writes the object's copy of the index (logged on failure; never
    // throws).
    void _save_metadata();

private:
    struct NoWait {};
    BackupManager(std::filesystem::path backup_dir, NoWait);
    std::vector<BackupListItem> listed_by_date() const;
    // _save_metadata, telling whether the index was written.
    bool write_index();
    void delete_all(const std::vector<std::string>& names);

    std::filesystem::path backup_dir_;
    std::filesystem::path metadata_file_;
    Json metadata_;
    BackupConfig config_;
    // The index on disk could not be read: it is set aside before the next
    // write replaces it.
    bool index_unreadable_ = false;
};

// At start: records the unlisted complete backups of each profile's backup
// folder (DATA_DIR/backups/pro, perso, lab) that exists; no folder is
// created. Returns how many were recorded.
int record_unlisted_backups_of_profiles(const std::filesystem::path& data_dir);

}  // namespace qf::core
