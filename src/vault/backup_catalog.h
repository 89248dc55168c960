// The backup browser's rules over the core's backup store, without any
// widget: which backups are listed (reason and period filters), the texts
// of a row, the details of one record, the comparison of two records, the
// statistics of the folder, reading a backup back and deleting one.
//
// Only names of the index that are plain file names of the folder of the
// form "vault_<profile>_….ksb" or "….ksb.gz" are ever used (listed, read,
// compared or deleted). A delete succeeds only when the file is really gone.
#pragma once

#include "common/json_text.h"
#include "core/backup_manager.h"
#include "core/dates.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::vault {

// ---- texts of one record --------------------------------------------------
// "💾" for manual, "🔄" for auto_save, ...; "📦" for any other reason.
QString reason_icon(std::string_view reason);
// "auto_save" -> "Auto Save"; a missing reason -> "Unknown".
QString display_reason(const std::optional<std::string>& reason);
// Part of the name after its last "_", without ".ksb.gz" or ".ksb".
QString short_backup_name(std::string_view file_name);
// file_size / 1024 rounded to one decimal, as "1.5" (missing: "0.0").
QString size_kb_text(const Json& file_size);
// "Entry Count" for "entry_count".
QString field_label(std::string_view field);
// The value as text: texts as they are, True/False, numbers as stored.
QString field_value_text(const Json& value);

// True for a plain file name of the folder of the form
// "vault_<profile in lower case>_…" ending in ".ksb" or ".ksb.gz".
bool is_backup_file_name(std::string_view name, std::string_view profile);

// ---- filters -------------------------------------------------------------
// Reason menu: the first value keeps everything.
const QStringList& reason_filter_values();   // "Tous", "manual", "auto_save", ...
// Period menu: "Toute période", "Dernières 24h", "7 derniers jours", ...
const QStringList& period_filter_values();
// Index of a period value: 0 all, 1 24 hours, 2 7 days, 3 30 days, 4 90 days.
// Reason filter: empty or the first value keeps all.
struct BackupFilter {
    QString reason;
    int period = 0;
};
// Whether a record passes the filters at `now`: reason first, then
// datetime_iso at or after now minus the period (a record without a
// readable date is dropped by a period filter).
bool passes_filter(const Json& record, const BackupFilter& filter, const core::DateTime& now);

// ---- rows ------------------------------------------------------------------
struct BackupRow {
    std::string name;
    Json record;
    QString title;    // "💾 Manual  •  2026-03-12_17-07-35"
    QString entries;  // "📝 12 entries"
    QString size;     // "💾 1.5 KB"
    QString ratio;    // "[ZIP] 45.3%" for a compressed backup, else empty
};
BackupRow make_backup_row(const std::string& name, const Json& record);

struct BackupComparison {
    QString left_name;   // short names
    QString right_name;
    QStringList left_lines;   // entries, size, date, reason
    QStringList right_lines;
    QString difference;  // "Différence d’entrées : +3"
    bool difference_negative = false;
};

struct BackupStatisticsView {
    // (label, value) in the window's order.
    std::vector<std::pair<QString, QString>> items;
    // "Auto Save: 3" lines, largest count first; empty when none.
    QStringList reasons;
};
BackupStatisticsView statistics_view(const Json& statistics);

// The listing of one backup folder.
class BackupCatalog {
public:
    // Reads the folder's index (the folder is not created).
    BackupCatalog(std::filesystem::path backup_dir, std::string profile);

    const std::filesystem::path& backup_dir() const { return store_.backup_dir(); }
    const core::BackupManager& store() const { return store_; }

    // Listed backups, newest first. Throws when the index is malformed.
    std::vector<core::BackupListItem> all() const;
    // The rows that pass the filter.
    std::vector<BackupRow> rows(const BackupFilter& filter, const core::DateTime& now) const;

    // Every field of a record, labelled, in the record's order; throws
    // qf::KeyError when the name is unknown or not a backup name.
    std::vector<std::pair<QString, QString>> details(const std::string& name) const;
    // Left is the first ticked backup. Throws qf::KeyError for an unknown
    // name.
    BackupComparison compare(const std::string& left, const std::string& right) const;
    // The store's statistics of the folder.
    Json statistics() const { return store_.get_statistics(); }

    // The sealed bytes of a backup (decompressed when needed); throws
    // qf::ValueError "Impossible de lire la sauvegarde" when they cannot be
    // read.
    std::string read_sealed(const std::string& name) const;
    // Opens a backup with the password: the restored document ("entries" a
    // list). Errors of the opening pass unchanged.
    Json open_backup(const std::string& name, std::string_view password) const;

    // Deletes the file and its record. Throws (qf::ValueError for a name
    // that is not a backup name, qf::OSError when the file is still there).
    void delete_backup(const std::string& name);

private:
    const Json& record_of(const std::string& name) const;

    core::BackupManager store_;
    std::string profile_;
};

}  // namespace qf::vault
