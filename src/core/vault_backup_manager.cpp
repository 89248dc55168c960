/*
 * Keeps timestamped copies of a vault file in one folder, prunes them and copies one back on
 * request. The folder is the only record: a file's name carries the profile and the time, and its
 * modification time gives its rank. Creation copies the vault, writes the side file, then prunes;
 * pruning and listing both take their order from backups_of, and restoring uses the same copy
 * helper in the other direction. Exceptions inside these operations end as an empty, false or zero
 * answer, while those of the constructor reach the caller.
 */
#include "core/vault_backup_manager.h"

#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/dates.h"
#include "core/logging.h"
#include "core/paths.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace fs = std::filesystem;

namespace qf::core {

namespace {

Logger& backup_log()
{
    static Logger& log = get_logger("quillforge.vault_backup");
    return log;
}

void log_debug(const std::string& message)
{
    backup_log().debug(message);
}

std::string name_of(const fs::path& p)
{
    return p.filename().string();
}

// Copies bytes, permission bits (never wider than owner read and write) and
// modification time (the copy is written whole or not at all).
void copy_with_times(const fs::path& from, const fs::path& to)
{
    // The whole source is in memory before the destination is touched, so a failed read leaves an
    // existing `to` as it was.
    const std::string bytes = read_file_bytes(from);
    const auto status = fs::status(from);
    const auto mtime = fs::last_write_time(from);
    AtomicWriteOptions options;
    // The mask can only remove bits: a 0644 source gives 0600, and a 0400 source stays 0400.
    options.mode = static_cast<unsigned>(status.permissions() & fs::perms::mask) & PRIVATE_FILE_MODE;
    write_file_atomic(to, bytes, options);
    // Must follow the write, which gives the file a fresh time. Backups therefore rank by when the
    // vault was last modified, not by when they were made.
    fs::last_write_time(to, mtime);
}

std::int64_t epoch_micros_of(fs::file_time_type t)
{
    // The file clock's epoch is left open by the standard, so the time moves to the system clock,
    // which counts from 1970, before it becomes a number.
    const auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::microseconds>(sys.time_since_epoch()).count();
}

bool matches(const std::string& name, const std::string& prefix, const std::string& suffix)
{
    // The length test comes first: without it the suffix position could wrap below zero, and
    // prefix and suffix could overlap. "vault_" with ".ksb" needs at least 10 characters. Side
    // files end in ".meta" and so never match ".ksb".
    return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// backup_dir is built from the member vault_dir, since the parameter has already been moved from.
// This relies on vault_dir being declared before backup_dir in the class.
VaultBackupManager::VaultBackupManager(fs::path vault_dir_in, int max_backups_in)
    : vault_dir(std::move(vault_dir_in)), backup_dir(vault_dir / "backups"), max_backups(max_backups_in)
{
    create_private_dirs(backup_dir);
}

bool VaultBackupManager::is_valid_profile(std::string_view profile)
{
    // all_of answers true for an empty range, so the empty name is refused here.
    if (profile.empty()) return false;
    // The ranges do not depend on the locale, and dots, separators and non-ASCII bytes fail, so a
    // profile cannot lead a file name out of backup_dir.
    return std::all_of(profile.begin(), profile.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::optional<fs::path> VaultBackupManager::create_backup(const fs::path& vault_path, std::string_view profile)
{
    std::error_code ec;
    // This runs outside the try block, so it uses the overload that does not throw; a query that
    // fails counts as a missing file.
    if (!fs::exists(vault_path, ec)) {
        log_debug("[BACKUP] Erreur : coffre introuvable : " + vault_path.string());
        return std::nullopt;
    }
    fs::path backup_path;
    try {
        if (!is_valid_profile(profile))
            throw ValueError("Profil invalide : '" + std::string(profile) + "'");
        // One clock reading serves both the file name and the side file, so the two agree.
        const DateTime now = now_local();
        backup_path = backup_dir / ("vault_" + std::string(profile) + "_" + now.strftime("%Y%m%d_%H%M%S") + ".ksb");
        copy_with_times(vault_path, backup_path);

        // The copy is already complete here, so a failed side file is only logged and the backup
        // stands; list_backups then describes it from the file itself.
        try {
            Json meta = Json::object();
            meta["backup_date"] = now.isoformat();
            meta["original_path"] = vault_path.string();
            meta["profile"] = std::string(profile);
            meta["file_size"] = static_cast<std::uint64_t>(fs::file_size(backup_path));
            meta["quillforge_version"] = VAULT_BACKUP_VERSION;
            fs::path meta_path = backup_path;
            // Appends to the full name, giving "x.ksb.meta". Pruning and listing build the same
            // name to find the side file.
            meta_path += ".meta";
            write_file_atomic(meta_path, json_dumps_indent(meta));
        } catch (...) {
            log_debug("[BACKUP] Warning: Impossible de créer les métadonnées : " + current_error_text());
        }

        log_debug("[BACKUP] OK Backup créé : " + name_of(backup_path));
    } catch (...) {
        log_debug("[BACKUP] [ERROR] Erreur lors du backup : " + current_error_text());
        return std::nullopt;
    }
    // Reached only after a successful copy, so a failed backup never costs an older one. Pruning
    // swallows its own errors and cannot change the answer.
    cleanup_old_backups(profile);
    return backup_path;
}

bool VaultBackupManager::auto_backup_on_save(const fs::path& vault_path, std::string_view profile)
{
    return create_backup(vault_path, profile).has_value();
}

std::vector<fs::path> VaultBackupManager::backups_of(std::optional<std::string_view> profile) const
{
    // An empty profile widens the search to every profile. Pruning never gets here with one,
    // because create_backup has validated the name first.
    const bool all = !profile || profile->empty();
    if (!all && !is_valid_profile(*profile))
        throw ValueError("Profil invalide : '" + std::string(*profile) + "'");
    const std::string prefix = all ? std::string("vault_") : "vault_" + std::string(*profile) + "_";
    const std::string suffix = ".ksb";

    // The time is read once per file and kept beside the path, so the sort compares fixed values
    // even if a file changes meanwhile.
    struct Found {
        fs::path path;
        fs::file_time_type mtime;
    };
    std::vector<Found> found;
    for (const auto& entry : fs::directory_iterator(backup_dir)) {
        const std::string name = name_of(entry.path());
        if (!matches(name, prefix, suffix)) continue;
        if (entry.is_directory()) continue;
        found.push_back({entry.path(), fs::last_write_time(entry.path())});
    }
    // Newest first; equal times fall back to the name, whose time part makes
    // the later backup sort first.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.mtime != b.mtime) return a.mtime > b.mtime;
        return a.path.filename().string() > b.path.filename().string();
    });
    std::vector<fs::path> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.path));
    return out;
}

void VaultBackupManager::cleanup_old_backups(std::string_view profile) const
{
    try {
        const auto backups = backups_of(profile);
        // The list is newest first, so everything from index max_backups on is surplus: with 12
        // backups and a limit of 10, indexes 10 and 11 go. A negative limit becomes 0, as the cast
        // would otherwise turn it into a huge index and nothing would be removed.
        for (std::size_t i = static_cast<std::size_t>(std::max(0, max_backups)); i < backups.size(); ++i) {
            const fs::path& old = backups[i];
            fs::remove(old);
            fs::path meta = old;
            meta += ".meta";
            if (fs::exists(meta)) fs::remove(meta);
            log_debug("[BACKUP] Delete Ancien backup supprimé : " + name_of(old));
        }
    } catch (...) {
        log_debug("[BACKUP] Warning: Erreur lors du nettoyage : " + current_error_text());
    }
}

std::vector<std::pair<fs::path, Json>> VaultBackupManager::list_backups(std::optional<std::string_view> profile) const
{
    try {
        std::vector<std::pair<fs::path, Json>> out;
        for (const auto& path : backups_of(profile)) {
            fs::path meta_path = path;
            meta_path += ".meta";
            Json description;
            if (fs::exists(meta_path)) {
                // An exception from one side file ends the whole listing through the catch below.
                description = json_loads(read_file_bytes(meta_path));
            } else {
                description = Json::object();
                // This is the modification time carried over from the vault, not the moment of the
                // backup.
                description["backup_date"] =
                    local_from_epoch_micros(epoch_micros_of(fs::last_write_time(path))).isoformat();
                description["profile"] = "UNKNOWN";
                description["file_size"] = static_cast<std::uint64_t>(fs::file_size(path));
            }
            out.emplace_back(path, std::move(description));
        }
        return out;
    } catch (...) {
        log_debug("[BACKUP] [ERROR] Erreur lors du listage : " + current_error_text());
        return {};
    }
}

bool VaultBackupManager::restore_backup(const fs::path& backup_path, const fs::path& destination)
{
    std::error_code ec;
    if (!fs::exists(backup_path, ec)) {
        log_debug("[BACKUP] Erreur : backup introuvable : " + backup_path.string());
        return false;
    }
    try {
        if (fs::exists(destination)) {
            // A new safety copy per restore, named with the time, so a second
            // restore never replaces the copy the first one made.
            fs::path base = destination;
            // Only the last extension is replaced: "a.ksb" becomes "a.ksb.before_restore_<time>".
            base.replace_extension(".ksb.before_restore_" + now_local().strftime("%Y%m%d_%H%M%S"));
            fs::path safety = base;
            // Each try restarts from `base`, so the names run base, base-2, base-3 and suffixes do
            // not pile up.
            for (int n = 2; fs::exists(safety); ++n) {
                safety = base;
                safety += "-" + std::to_string(n);
            }
            // If this copy throws, the destination has not been touched yet.
            copy_with_times(destination, safety);
            log_debug("[BACKUP] [SAVE] Sauvegarde de sécurité créée : " + name_of(safety));
        }
        copy_with_times(backup_path, destination);
        log_debug("[BACKUP] OK Backup restauré : " + name_of(backup_path) + " -> " + name_of(destination));
        return true;
    } catch (...) {
        log_debug("[BACKUP] [ERROR] Erreur lors de la restauration : " + current_error_text());
        return false;
    }
}

double VaultBackupManager::get_backup_size_mb() const
{
    try {
        std::uintmax_t total = 0;
        // Unlike backups_of, this descends into sub-folders and ignores the "vault_" prefix; side
        // files are not counted.
        for (const auto& entry : fs::recursive_directory_iterator(backup_dir)) {
            const std::string name = name_of(entry.path());
            if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".ksb") == 0 && entry.is_regular_file())
                total += entry.file_size();
        }
        return static_cast<double>(total) / 1048576.0;
    } catch (...) {
        return 0.0;
    }
}

std::unique_ptr<VaultBackupManager> get_backup_manager(std::optional<fs::path> vault_dir, int max_backups)
{
    if (!vault_dir) {
        try {
            vault_dir = data_dir();
        } catch (...) {
            // Errors from here or from the constructor below are not caught and reach the caller.
            vault_dir = fs::current_path();
        }
    }
    return std::make_unique<VaultBackupManager>(*vault_dir, max_backups);
}

}  // namespace qf::core
