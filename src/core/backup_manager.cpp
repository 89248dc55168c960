/*
 * Writes copies of the encrypted vault into a backup folder, keeps a JSON index describing them,
 * thins them out by age or number, and reads them back. Changes to the index take one process-wide
 * lock, load the index from disk into metadata_, edit it there and write it back whole. Listing,
 * statistics and restoring work on the copy loaded last and do not reread it. A create writes the
 * file first, then its record, then applies the retention rule. Backup files that have no record
 * can be given one from their name and content.
 */
#include "core/backup_manager.h"

#include "common/errors.h"
#include "common/json_truth.h"
#include "core/atomic_file.h"
#include "core/backup_writer.h"
#include "core/dates.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/pytext.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

namespace qf::core {
namespace {

namespace fs = std::filesystem;

Logger& logger()
{
    static Logger& log = get_logger("quillforge.backup_manager");
    return log;
}

// Every read-change-write of an index in this process holds this lock, so
// that two threads never lose each other's change. Recursive: a create runs
// the retention rule, which deletes.
std::recursive_mutex& index_lock()
{
    // One lock serves every manager in the process, whatever its folder, so two managers opened on
    // the same folder also exclude each other. It does not reach other processes.
    static std::recursive_mutex lock;
    return lock;
}

Json empty_index()
{
    Json index = Json::object();
    index["backups"] = Json::object();
    return index;
}

// The "backups" object of an index; fails like a lookup on a malformed one.
const Json& records_of(const Json& index)
{
    // The three checks throw different kinds of error, so the callers that log
    // current_error_text() can show which part of the index is malformed.
    if (!index.is_object()) {
        throw qf::TypeError("backup index is not an object");
    }
    const auto it = index.find("backups");
    if (it == index.end()) {
        throw qf::KeyError("backups");
    }
    if (!it->is_object()) {
        throw qf::TypeError("backup index 'backups' is not an object");
    }
    return *it;
}

Json& records_of(Json& index)
{
    // The cast is sound because this overload is only chosen for a non-const index, so the object
    // referred to was never const. Changes made through the result land in the caller's index.
    return const_cast<Json&>(records_of(static_cast<const Json&>(index)));
}

const std::string& text_field(const Json& record, const char* key)
{
    // The result is a reference, so the fallback needs an object that outlives the call. A missing
    // field and one that is not text both read as "", which sorts before every real date text.
    static const std::string EMPTY;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string()) {
        return EMPTY;
    }
    return it->get_ref<const std::string&>();
}

double number_field(const Json& record, const char* key)
{
    const auto it = record.find(key);
    // A missing or non-numeric field counts as 0, so in the descending sorts of list_backups such
    // a record comes after those with a positive value.
    if (it == record.end() || !it->is_number()) {
        return 0.0;
    }
    return it->get<double>();
}

// A count or a size of a record as a whole number from 0 to 2^63 - 1:
// nothing when the field is absent or not a number, and also nothing for a
// number outside that range (see numbers_in_range).
std::optional<std::int64_t> whole_number_field(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    // Unsigned numbers go first because is_number_integer() is true for them as well. A value
    // above 2^63 - 1 is refused before the conversion to a signed type could turn it negative.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (it->is_number_integer()) {
        const auto i = it->get<std::int64_t>();
        return i < 0 ? std::nullopt : std::optional<std::int64_t>(i);
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // 2^63 itself is out of range.
        if (!(d >= 0.0 && d < 9223372036854775808.0) || d != std::trunc(d)) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// The number fields of a record that is listed: a value that is a number
// must be a whole number from 0 to 2^63 - 1, or the record is malformed.
bool numbers_in_range(const Json& record)
{
    // A missing field, or one holding text, passes here and is read as 0 or skipped later. A
    // file_size of -1 or 2.5 makes the whole record malformed, and list_backups leaves it out.
    for (const char* key : {"file_size", "original_size", "entry_count"}) {
        const auto it = record.find(key);
        if (it != record.end() && it->is_number() && !whole_number_field(record, key)) return false;
    }
    return true;
}

std::string ascii_lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string quote_name(std::string_view name)
{
    std::string out = "'";
    for (const char c : name) {
        // A NUL byte is spelled out so that a refused name shows up whole in a message instead of
        // seeming to end early.
        if (c == '\0') {
            out += "\\x00";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The size fields of a record, in their order: file_size, original_size,
// compressed, compression_ratio (file_size / original_size x 100 rounded to
// one decimal when compressed, else 100.0).
void put_sizes(Json& record, std::int64_t file_size, std::int64_t original_size, bool compressed)
{
    record["file_size"] = file_size;
    record["original_size"] = original_size;
    record["compressed"] = compressed;
    double ratio = 100.0;
    // The size test avoids a division by zero for empty content, which keeps the ratio 100.0. As
    // an example, 1234 bytes on disk for 5000 original bytes give 24.68, stored as 24.7.
    if (compressed && original_size > 0) {
        ratio = py_round(static_cast<double>(file_size) / static_cast<double>(original_size) * 100.0, 1);
    }
    record["compression_ratio"] = ratio;
}

// Creation time of a listed record, for the retention rules.
DateTime record_time(const Json& record)
{
    const auto it = record.find("datetime_iso");
    // Every defect throws rather than yielding a default time. The retention rules call this while
    // they are still choosing, so a record whose date they cannot read ends the rule before a file
    // is touched.
    if (it == record.end() || it->is_null()) {
        throw qf::KeyError("datetime_iso");
    }
    if (!it->is_string()) {
        throw qf::TypeError("fromisoformat: argument must be str");
    }
    const std::string text = it->get<std::string>();
    const auto dt = from_isoformat(text);
    if (!dt) {
        throw qf::ValueError("Invalid isoformat string: '" + text + "'");
    }
    // The times are compared with now_local(), which carries no zone, so a text with a zone offset
    // is refused instead of being compared as if it were local.
    if (dt->has_zone()) {
        throw qf::TypeError("can't subtract offset-naive and offset-aware datetimes");
    }
    return *dt;
}

// The sealed vault file's layout, checked without the password: one JSON
// object with "file_version" 14 and the "kdf" and "cipher" members the
// opening needs, as texts. A file cut short is no longer JSON text.
bool is_sealed_vault_layout(const Json& doc)
{
    if (!doc.is_object()) return false;
    const auto version = doc.find("file_version");
    // The version is compared as a double so that 14 and 14.0 in the JSON text are both accepted.
    if (version == doc.end() || !version->is_number() || version->get<double>() != 14.0) return false;
    const auto has_texts = [&doc](const char* part, std::initializer_list<const char*> keys) {
        const auto it = doc.find(part);
        if (it == doc.end() || !it->is_object()) return false;
        for (const char* key : keys) {
            const auto field = it->find(key);
            if (field == it->end() || !field->is_string()) return false;
        }
        return true;
    };
    return has_texts("kdf", {"salt_b64"}) && has_texts("cipher", {"nonce_b64", "ciphertext_b64", "tag_b64"});
}

std::optional<std::int64_t> modification_micros(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    // Seconds and nanoseconds are joined into whole microseconds, dropping the rest: 5 s and
    // 123456789 ns give 5123456.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
}

std::string digits_only(std::string_view text, std::size_t count)
{
    // An empty result means "not exactly count digits". Callers test for it before std::stoi,
    // which would otherwise accept a sign or leading blanks and throw on other text.
    if (text.size() != count) return {};
    for (const char c : text) {
        if (c < '0' || c > '9') return {};
    }
    return std::string(text);
}

}  // namespace

// Guards each place where a name from the index or a caller is joined to the backup folder, so the
// result stays directly inside it. The rule is stricter than that needs: "a..b" is refused as
// well. A NUL is refused because system calls would stop reading the name there and act on a
// different file.
bool is_plain_file_name(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    if (name.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') {
            return false;
        }
    }
    return true;
}

// Members are initialised in the order of their declaration, not of this list, so backup_dir_ has
// to be declared before metadata_file_, which is built from it. Waiting has to come before the
// load, or metadata_ would lack the records of the backups still being written.
BackupManager::BackupManager(std::filesystem::path backup_dir)
    : backup_dir_(std::move(backup_dir)), metadata_file_(backup_dir_ / BACKUP_METADATA_FILE)
{
    // Backups asked for before are written and recorded first.
    wait_for_pending_backups();
    _load_metadata();
}

// Loads the index as it stands, so a backup that is still pending may be absent from metadata_
// until the next load.
BackupManager::BackupManager(std::filesystem::path backup_dir, NoWait)
    : backup_dir_(std::move(backup_dir)), metadata_file_(backup_dir_ / BACKUP_METADATA_FILE)
{
    _load_metadata();
}

BackupManager BackupManager::without_waiting(std::filesystem::path backup_dir)
{
    return BackupManager(std::move(backup_dir), NoWait{});
}

// Replaces metadata_ whole: changes not yet saved are dropped, and references or pointers obtained
// from records_of before the call must not be used after it. An absent index is a normal empty
// one, whereas one that cannot be read or parsed also becomes empty but sets index_unreadable_,
// which write_index acts on.
const Json& BackupManager::_load_metadata()
{
    index_unreadable_ = false;
    std::error_code ec;
    if (!fs::exists(metadata_file_, ec)) {
        metadata_ = empty_index();
        return metadata_;
    }
    try {
        metadata_ = json_loads(read_file_bytes(metadata_file_));
    } catch (...) {
        metadata_ = empty_index();
        index_unreadable_ = true;
    }
    return metadata_;
}

void BackupManager::_save_metadata() { write_index(); }

// Writes metadata_ as it is, without merging what is on disk, so callers load under the lock just
// before they change it. No exception leaves: a failure is logged and returned as false, and
// metadata_ then still holds the unsaved change.
bool BackupManager::write_index()
{
    try {
        create_private_dirs(backup_dir_);
        if (index_unreadable_) {
            // Never silently replace an index that could not be read.
            std::error_code ec;
            // Getting no new path is acceptable when the file has vanished in the meantime. Only
            // when it is still there does the save stop, because the write below would replace it.
            if (!set_aside_unreadable(metadata_file_) && fs::exists(metadata_file_, ec)) {
                throw qf::OSError("cannot set the unreadable index aside: '" + metadata_file_.string() + "'");
            }
            index_unreadable_ = false;
        }
        write_file_atomic(metadata_file_, json_dumps_indent(metadata_));
        return true;
    } catch (...) {
        logger().debug("[BackupManager] Error saving metadata: " + current_error_text());
        return false;
    }
}

// Holds the lock from choosing the name to the retention rule, so two threads cannot pick the same
// name. Every failure, a refused name included, is logged and returned as nothing. The time in the
// file name comes from created_at when given, while datetime_iso in the record is taken once the
// file is written.
std::optional<std::filesystem::path> BackupManager::create_backup(
    std::string_view vault_data_encrypted, std::string_view reason, std::string_view profile,
    std::int64_t entry_count, std::optional<bool> compress, const std::optional<Json>& extra_meta,
    const std::optional<WrittenFile>& same_bytes_as, const std::optional<DateTime>& created_at)
{
    const std::lock_guard guard(index_lock());
    try {
        const DateTime created = created_at.value_or(now_local());
        const bool compressed = compress.value_or(config_.compression);
        const std::string time_text = created.strftime("%Y-%m-%d_%H-%M-%S");
        const std::string stem = "vault_" + ascii_lower(profile) + "_" + time_text;
        const std::string extension = compressed ? ".ksb.gz" : ".ksb";

        create_private_dirs(backup_dir_);
        // A later backup never replaces an earlier one: a name already used
        // in this second (file on disk or record in the index) gets a suffix.
        _load_metadata();
        const Json* records = nullptr;
        // A malformed index does not stop the choice of a name here. Without its records, only the
        // files on disk decide whether a name is taken.
        try {
            records = &records_of(metadata_);
        } catch (...) {
            records = nullptr;
        }
        std::string name = stem + extension;
        // The suffix starts at 2 and sits before the extension: if "vault_lab_<time>.ksb" is
        // taken, "vault_lab_<time>-2.ksb" is tried next, then "-3". backup_name_time relies on
        // this form to recognise the name again.
        for (int n = 2;; ++n) {
            std::error_code ec;
            const bool on_disk = fs::exists(backup_dir_ / name, ec) || ec;
            const bool recorded = records != nullptr && records->contains(name);
            if (!on_disk && !recorded) {
                break;
            }
            name = stem + "-" + std::to_string(n) + extension;
        }
        // The profile given by the caller is part of the name, so the finished name is checked
        // before any path is built from it.
        if (!is_plain_file_name(name)) {
            throw qf::ValueError("invalid backup name " + quote_name(name));
        }
        const fs::path path = backup_dir_ / name;

        if (compressed) {
            // The compressed parts go to a temporary file as they are produced. If compressing or
            // writing throws, the writer is destroyed without commit() and no partial backup
            // appears under the final name.
            AtomicFileWriter file(path, {0600});
            gzip_compress_to(vault_data_encrypted, 9, [&file](std::string_view part) { file.write(part); });
            file.commit();
        } else if (!same_bytes_as || !link_written_file(*same_bytes_as, path)) {
            write_file_atomic(path, vault_data_encrypted, {0600});
        }
        // Measured on the finished file, so for a compressed backup this is the compressed size,
        // while original_size is that of the data passed in.
        const auto file_size = static_cast<std::int64_t>(fs::file_size(path));
        const auto original_size = static_cast<std::int64_t>(vault_data_encrypted.size());

        // Read again because another process may have changed the index while the file was being
        // written. This also ends the use of the records pointer taken above, which referred to
        // the previous metadata_.
        _load_metadata();

        Json record = Json::object();
        record["timestamp"] = time_text;
        record["datetime_iso"] = now_iso();
        record["reason"] = std::string(reason);
        record["profile"] = std::string(profile);
        record["entry_count"] = entry_count;
        put_sizes(record, file_size, original_size, compressed);
        if (extra_meta && extra_meta->is_object()) {
            for (auto it = extra_meta->begin(); it != extra_meta->end(); ++it) {
                // Extra fields are set after the fixed ones, so an extra field with the same key
                // replaces the fixed value.
                record[it.key()] = it.value();
            }
        }
        records_of(metadata_)[name] = std::move(record);
        _save_metadata();

        // Comes after the new record is in metadata_, since the rules choose from the loaded index
        // and have to count the new backup among the newest. Its deletions take the lock again,
        // which the recursive mutex allows.
        cleanup_old_backups();
        return path;
    } catch (...) {
        logger().debug("[BackupManager] Error creating backup: " + current_error_text());
        return std::nullopt;
    }
}

std::optional<Json> BackupManager::get_backup_info(std::string_view backup_name) const
{
    const Json& records = records_of(metadata_);
    const auto it = records.find(std::string(backup_name));
    if (it == records.end()) {
        return std::nullopt;
    }
    return *it;
}

// Returns copies of the records whose file is present, so an index entry with a missing file is
// passed over but stays in the index. The sorts are descending and stable, which keeps equal
// records in index order, and any other sort_by gives plain index order. Dates are compared as
// text, which follows time because the ISO form runs from year to second.
std::vector<BackupListItem> BackupManager::list_backups(std::string_view sort_by) const
{
    const Json& records = records_of(metadata_);
    std::vector<BackupListItem> items;
    items.reserve(records.size());
    for (auto it = records.begin(); it != records.end(); ++it) {
        const std::string& name = it.key();
        if (!is_plain_file_name(name) || name == BACKUP_METADATA_FILE) {
            logger().debug("[BackupManager] Skipped index record with an unsafe name: " + quote_name(name));
            continue;
        }
        if (!it->is_object() || !numbers_in_range(*it)) {
            logger().debug("[BackupManager] Skipped malformed index record: " + quote_name(name));
            continue;
        }
        std::error_code ec;
        if (fs::is_regular_file(backup_dir_ / name, ec)) {
            items.emplace_back(name, *it);
        }
    }
    if (sort_by == "date") {
        std::stable_sort(items.begin(), items.end(), [](const BackupListItem& a, const BackupListItem& b) {
            return text_field(a.second, "datetime_iso") > text_field(b.second, "datetime_iso");
        });
    } else if (sort_by == "size") {
        std::stable_sort(items.begin(), items.end(), [](const BackupListItem& a, const BackupListItem& b) {
            return number_field(a.second, "file_size") > number_field(b.second, "file_size");
        });
    } else if (sort_by == "entries") {
        std::stable_sort(items.begin(), items.end(), [](const BackupListItem& a, const BackupListItem& b) {
            return number_field(a.second, "entry_count") > number_field(b.second, "entry_count");
        });
    }
    return items;
}

std::vector<BackupListItem> BackupManager::listed_by_date() const
{
    return list_backups("date");
}

// A strategy name that is none of these three deletes nothing.
void BackupManager::cleanup_old_backups()
{
    const std::string& strategy = config_.retention_strategy;
    if (strategy == "simple") {
        _cleanup_simple();
    } else if (strategy == "smart") {
        _cleanup_smart();
    } else if (strategy == "gfs") {
        _cleanup_gfs();
    }
}

void BackupManager::delete_all(const std::vector<std::string>& names)
{
    // One name gains nothing from a batch, so it takes the path of _delete_backup, which does its
    // own locking and loading.
    if (names.size() <= 1) {
        for (const std::string& name : names) {
            _delete_backup(name);
        }
        return;
    }
    // Same steps as _delete_backup for each name, with one read and one
    // write of the index for the whole batch.
    const std::lock_guard guard(index_lock());
    _load_metadata();
    Json* records = nullptr;
    try {
        records = &records_of(metadata_);
    } catch (...) {
        records = nullptr;
    }
    std::set<std::string> removed;
    for (const std::string& name : names) {
        // Each name has its own try, so one that is refused or cannot be removed is logged and the
        // rest still go. Its record is kept as well, because the name only enters removed once its
        // file is gone.
        try {
            if (!is_plain_file_name(name) || name == BACKUP_METADATA_FILE) {
                throw qf::ValueError("not a backup file name of this folder: " + quote_name(name));
            }
            std::error_code ec;
            fs::remove(backup_dir_ / name, ec);
            // A file that is already missing is no error: its record still has to leave the index.
            if (ec && ec != std::errc::no_such_file_or_directory) {
                throw fs::filesystem_error("cannot remove", backup_dir_ / name, ec);
            }
            if (records == nullptr) {
                records_of(metadata_);  // fails with the index's defect
            } else if (records->contains(name)) {
                removed.insert(name);
            }
            logger().debug("[BackupManager] Deleted backup: " + name);
        } catch (...) {
            logger().debug("[BackupManager] Error deleting backup " + name + ": " + current_error_text());
        }
    }
    if (!removed.empty() && records != nullptr) {
        // The surviving records are moved into a new object in one pass, in their existing order,
        // instead of erasing names one by one. The records pointer stays valid because metadata_
        // has not been loaded again since it was taken.
        Json kept = Json::object();
        for (auto it = records->begin(); it != records->end(); ++it) {
            if (removed.count(it.key()) == 0) {
                kept[it.key()] = std::move(it.value());
            }
        }
        *records = std::move(kept);
        _save_metadata();
    }
}

// Works on the list sorted newest first, so the position is the rank: with max_backups 10 and 13
// backups, positions 10 to 12 go whatever their age. The first ten go only if older than
// max_age_days. Names are collected before any deletion, so an unreadable date among those ten
// stops the rule with every file intact.
void BackupManager::_cleanup_simple()
{
    const DateTime now = now_local();
    const DateTime cutoff = now.add_days(-config_.max_age_days);
    const auto items = listed_by_date();
    std::vector<std::string> doomed;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i >= static_cast<std::size_t>(config_.max_backups)) {
            doomed.push_back(items[i].first);
        } else if (record_time(items[i].second) < cutoff) {
            doomed.push_back(items[i].first);
        }
    }
    delete_all(doomed);
    if (!doomed.empty()) {
        logger().debug("[BackupManager] Cleaned up " + std::to_string(doomed.size()) +
                       " old backups (simple strategy)");
    }
}

// Keeps everything up to 7 days old, one backup per day up to 30 days and one per week up to 90.
// Beyond that, only those among the SMART_KEEP_NEWEST first positions stay.
void BackupManager::_cleanup_smart()
{
    const DateTime now = now_local();
    const auto items = listed_by_date();
    // Decide everything first: an unreadable date stops the rule before
    // anything is deleted.
    std::vector<std::string> doomed;
    std::size_t kept_recent = 0;
    std::set<std::string> dates;
    std::set<std::string> weeks;
    std::size_t kept_as_newest = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& [name, record] = items[i];
        const DateTime when = record_time(record);
        const std::int64_t age_days = whole_days_between(when, now);
        bool keep = false;
        if (age_days <= 7) {
            keep = true;
            ++kept_recent;
        } else if (age_days <= 30) {
            // insert().second is true only for the first backup seen with that date, and the list
            // runs newest first, so the last one of the day stays. Of two made 12 days ago at
            // 09:00 and 18:00, the 18:00 one is kept.
            keep = dates.insert(when.strftime("%Y-%m-%d")).second;
        } else if (age_days <= 90) {
            // %W counts weeks from the first Monday of the year and calls the days before it week
            // 00, so a week that spans New Year counts as two and can keep two backups.
            keep = weeks.insert(when.strftime("%Y-W%W")).second;
        }
        // The newest ones are kept whatever their age, so that a clock set
        // ahead or a long absence never leaves no earlier state behind.
        if (!keep && i < SMART_KEEP_NEWEST) {
            keep = true;
            ++kept_as_newest;
        }
        if (!keep) {
            doomed.push_back(name);
        }
    }
    delete_all(doomed);
    if (!doomed.empty()) {
        logger().debug("[BackupManager] Cleaned up " + std::to_string(doomed.size()) +
                       " old backups (smart strategy)");
        logger().debug("[BackupManager] Kept: " + std::to_string(kept_recent) + " (7d) + " +
                       std::to_string(dates.size()) + " (30d) + " + std::to_string(weeks.size()) +
                       " (90d)");
        if (kept_as_newest > 0) {
            logger().debug("[BackupManager] Also kept " + std::to_string(kept_as_newest) + " older among the " +
                           std::to_string(SMART_KEEP_NEWEST) + " newest");
        }
    }
}

