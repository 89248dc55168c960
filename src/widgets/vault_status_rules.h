// What the dashboard's vault-status card says: the profile's backups (last
// one, count, compression, total size), the size of the open document and
// a short health check.
//
// The compression line reads each listed backup's own record: it gives the
// space saved over the listed backups (100 x (1 - file sizes / original
// sizes), one decimal) when at least one of them is compressed, and
// "Disabled" otherwise, whatever the store object's own configuration.
#pragma once

#include "common/json_text.h"
#include "core/dates.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::widgets {

struct BackupSummary {
    bool has_backup = false;
    std::string last_backup = "Never";
    long long count = 0;
    std::string compression = "N/A";       // "N/A" hides the line
    std::optional<double> total_size_mb;   // MiB, two decimals; absent on the fallback paths
    bool operator==(const BackupSummary&) const = default;
};

// The backup store of `backup_dir`: its listed backups (records whose file
// exists), newest first. Any failure is logged ("[VaultStatus] Error
// getting backup info: ...") and falls back to the folder's "*.ksb*" files
// by modification time (compression "Unknown", no size); when that fails
// too: no backup, last "Unknown".
BackupSummary backup_summary(const std::filesystem::path& backup_dir, const core::DateTime& now);

// Age of a moment: "{m}min ago" under an hour, "{h}h ago" under a day,
// "{d}d ago" under a week (fractions cut off), else "%b %d".
std::string backup_relative_time(const core::DateTime& then, const core::DateTime& now);

// Byte counts: "523.0 B", "2.0 KB", "1.5 KB", ... "TB" beyond GB.
std::string format_bytes(double bytes);
// A size in MiB in its shortest decimal form with at least one decimal
// (0.29, 1.5, 2.0).
std::string format_size_mb(double mb);

struct StorageSummary {
    std::string vault_size = "Unknown";
    long long entries = 0;
    std::string average = "0 B";
    bool operator==(const StorageSummary&) const = default;
};
// The open document's size as one line of JSON text in UTF-8 (not the
// sealed file), its entry count and the average per entry. Without a
// document: "Unknown", 0, "0 B".
StorageSummary storage_summary(const Json* document);

struct HealthRow {
    bool ok = false;
    std::string text;
    bool operator==(const HealthRow&) const = default;
};
// Structure, encryption and weak passwords (this card's own rule); "Vault
// not loaded" without a document, "Health check failed" when an entry
// cannot be read.
std::vector<HealthRow> health_rows(const Json* document);
// This card's weak rule: shorter than 8 characters, or without a lower-case
// letter, an upper-case letter or a digit (any script).
bool is_weak_for_health(std::string_view password);

}  // namespace qf::widgets
