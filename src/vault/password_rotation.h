// Rotation reminders: one record per vault entry id in the per-user file
// `~/.quillforge/password_rotations.json`, and which entries are due now or
// due soon.
//
// File: a JSON object mapping entry ids to RotationConfig objects with the
// keys, in this order, enabled, interval_days, notify_days_before,
// next_rotation, last_rotation (local ISO times with microseconds, the
// fraction left out when zero), auto_generate, notify_enabled; UTF-8,
// indented by 2, written whole through the crash-safe writer. Records are
// never removed. Records of every profile share the file.
//
// A file that cannot be read (not JSON, or not an object) reads as no
// records, and is set aside as "<file>.unreadable-<YYYYmmdd_HHMMSS>" before
// the next change writes a new one; when it cannot be set aside, nothing is
// written. Every change reads the file again first, so a change written
// meanwhile through another store object survives.
#pragma once

#include "common/json_text.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace qf::vault {

inline constexpr const char* ROTATION_FILE_NAME = "password_rotations.json";
// Day counts (interval and notice) accepted by the store and the dialog.
inline constexpr int ROTATION_MIN_DAYS = 0;
inline constexpr int ROTATION_MAX_DAYS = 36500;

// `.quillforge` under the per-user folder (core::user_home_dir()).
std::filesystem::path default_rotation_dir();

class PasswordRotation {
public:
    // Remembers the folder and loads the records.
    explicit PasswordRotation(std::filesystem::path config_dir = default_rotation_dir());

    const std::filesystem::path& config_dir() const { return config_dir_; }
    const std::filesystem::path& rotation_file() const { return rotation_file_; }
    const Json& rotations() const { return rotations_; }

    // Reads the file into rotations() and returns it: an empty map when the
    // file is missing or unreadable (logged "[Rotation] Error loading: ...").
    const Json& load_rotations();
    // Writes rotations() (folder created); false on failure (logged
    // "[Rotation] Error saving: ...").
    bool save_rotations();

    // A new enabled record: last_rotation now, next_rotation now plus the
    // interval. Returns whether the file was written; day counts outside
    // 0..36500 write nothing and give false.
    bool enable_rotation(const std::string& entry_id, int interval_days, int notify_days_before = 7);
    // The record's `enabled` set to false, everything else kept. False,
    // writing nothing, when the entry has no record; otherwise whether the
    // file was written.
    bool disable_rotation(const std::string& entry_id);
    // The entry's record, or nothing.
    std::optional<Json> get_rotation_status(const std::string& entry_id) const;

    // {"due_now": [...], "due_soon": [...], "stats": {...}} at the clock's
    // time (see the implementation for the rules of each list).
    Json check_pending_rotations() const;

    // Starts a new interval now (interval_days, 90 when missing); false
    // without a record or when the file was not written.
    bool record_rotation(const std::string& entry_id);
    // {"last_rotation": "%Y-%m-%d", "next_rotation": "%Y-%m-%d",
    //  "days_since_last", "days_until_next", "interval_days", "enabled"}, or
    // nothing without a record or with an unreadable date.
    std::optional<Json> get_rotation_history(const std::string& entry_id) const;

private:
    std::filesystem::path config_dir_;
    std::filesystem::path rotation_file_;
    Json rotations_;
    bool file_unreadable_ = false;
};

// The vault page's and the dashboard's answer to the rotation dialog's save:
// enables (or disables) the entry's reminder and says what to toast.
struct RotationToast {
    QString message;
    QString kind;
};
RotationToast apply_rotation_choice(PasswordRotation& store, const std::string& entry_id, const QString& service,
                                    bool enabled, int interval_days, int notify_days_before);

}  // namespace qf::vault