// Keeps all backups of the last 24 hours, then the newest per day up to 7 days, per week up to 28,
// per month up to 365 and per calendar year beyond. Three backups aged 10, 11 and 12 days in one
// week leave only the first. Each tier has its own set, so backups 7 and 8 days old are both kept
// even when they share a week.
void BackupManager::_cleanup_gfs()
{
    const DateTime now = now_local();
    const auto items = listed_by_date();
    std::vector<std::string> doomed;
    std::set<std::string> days;
    std::set<std::string> weeks;
    std::set<std::string> months;
    std::set<std::string> years;
    for (const auto& [name, record] : items) {
        const DateTime when = record_time(record);
        const double age_hours = seconds_between(when, now) / 3600.0;
        const std::int64_t age_days = whole_days_between(when, now);
        bool keep = false;
        // Tested in fractional hours because whole days are too coarse here: a backup 30 hours old
        // counts as 1 day and belongs to the daily tier.
        if (age_hours <= 24.0) {
            keep = true;
        } else if (age_days <= 7) {
            keep = days.insert(when.strftime("%Y-%m-%d")).second;
        } else if (age_days <= 28) {
            keep = weeks.insert(when.strftime("%Y-W%W")).second;
        } else if (age_days <= 365) {
            keep = months.insert(when.strftime("%Y-%m")).second;
        } else {
            keep = years.insert(when.strftime("%Y")).second;
        }
        if (!keep) {
            doomed.push_back(name);
        }
    }
    delete_all(doomed);
    if (!doomed.empty()) {
        logger().debug("[BackupManager] Cleaned up " + std::to_string(doomed.size()) +
                       " old backups (GFS strategy)");
    }
}

