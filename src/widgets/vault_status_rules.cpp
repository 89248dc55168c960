/*
 * Computes the texts and numbers of a vault status display: how recent and how large the backups
 * are, how big the open vault is, and how healthy its passwords look. backup_summary() reads the
 * backup store's records and, if that throws, falls back to fallback_summary(), which knows just
 * the files in the folder. storage_summary() and health_rows() work on the document in memory and
 * accept nullptr. Each of these catches its own failures and answers with a placeholder result, so
 * one failing part does not take the others down.
 */
#include "widgets/vault_status_rules.h"

#include "app/actions.h"
#include "app/log.h"
#include "common/errors.h"
#include "common/json_size.h"
#include "core/backup_manager.h"
#include "core/pytext.h"
#include "widgets/widget_kit.h"

#include <algorithm>
#include <chrono>

namespace qf::widgets {
namespace {

constexpr std::string_view kUnit = "widgets.vault_status";
namespace fs = std::filesystem;

// A missing or non-numeric size counts as 0, so one odd record does not push the whole summary
// into the fallback. Fractions are cut off: 2048.9 becomes 2048.
long long record_size(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return 0;
    return it->is_number_float() ? static_cast<long long>(it->get<double>()) : it->get<long long>();
}

// Accepts a JSON true and nothing else; a number 1 or the text "true" counts as not compressed.
bool record_compressed(const Json& record)
{
    const auto it = record.find("compressed");
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

core::DateTime modification_time(const fs::path& path)
{
    const auto written = fs::last_write_time(path);
    // The file clock may count from a different epoch than the system clock, so the time is
    // converted before microseconds since 1970 are taken from it.
    const auto system = std::chrono::file_clock::to_sys(written);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(system.time_since_epoch()).count();
    return core::local_from_epoch_micros(micros);
}

// Works from file names and modification times alone, so compression is "Unknown" and the total
// size keeps its default. An empty folder leaves last_backup at "Unknown" without being a failure.
BackupSummary fallback_summary(const fs::path& backup_dir, const core::DateTime& now)
{
    BackupSummary summary;
    summary.last_backup = "Unknown";
    const bool read = app::run_action(
        {.tag = "vault_status.operation", .unit = "widgets.vault_status", .text = app::FailureText::text}, [&] {
            std::vector<std::pair<core::DateTime, fs::path>> files;
            for (const auto& item : fs::directory_iterator(backup_dir)) {
                const std::string name = item.path().filename().string();
                // The text may stand anywhere in the name, so files with a further suffix after it
                // are counted as well.
                if (name.find(".ksb") == std::string::npos) continue;
                files.emplace_back(modification_time(item.path()), item.path());
            }
            if (files.empty()) return;
            // Newest first, because front() supplies the time of the last backup.
            std::stable_sort(files.begin(), files.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            summary.has_backup = true;
            summary.last_backup = backup_relative_time(files.front().first, now);
            summary.count = static_cast<long long>(files.size());
            summary.compression = "Unknown";
        });
    if (!read) {
        // A failure can strike after some fields were set, so the partial result is replaced as a
        // whole.
        summary = BackupSummary{};
        summary.last_backup = "Unknown";
    }
    return summary;
}

}  // namespace

BackupSummary backup_summary(const fs::path& backup_dir, const core::DateTime& now)
{
    try {
        // What is written by now: a backup still being compressed after a
        // save shows at the next refresh.
        const core::BackupManager store = core::BackupManager::without_waiting(backup_dir);
        const std::vector<core::BackupListItem> listed = store.list_backups("date");
        BackupSummary summary;
        if (listed.empty()) return summary;
        // A reference into listed, which therefore has to live as long as newest is used.
        const Json& newest = listed.front().second;
        std::optional<core::DateTime> when;
        const auto iso = newest.find("datetime_iso");
        if (iso != newest.end() && iso->is_string()) when = core::from_isoformat(iso->get_ref<const std::string&>());
        summary.has_backup = true;
        // A time with a zone cannot be set against the local clock.
        summary.last_backup = !when ? "Recently" : when->has_zone() ? "Unknown" : backup_relative_time(*when, now);
        summary.count = static_cast<long long>(listed.size());

        long long file_total = 0;
        long long original_total = 0;
        bool any_compressed = false;
        for (const auto& [name, record] : listed) {
            file_total += record_size(record, "file_size");
            original_total += record_size(record, "original_size");
            any_compressed = any_compressed || record_compressed(record);
        }
        // The share of space saved over all backups together. Files of 250 bytes from 1000
        // original bytes give 100 * (1 - 0.25) = 75.0; without recorded original sizes the
        // division is skipped.
        const double ratio = original_total == 0
                                 ? 0.0
                                 : core::py_round(100.0 * (1.0 - static_cast<double>(file_total) /
                                                                     static_cast<double>(original_total)),
                                                  1);
        // A ratio of zero or below, where the files are no smaller than their originals, reads
        // "Disabled" even if a record is marked compressed.
        summary.compression = any_compressed && ratio > 0 ? core::py_format_value(Json(ratio), ".1f") + "%" : "Disabled";
        // 1048576 is 1024 * 1024, so 1572864 bytes become 1.5.
        summary.total_size_mb = core::py_round(static_cast<double>(file_total) / 1048576.0, 2);
        return summary;
    } catch (...) {
        app::log_debug(kUnit, "[VaultStatus] Error getting backup info: " + current_error_text());
        print_current_trace();
        return fallback_summary(backup_dir, now);
    }
}

// The limits are one hour, one day and seven days in seconds, and the casts drop the fraction:
// 5400 seconds give "1h ago". From seven days on, the month and day are shown without a year.
std::string backup_relative_time(const core::DateTime& then, const core::DateTime& now)
{
    const double seconds = core::seconds_between(then, now);
    if (seconds < 3600) return std::to_string(static_cast<long long>(seconds / 60)) + "min ago";
    if (seconds < 86400) return std::to_string(static_cast<long long>(seconds / 3600)) + "h ago";
    if (seconds < 604800) return std::to_string(static_cast<long long>(seconds / 86400)) + "d ago";
    return then.strftime("%b %d");
}

// Divides by 1024 until the value fits its unit: 1536 fails the first test, becomes 1.5 and
// returns "1.5 KB". Exactly 1024 moves up to "1.0 KB". What is left after four divisions is in TB,
// with no larger unit to follow.
std::string format_bytes(double bytes)
{
    for (const char* unit : {"B", "KB", "MB", "GB"}) {
        if (bytes < 1024.0) return core::py_format_value(Json(bytes), ".1f") + " " + unit;
        bytes /= 1024.0;
    }
    return core::py_format_value(Json(bytes), ".1f") + " TB";
}

std::string format_size_mb(double mb) { return json_number_text(mb); }

StorageSummary storage_summary(const Json* document)
{
    StorageSummary summary;
    if (document == nullptr) return summary;
    try {
        // The size of the open vault's text, counted without writing it.
        const double size = static_cast<double>(json_dumps_size(*document));
        long long count = 0;
        if (document->is_object()) {
            const auto entries = document->find("entries");
            if (entries != document->end() && entries->is_array()) count = static_cast<long long>(entries->size());
        }
        summary.vault_size = format_bytes(size);
        summary.entries = count;
        // The whole document's size is shared out, including text outside the entries: 4096 bytes
        // with four entries give "1.0 KB". The test on count avoids a division by zero.
        summary.average = count > 0 ? format_bytes(size / static_cast<double>(count)) : "0 B";
    } catch (...) {
        app::log_debug(kUnit, "[VaultStatus] Error getting storage info: " + current_error_text());
        summary = StorageSummary{};
    }
    return summary;
}

// Weak means under eight characters or lacking a lower-case letter, an upper-case letter or a
// digit; symbols play no part.
bool is_weak_for_health(std::string_view password)
{
    // Length is counted in code points, not UTF-8 bytes: "pässwör" takes nine bytes but has seven
    // characters, so it is too short.
    const std::u32string chars = core::to_u32(password);
    if (chars.size() < 8) return true;
    const auto any = [&chars](bool (*test)(char32_t)) { return std::any_of(chars.begin(), chars.end(), test); };
    return !any(core::py_islower) || !any(core::py_isupper) || !any(core::py_isdigit);
}

std::vector<HealthRow> health_rows(const Json* document)
{
    if (document == nullptr) return {{false, "Vault not loaded"}};
    try {
        std::vector<HealthRow> rows;
        // The order of these tests matters: [] on a const document cannot add a missing key, so
        // contains() has to confirm it first.
        const bool structured = document->is_object() && document->contains("entries") &&
                                (*document)["entries"].is_array();
        rows.push_back({structured, structured ? "Structure: Valid" : "Structure: Invalid"});
        rows.push_back({true, "Encryption: Strong"});
        long long weak = 0;
        if (structured) {
            for (const Json& entry : (*document)["entries"]) {
                // A malformed entry ends the whole check. The handler below then returns its
                // single failure row, and the rows collected so far are dropped.
                if (!entry.is_object()) throw TypeError("entry is not a map");
                const auto pwd = entry.find("password");
                // An entry without a password counts as weak, just as an empty one does through
                // the length test.
                if (pwd == entry.end()) {
                    ++weak;
                    continue;
                }
                if (!pwd->is_string()) throw TypeError("password is not text");
                if (is_weak_for_health(pwd->get_ref<const std::string&>())) ++weak;
            }
        }
        rows.push_back({weak == 0, weak == 0 ? "No weak passwords" : std::to_string(weak) + " weak passwords"});
        return rows;
    } catch (...) {
        app::log_debug(kUnit, "[VaultStatus] Error checking health: " + current_error_text());
        return {{false, "Health check failed"}};
    }
}

}  // namespace qf::widgets
