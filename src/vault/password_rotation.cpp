/*
 * Keeps the rotation records as one JSON map in memory and mirrors it to a single file. The calls
 * that change a record share one path: load_rotations() reads the file again, the one record is
 * edited, save_rotations() writes the whole map, and the result says whether that worked. The
 * queries are const and answer from the map as last loaded, so a change written by another store
 * object shows up after the next load. file_unreadable_ carries a failed load over to the next
 * save, which must move the bad file away before writing.
 */
#include "vault/password_rotation.h"

#include "app/log.h"
#include "common/errors.h"
#include "common/json_truth.h"
#include "core/atomic_file.h"
#include "core/dates.h"
#include "core/paths.h"

#include <cmath>
#include <system_error>

namespace qf::vault {
namespace {

namespace fs = std::filesystem;

constexpr const char* UNIT = "vault.password_rotation";
// A day is 86,400,000,000 microseconds, more than 32 bits hold, so the factors are 64-bit.
constexpr std::int64_t MICROS_PER_DAY = 86400LL * 1000000LL;

void debug(const std::string& line)
{
    app::log_debug(UNIT, QString::fromStdString(line));
}

// Both ends are included: 0 and 36500 pass, -1 and 36501 do not. With an interval of 0 the entry
// is due at once.
bool in_day_range(int days) { return days >= ROTATION_MIN_DAYS && days <= ROTATION_MAX_DAYS; }

// A stored local time; throws qf::ValueError when missing or unreadable.
core::DateTime stored_time(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string()) {
        throw qf::ValueError(std::string(key) + " is missing");
    }
    const auto when = core::from_isoformat(it->get_ref<const std::string&>());
    if (!when) throw qf::ValueError("Invalid isoformat string: '" + it->get<std::string>() + "'");
    // Callers compare the result with now_local(), which stands for local time, so a time carrying
    // its own zone is refused instead of being compared as if it were local.
    if (when->has_zone()) throw qf::TypeError("can't compare offset-naive and offset-aware datetimes");
    return *when;
}

// A day count of a record: its number, `fallback` when missing; throws for
// any other value.
double day_count(const Json& record, const char* key, double fallback)
{
    // An explicit null counts as missing, like an absent key.
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return fallback;
    if (!it->is_number()) throw qf::TypeError(std::string(key) + " is not a number");
    const double days = it->get<double>();
    // The finite test is needed because NaN compares false with any limit and would reach
    // llround(). The limit applies to the size of the number, so fractions and negative counts
    // pass. It also keeps the later product small: 36500 days are about 3.15e15 microseconds,
    // which fits in 64 bits and is still exact in a double.
    if (!std::isfinite(days) || std::fabs(days) > ROTATION_MAX_DAYS) {
        throw qf::ValueError(std::string(key) + " is out of range");
    }
    return days;
}

// Takes fractions and negative counts: 1.5 days add 129,600,000,000 microseconds, -7 days go back
// a week. The caller must have bounded `days`, as day_count() does, or the rounding could
// overflow.
core::DateTime shifted_by_days(const core::DateTime& when, double days)
{
    return when.add_micros(static_cast<std::int64_t>(std::llround(days * static_cast<double>(MICROS_PER_DAY))));
}

// Hands on the stored value unchanged, whatever its type; a stored null stays null here, unlike in
// day_count().
Json value_or(const Json& record, const char* key, bool fallback)
{
    const auto it = record.find(key);
    return it == record.end() ? Json(fallback) : *it;
}

}  // namespace

fs::path default_rotation_dir() { return core::user_home_dir() / ".quillforge"; }

// The file path is built from the member, not from the parameter, which has been moved from by
// then. This relies on config_dir_ being declared before rotation_file_. A file that cannot be
// parsed does not make construction fail.
PasswordRotation::PasswordRotation(fs::path config_dir)
    : config_dir_(std::move(config_dir)), rotation_file_(config_dir_ / ROTATION_FILE_NAME)
{
    load_rotations();
}

const Json& PasswordRotation::load_rotations()
{
    // Both members are reset first, so a load that finds no file drops the earlier records and a
    // stale unreadable flag.
    rotations_ = Json::object();
    file_unreadable_ = false;
    std::error_code ec;
    if (!fs::exists(rotation_file_, ec)) return rotations_;
    try {
        // Parsed into a local value, so rotations_ stays an empty object when parsing or the type
        // check throws.
        Json loaded = json_loads(core::read_file_bytes(rotation_file_));
        if (!loaded.is_object()) throw qf::TypeError("the rotation file does not hold an object");
        rotations_ = std::move(loaded);
    } catch (...) {
        file_unreadable_ = true;
        debug("[Rotation] Error loading: " + current_error_text());
    }
    return rotations_;
}