// Removes the file before the record: if the removal throws, the record stays and the backup
// remains listed. The index's own name is refused, since deleting that file would lose every
// record. Failures are logged and not reported to the caller.
void BackupManager::_delete_backup(std::string_view backup_name)
{
    const std::string name(backup_name);
    const std::lock_guard guard(index_lock());
    try {
        if (!is_plain_file_name(name) || name == BACKUP_METADATA_FILE) {
            throw qf::ValueError("not a backup file name of this folder: " + quote_name(name));
        }
        _load_metadata();
        const fs::path path = backup_dir_ / name;
        std::error_code ec;
        if (fs::exists(path, ec)) {
            fs::remove(path);
        }
        Json& records = records_of(metadata_);
        if (records.contains(name)) {
            records.erase(name);
            _save_metadata();
        }
        logger().debug("[BackupManager] Deleted backup: " + name);
    } catch (...) {
        logger().debug("[BackupManager] Error deleting backup " + name + ": " + current_error_text());
    }
}

// Counts only what list_backups returns, so records without a file have no part in the figures.
// With no backups just the four fields set below are present, and a caller must not expect
// total_size_mb, reasons or the settings.
Json BackupManager::get_statistics() const
{
    const auto items = listed_by_date();
    Json stats = Json::object();
    if (items.empty()) {
        stats["total_count"] = 0;
        stats["total_size"] = 0;
        stats["oldest"] = nullptr;
        stats["newest"] = nullptr;
        return stats;
    }
    std::int64_t total_size = 0;
    std::size_t oldest = 0;
    std::size_t newest = 0;
    Json reasons = Json::object();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json& record = items[i].second;
        // Listed records hold whole sizes from 0 to 2^63 - 1; their sum
        // stops at that bound instead of overflowing.
        if (const auto size = whole_number_field(record, "file_size")) {
            // The comparison subtracts from the maximum instead of adding first, because the
            // addition itself could overflow and signed overflow is undefined.
            total_size = *size > std::numeric_limits<std::int64_t>::max() - total_size
                             ? std::numeric_limits<std::int64_t>::max()
                             : total_size + *size;
        }
        const std::string iso = text_field(record, "datetime_iso");
        // A record without a date text reads as "" and therefore counts as the oldest. The strict
        // comparisons keep the first of several equal dates.
        if (iso < text_field(items[oldest].second, "datetime_iso")) {
            oldest = i;
        }
        if (iso > text_field(items[newest].second, "datetime_iso")) {
            newest = i;
        }
        std::string reason = "unknown";
        const auto reason_it = record.find("reason");
        if (reason_it != record.end() && reason_it->is_string()) {
            reason = reason_it->get<std::string>();
        }
        if (reasons.contains(reason)) {
            reasons[reason] = reasons[reason].get<std::int64_t>() + 1;
        } else {
            reasons[reason] = 1;
        }
    }
    const auto iso_or_null = [](const Json& record) -> Json {
        const auto it = record.find("datetime_iso");
        return it == record.end() ? Json(nullptr) : *it;
    };
    stats["total_count"] = items.size();
    stats["total_size"] = total_size;
    stats["total_size_mb"] = py_round(static_cast<double>(total_size) / 1048576.0, 2);
    stats["oldest"] = iso_or_null(items[oldest].second);
    stats["newest"] = iso_or_null(items[newest].second);
    stats["reasons"] = std::move(reasons);
    stats["compression_enabled"] = config_.compression;
    stats["strategy"] = config_.retention_strategy;
    return stats;
}

// Returns the content as it was given to create_backup, still encrypted, and writes nothing. A
// refused name, a missing file and a failed read or decompression all give nothing, and only the
// log tells them apart.
std::optional<std::string> BackupManager::restore_backup(std::string_view backup_name) const
{
    const std::string name(backup_name);
    try {
        if (!is_plain_file_name(name) || name == BACKUP_METADATA_FILE) {
            throw qf::ValueError("not a backup file name of this folder: " + quote_name(name));
        }
        const fs::path path = backup_dir_ / name;
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            logger().debug("[BackupManager] Backup not found: " + name);
            return std::nullopt;
        }
        bool compressed = false;
        const Json& records = records_of(metadata_);
        const auto it = records.find(name);
        // The record's own flag decides whether to decompress, even against the file name. The
        // ".gz" ending is used only when there is no usable record.
        if (it != records.end() && it->is_object() && !it->empty()) {
            const auto flag = it->find("compressed");
            compressed = flag != it->end() && json_truth(*flag);
        } else {
            compressed = name.size() >= 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
        }
        const std::string bytes = read_file_bytes(path);
        if (compressed) {
            return gzip_decompress(bytes);
        }
        return bytes;
    } catch (...) {
        logger().debug("[BackupManager] Error restoring backup: " + current_error_text());
        return std::nullopt;
    }
}