bool PasswordRotation::save_rotations()
{
    try {
        fs::create_directories(config_dir_);
        if (file_unreadable_) {
            // Never silently replace a file that could not be read.
            std::error_code ec;
            // A failed move matters while the file is still there; if it has vanished meanwhile,
            // nothing can be lost. The throw ends in the catch below, so the flag stays set and
            // the next save tries the move again.
            if (!core::set_aside_unreadable(rotation_file_) && fs::exists(rotation_file_, ec)) {
                throw qf::OSError("cannot set the unreadable file aside: '" + rotation_file_.string() + "'");
            }
            // Cleared once the old file is out of the way, so later saves do not set aside the
            // good file written below.
            file_unreadable_ = false;
        }
        core::write_file_atomic(rotation_file_, json_dumps_indent(rotations_));
        return true;
    } catch (...) {
        debug("[Rotation] Error saving: " + current_error_text());
        return false;
    }
}

// Replaces the entry's record as a whole, so enabling an entry again restarts its interval from
// now instead of continuing the old one.
bool PasswordRotation::enable_rotation(const std::string& entry_id, int interval_days, int notify_days_before)
{
    if (!in_day_range(interval_days) || !in_day_range(notify_days_before)) {
        debug("[Rotation] Refused day counts out of range for " + entry_id);
        return false;
    }
    load_rotations();
    // One clock reading serves both dates, which keeps them exactly interval_days apart.
    const core::DateTime now = core::now_local();
    Json record = Json::object();
    record["enabled"] = true;
    record["interval_days"] = interval_days;
    record["notify_days_before"] = notify_days_before;
    record["next_rotation"] = now.add_days(interval_days).isoformat();
    record["last_rotation"] = now.isoformat();
    record["auto_generate"] = true;
    record["notify_enabled"] = true;
    rotations_[entry_id] = std::move(record);
    return save_rotations();
}

bool PasswordRotation::disable_rotation(const std::string& entry_id)
{
    // The reload must come before the lookup: it replaces rotations_, and an iterator taken
    // earlier would dangle.
    load_rotations();
    const auto it = rotations_.find(entry_id);
    if (it == rotations_.end() || !it->is_object()) return false;
    (*it)["enabled"] = false;
    return save_rotations();
}

// Gives a copy of whatever is stored under the id, without checking that it is an object; callers
// must test that before reading keys.
std::optional<Json> PasswordRotation::get_rotation_status(const std::string& entry_id) const
{
    const auto it = rotations_.find(entry_id);
    if (it == rotations_.end()) return std::nullopt;
    return *it;
}

// Records in the file's order; a record whose `enabled` is not true is passed
// over. Due now when now >= next_rotation (days_overdue: whole days since,
// rounded down); else due soon when now >= next_rotation minus
// notify_days_before (7 when missing) days (days_until: whole days left,
// rounded down). A record whose dates cannot be read is passed over.
Json PasswordRotation::check_pending_rotations() const
{
    // Read once, so every record is judged against the same moment.
    const core::DateTime now = core::now_local();
    Json due_now = Json::array();
    Json due_soon = Json::array();
    std::int64_t active = 0;
    for (auto it = rotations_.begin(); it != rotations_.end(); ++it) {
        const Json& record = *it;
        if (!record.is_object()) {
            debug("[Rotation] Error checking " + it.key() + ": not a record");
            continue;
        }
        const auto enabled = record.find("enabled");
        if (enabled == record.end() || !json_truth(*enabled)) continue;
        // Counted before the dates are read, so an enabled record with a bad date is in `active`
        // but in neither list.
        ++active;
        try {
            const core::DateTime next = stored_time(record, "next_rotation");
            // For a next rotation on the 10th at 09:00 and 7 days of notice, this is the 3rd at
            // 09:00. On the 8th at 12:00 the entry is due soon with days_until 1, as 1 day and 21
            // hours are left.
            const core::DateTime notice = shifted_by_days(next, -day_count(record, "notify_days_before", 7));
            if (now >= next) {
                Json item = Json::object();
                item["entry_id"] = it.key();
                item["next_rotation"] = next.isoformat();
                // The earlier time goes first, so the count is not negative: 36 hours late gives
                // 1, the first 24 hours give 0.
                item["days_overdue"] = core::whole_days_between(next, now);
                item["auto_generate"] = value_or(record, "auto_generate", true);
                due_now.push_back(std::move(item));
            } else if (now >= notice) {
                Json item = Json::object();
                item["entry_id"] = it.key();
                item["next_rotation"] = next.isoformat();
                item["days_until"] = core::whole_days_between(now, next);
                item["notify_enabled"] = value_or(record, "notify_enabled", true);
                due_soon.push_back(std::move(item));
            }
        } catch (...) {
            debug("[Rotation] Error checking " + it.key() + ": " + current_error_text());
        }
    }
    Json out = Json::object();
    Json stats = Json::object();
    // The sizes must be read before the two lists are moved into `out`. The total includes
    // disabled and malformed records.
    stats["total_rotations"] = rotations_.size();
    stats["active"] = active;
    stats["due_now"] = due_now.size();
    stats["due_soon"] = due_soon.size();
    out["due_now"] = std::move(due_now);
    out["due_soon"] = std::move(due_soon);
    out["stats"] = std::move(stats);
    return out;
}

// The new interval runs from now, not from the old due date: with 30 days, a rotation done 5 days
// late is next due 30 days from today. `enabled` is left alone, so a disabled entry stays
// disabled.
bool PasswordRotation::record_rotation(const std::string& entry_id)
{
    load_rotations();
    const auto it = rotations_.find(entry_id);
    if (it == rotations_.end() || !it->is_object()) return false;
    try {
        // Read before either date is set, so a bad interval_days leaves the record as it was.
        const double interval = day_count(*it, "interval_days", 90);
        const core::DateTime now = core::now_local();
        (*it)["last_rotation"] = now.isoformat();
        (*it)["next_rotation"] = shifted_by_days(now, interval).isoformat();
    } catch (...) {
        debug("[Rotation] Error recording " + entry_id + ": " + current_error_text());
        return false;
    }
    return save_rotations();
}

// Answers for disabled entries too. Both dates must be readable, otherwise there is no history at
// all rather than a partial one.
std::optional<Json> PasswordRotation::get_rotation_history(const std::string& entry_id) const
{
    const auto it = rotations_.find(entry_id);
    if (it == rotations_.end()) return std::nullopt;
    try {
        if (!it->is_object()) throw qf::TypeError("not a record");
        const core::DateTime last = stored_time(*it, "last_rotation");
        const core::DateTime next = stored_time(*it, "next_rotation");
        const core::DateTime now = core::now_local();
        Json out = Json::object();
        out["last_rotation"] = last.strftime("%Y-%m-%d");
        out["next_rotation"] = next.strftime("%Y-%m-%d");
        out["days_since_last"] = core::whole_days_between(last, now);
        out["days_until_next"] = core::whole_days_between(now, next);
        const auto interval = it->find("interval_days");
        // The same default as in record_rotation(), but a stored value is passed on unchecked.
        out["interval_days"] = interval == it->end() ? Json(90) : *interval;
        const auto enabled = it->find("enabled");
        out["enabled"] = enabled == it->end() ? Json(false) : *enabled;
        return out;
    } catch (...) {
        debug("[Rotation] Error getting history: " + current_error_text());
        return std::nullopt;
    }
}

// disable_rotation() gives false both for a missing record and for a failed write. The status
// lookup after it tells them apart: it sees the map just reloaded, where a record still present
// means the write failed or the record is malformed.
RotationToast apply_rotation_choice(PasswordRotation& store, const std::string& entry_id, const QString& service,
                                    bool enabled, int interval_days, int notify_days_before)
{
    if (enabled) {
        if (store.enable_rotation(entry_id, interval_days, notify_days_before)) {
            return {"OK Auto-rotation enabled for " + service, "success"};
        }
        // Reached for refused day counts as well as for a failed write.
        return {"[X] Could not save the rotation settings for " + service, "error"};
    }
    // Without a record there is nothing to write: the reminder is off.
    if (store.disable_rotation(entry_id) || !store.get_rotation_status(entry_id)) {
        return {"Auto-rotation disabled for " + service, "info"};
    }
    return {"[X] Could not save the rotation settings for " + service, "error"};
}

}  // namespace qf::vault