// The reverse of the naming in create_backup: gives the 19-character time text, or nothing if any
// part does not fit. "vault_lab_<time>-2.ksb.gz" loses its prefix and its 7-character ending,
// which leaves the time and "-2". The underscore closing the prefix keeps one profile from
// matching another whose name merely begins the same way.
std::optional<std::string> backup_name_time(std::string_view name, std::string_view profile)
{
    if (!is_plain_file_name(name)) return std::nullopt;
    const std::string prefix = "vault_" + ascii_lower(profile) + "_";
    if (!name.starts_with(prefix)) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    if (rest.ends_with(".ksb.gz")) {
        rest.remove_suffix(7);
    } else if (rest.ends_with(".ksb")) {
        rest.remove_suffix(4);
    } else {
        return std::nullopt;
    }
    // "YYYY-MM-DD_HH-MM-SS" (19 characters), then an optional "-<n>".
    if (rest.size() < 19) return std::nullopt;
    const std::string_view time = rest.substr(0, 19);
    const std::string_view suffix = rest.substr(19);
    if (!suffix.empty()) {
        // The size test refuses a bare "-", which the search for a non-digit would let through
        // because nothing follows the dash.
        if (suffix.size() < 2 || suffix[0] != '-' ||
            suffix.substr(1).find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
    }
    const std::string year = digits_only(time.substr(0, 4), 4);
    const std::string month = digits_only(time.substr(5, 2), 2);
    const std::string day = digits_only(time.substr(8, 2), 2);
    const std::string hour = digits_only(time.substr(11, 2), 2);
    const std::string minute = digits_only(time.substr(14, 2), 2);
    const std::string second = digits_only(time.substr(17, 2), 2);
    if (year.empty() || month.empty() || day.empty() || hour.empty() || minute.empty() || second.empty() ||
        time[4] != '-' || time[7] != '-' || time[10] != '_' || time[13] != '-' || time[16] != '-') {
        return std::nullopt;
    }
    // Six groups of digits can still name no real time, such as month 13. Checking here lets
    // backup_record_from_file build the same DateTime without testing it again.
    if (!DateTime::from_parts(std::stoi(year), std::stoi(month), std::stoi(day), std::stoi(hour), std::stoi(minute),
                              std::stoi(second))) {
        return std::nullopt;
    }
    return std::string(time);
}

// Rebuilds an index record from the file alone, once its content unpacks, parses and has the
// layout of a sealed vault; a truncated file fails one of these steps and gives nothing. The
// reason and the number of entries cannot be learned this way and are left out, so get_statistics
// counts the backup under "unknown" and sorting by entries treats it as 0.
std::optional<Json> backup_record_from_file(const std::filesystem::path& file, std::string_view profile)
{
    const std::string name = file.filename().string();
    try {
        const auto time_text = backup_name_time(name, profile);
        if (!time_text) return std::nullopt;
        const bool compressed = name.ends_with(".gz");
        const std::string bytes = read_file_bytes(file);
        const std::string sealed = compressed ? gzip_decompress(bytes) : bytes;
        const Json doc = json_loads(sealed);
        if (!is_sealed_vault_layout(doc)) return std::nullopt;

        const auto t = *time_text;
        const DateTime named = *DateTime::from_parts(std::stoi(t.substr(0, 4)), std::stoi(t.substr(5, 2)),
                                                     std::stoi(t.substr(8, 2)), std::stoi(t.substr(11, 2)),
                                                     std::stoi(t.substr(14, 2)), std::stoi(t.substr(17, 2)));
        // The record's time is read just after the file is written: the
        // file's own time is the closer fact, when it fits the name.
        DateTime when = named;
        if (const auto micros = modification_micros(file)) {
            const DateTime modified = local_from_epoch_micros(*micros);
            // A file named for 09:30:00 and modified at 09:30:04 gets the later time. One modified
            // an hour later, or before its named time, has been copied or altered since, so the
            // time in the name is used.
            if (modified >= named && seconds_between(named, modified) <= 120.0) when = modified;
        }
        const auto file_size = static_cast<std::int64_t>(bytes.size());
        const auto original_size = static_cast<std::int64_t>(sealed.size());
        const auto own_profile = doc.find("profile");

        Json record = Json::object();
        record["timestamp"] = t;
        record["datetime_iso"] = when.isoformat();
        record["profile"] = own_profile != doc.end() && own_profile->is_string() ? own_profile->get<std::string>()
                                                                                : std::string(profile);
        put_sizes(record, file_size, original_size, compressed);
        return record;
    } catch (...) {
        logger().debug("[BackupManager] Not a complete backup file: " + quote_name(name) + ": " +
                       current_error_text());
        return std::nullopt;
    }
}

// Reads the mark of the index as a whole, beside "backups". An empty text means that none is set.
std::string BackupManager::master_password_mark() const
{
    if (!metadata_.is_object()) return {};
    const auto it = metadata_.find(MASTER_PASSWORD_SET);
    return it != metadata_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Checks each level itself instead of calling records_of, so a malformed index gives nothing here
// rather than an exception.
std::optional<std::string> BackupManager::master_password_mark_of(std::string_view backup_name) const
{
    if (!metadata_.is_object()) return std::nullopt;
    const auto records = metadata_.find("backups");
    if (records == metadata_.end() || !records->is_object()) return std::nullopt;
    const auto it = records->find(std::string(backup_name));
    if (it == records->end() || !it->is_object()) return std::nullopt;
    const auto mark = it->find(MASTER_PASSWORD_SET);
    if (mark == it->end() || !mark->is_string()) return std::nullopt;
    return mark->get<std::string>();
}

// Passes the index's current mark on to the named backups that have none of their own, then sets
// the new one. With mark "A", new mark "B", an unmarked x and a y marked "Z", x gets "A", y keeps
// "Z" and the index holds "B". Returns the "A" that was handed on, or nothing when the index could
// not be written.
std::optional<std::string> BackupManager::mark_master_change(const std::vector<std::string>& names,
                                                             const std::string& new_mark)
{
    const std::lock_guard guard(index_lock());
    try {
        _load_metadata();
        Json& records = records_of(metadata_);
        // Has to be read before the new mark is stored below, as both live under the same key of
        // metadata_.
        std::string old_mark = master_password_mark();
        // An index without a mark gets a made-up one that differs from new_mark, so backups from
        // before the change can be told from later ones.
        if (old_mark.empty()) old_mark = "before " + new_mark;
        for (const std::string& name : names) {
            const auto it = records.find(name);
            if (it == records.end() || !it->is_object()) continue;
            const auto mark = it->find(MASTER_PASSWORD_SET);
            if (mark == it->end() || !mark->is_string()) (*it)[MASTER_PASSWORD_SET] = old_mark;
        }
        metadata_[MASTER_PASSWORD_SET] = new_mark;
        if (!write_index()) return std::nullopt;
        return old_mark;
    } catch (...) {
        logger().debug("[BackupManager] Error marking a change of master password: " + current_error_text());
        return std::nullopt;
    }
}

// Without a mark given, the backup's existing one is removed. False means that no such record
// exists or that the index was not saved.
bool BackupManager::set_master_password_mark(std::string_view backup_name, const std::optional<std::string>& mark)
{
    const std::lock_guard guard(index_lock());
    try {
        _load_metadata();
        Json& records = records_of(metadata_);
        const auto it = records.find(std::string(backup_name));
        if (it == records.end() || !it->is_object()) return false;
        // Taken off, then put back last: the extra fields keep following the
        // fixed ones.
        it->erase(MASTER_PASSWORD_SET);
        if (mark) (*it)[MASTER_PASSWORD_SET] = *mark;
        return write_index();
    } catch (...) {
        logger().debug("[BackupManager] Error marking backup " + std::string(backup_name) + ": " +
                       current_error_text());
        return false;
    }
}

// Adds records for the profile's backup files that the index does not know, and returns the names
// it added. The lock is held throughout, so no backup being created by this process can be found
// as a file before its record is made.
std::vector<std::string> BackupManager::record_unlisted_backups(std::string_view profile)
{
    const std::lock_guard guard(index_lock());
    std::vector<std::string> recorded;
    try {
        _load_metadata();
        Json& records = records_of(metadata_);
        std::vector<std::string> unlisted;
        std::error_code ec;
        for (fs::directory_iterator it(backup_dir_, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            // Only plain files: a link named like a backup is not one.
            if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
            const std::string name = it->path().filename().string();
            if (!records.contains(name) && backup_name_time(name, profile)) unlisted.push_back(name);
        }
        // A directory is read in no fixed order, so sorting makes the order of the new records,
        // and of the result, repeatable.
        std::sort(unlisted.begin(), unlisted.end());
        for (const std::string& name : unlisted) {
            auto record = backup_record_from_file(backup_dir_ / name, profile);
            if (!record) {
                logger().debug("[BackupManager] Left an incomplete backup file unrecorded: " + name);
                continue;
            }
            records[name] = std::move(*record);
            recorded.push_back(name);
        }
        // If the index cannot be saved, the new records exist only in memory, so no name is
        // reported as recorded.
        if (!recorded.empty() && !write_index()) recorded.clear();
        for (const std::string& name : recorded) logger().debug("[BackupManager] Recorded unlisted backup: " + name);
    } catch (...) {
        logger().debug("[BackupManager] Error recording unlisted backups: " + current_error_text());
        recorded.clear();
    }
    return recorded;
}

int record_unlisted_backups_of_profiles(const std::filesystem::path& data_dir)
{
    int recorded = 0;
    for (const char* profile : {PROFILE_PRO, PROFILE_PERSO, PROFILE_LAB}) {
        const fs::path dir = data_dir / "backups" / ascii_lower(profile);
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        // This constructor waits for pending backups first, so their records are already in the
        // index when the folder is searched for unlisted files.
        recorded += static_cast<int>(BackupManager(dir).record_unlisted_backups(profile).size());
    }
    return recorded;
}

}  // namespace qf::core
