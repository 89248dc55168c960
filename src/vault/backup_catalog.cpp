/*
 * Backs a backup browser: it filters and formats records of the store's index, compares two of
 * them, and reads, decrypts or deletes a backup. Names pass is_backup_file_name() before their
 * record or file is used. rows() runs all(), passes_filter() and make_backup_row() in turn,
 * details() and compare() fetch records through record_of(), and open_backup() takes its bytes
 * from read_sealed(). Record fields may be missing or of another type, so small helpers read them
 * with fallbacks instead of throwing.
 */
#include "vault/backup_catalog.h"

#include "app/text.h"
#include "common/errors.h"
#include "common/json_truth.h"
#include "core/i18n.h"
#include "core/pytext.h"
#include "sealcask/sealcask.h"

#include <algorithm>
#include <system_error>

namespace qf::vault {
namespace {

namespace fs = std::filesystem;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// str.title() on ASCII letters: a letter after a non-letter is upper-cased,
// the others lower-cased; bytes of non-ASCII characters stay as they are
// and count as letters.
std::string title_case(std::string text)
{
    // Digits and signs reset the flag, so "re-ENCRYPT2go" becomes "Re-Encrypt2Go".
    bool after_letter = false;
    for (char& c : text) {
        if (is_ascii_letter(c)) {
            c = after_letter ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                             : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            after_letter = true;
        } else {
            // The bytes of a multi-byte UTF-8 character are all 0x80 or above, so the "t" in "été"
            // is taken as following a letter and stays lower case.
            after_letter = static_cast<unsigned char>(c) >= 0x80;
        }
    }
    return text;
}

std::string underscores_to_blanks(std::string_view text)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

// A missing field and one that is not a string give the same result, so callers need no type check
// of their own.
std::optional<std::string> text_of(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A count or size field: its value as stored, 0 when missing.
QString number_text(const Json& record, const char* key)
{
    const auto it = record.find(key);
    // A value that is not a number is still shown as its text; arithmetic uses number_of(), which
    // turns it into 0.
    if (it == record.end() || it->is_null()) return "0";
    return app::qs(core::py_str(*it));
}

double number_of(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Returns a reference to the field itself or to one shared null, not a copy. The record must
// outlive the result, so do not pass a temporary.
const Json& field_or_null(const Json& record, const char* key)
{
    static const Json NONE;
    const auto it = record.find(key);
    return it == record.end() ? NONE : *it;
}

}  // namespace

QString reason_icon(std::string_view reason)
{
    static const std::pair<std::string_view, const char*> ICONS[] = {
        {"manual", "💾"},      {"auto_save", "🔄"},  {"unlock", "🔓"},          {"lock", "🔒"},
        {"add_entry", "➕"},   {"edit_entry", "✏️"}, {"delete_entry", "🗑️"},    {"import", "📥"},
        {"export", "📤"},      {"change_password", "🔑"}, {"re_encrypt", "🔐"}, {"restore", "↩️"}};
    for (const auto& [code, icon] : ICONS) {
        if (code == reason) return QString::fromUtf8(icon);
    }
    return QString::fromUtf8("📦");
}

QString display_reason(const std::optional<std::string>& reason)
{
    if (!reason) return "Unknown";
    return app::qs(title_case(underscores_to_blanks(*reason)));
}

QString short_backup_name(std::string_view file_name)
{
    // "vault_home_2026.ksb.gz" is cut after its last underscore to "2026.ksb.gz", then loses 7
    // characters and gives "2026". A name without an underscore only loses its ending.
    const auto cut = file_name.rfind('_');
    std::string_view tail = cut == std::string_view::npos ? file_name : file_name.substr(cut + 1);
    if (std::string_view(tail).ends_with(".ksb.gz")) {
        tail.remove_suffix(7);
    } else if (std::string_view(tail).ends_with(".ksb")) {
        tail.remove_suffix(4);
    }
    return app::qs(std::string(tail));
}

QString size_kb_text(const Json& file_size)
{
    const double bytes = file_size.is_number() ? file_size.get<double>() : 0.0;
    return app::qs(json_number_text(core::py_round(bytes / 1024.0, 1)));
}

QString field_label(std::string_view field)
{
    return app::qs(title_case(underscores_to_blanks(field)));
}

QString field_value_text(const Json& value)
{
    return app::qs(core::py_str(value));
}

// The gate for names from the index and from callers: all() leaves out what it rejects, while
// record_of(), read_sealed() and delete_backup() throw.
bool is_backup_file_name(std::string_view name, std::string_view profile)
{
    if (!core::is_plain_file_name(name) || name == core::BACKUP_METADATA_FILE) return false;
    // For the profile "Home" the prefix is "vault_home_", and its closing underscore keeps
    // "vault_homes_1.ksb" out. Only the profile is lower-cased, so a file name with capitals in
    // that part does not match.
    std::string prefix = "vault_";
    for (const char c : profile) prefix += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    prefix += '_';
    return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
           (std::string_view(name).ends_with(".ksb") || std::string_view(name).ends_with(".ksb.gz"));
}

const QStringList& reason_filter_values()
{
    // Built on the first call and then kept, so passes_filter() compares with the very text a menu
    // was given. The entries after the first are reason codes as records store them, so they must
    // stay untranslated.
    static const QStringList values = {app::trq("backup.filter.all", "Tous"),
                                       "manual",
                                       "auto_save",
                                       "unlock",
                                       "add_entry",
                                       "edit_entry",
                                       "delete_entry",
                                       "import"};
    return values;
}

const QStringList& period_filter_values()
{
    // The position in this list is the value of BackupFilter::period and the index into
    // PERIOD_DAYS in passes_filter(), so keep both in the same order.
    static const QStringList values = {
        app::trq("backup.period.all", "Toute période"), app::trq("backup.period.24h", "Dernières 24h"),
        app::trq("backup.period.7d", "7 derniers jours"), app::trq("backup.period.30d", "30 derniers jours"),
        app::trq("backup.period.90d", "90 derniers jours")};
    return values;
}

bool passes_filter(const Json& record, const BackupFilter& filter, const core::DateTime& now)
{
    if (!filter.reason.isEmpty() && filter.reason != reason_filter_values().front()) {
        const auto reason = text_of(record, "reason");
        if (!reason || app::qs(*reason) != filter.reason) return false;
    }
    static const int PERIOD_DAYS[] = {0, 1, 7, 30, 90};
    // Index 0 of the table only fills the place of "all". It and any index outside 1 to 4 let the
    // record through without a look at its date.
    if (filter.period <= 0 || filter.period > 4) return true;
    const auto iso = text_of(record, "datetime_iso");
    const auto when = iso ? core::from_isoformat(*iso) : std::nullopt;
    // Only dates without a zone are compared with now; one that carries a zone is dropped like an
    // unreadable one.
    if (!when || when->has_zone()) return false;
    // The bound is included: with period 2, a record dated exactly 7 days before now is kept.
    return *when >= now.add_days(-PERIOD_DAYS[filter.period]);
}

BackupRow make_backup_row(const std::string& name, const Json& record)
{
    BackupRow row;
    row.name = name;
    row.record = record;
    const auto reason = text_of(record, "reason");
    // Without a reason the icon lookup gets "" and falls back to 📦, beside the word "Unknown".
    row.title = reason_icon(reason.value_or("")) + " " + display_reason(reason) + QString::fromUtf8("  •  ") +
                app::qs(text_of(record, "timestamp").value_or(""));
    row.entries = QString::fromUtf8("📝 ") + number_text(record, "entry_count") + " entries";
    row.size = QString::fromUtf8("💾 ") + size_kb_text(field_or_null(record, "file_size")) + " KB";
    if (json_truth(field_or_null(record, "compressed"))) {
        row.ratio = "[ZIP] " + number_text(record, "compression_ratio") + "%";
    }
    return row;
}

BackupStatisticsView statistics_view(const Json& stats)
{
    BackupStatisticsView view;
    const QString na = app::trq("common.na", "N/A");
    // Missing and null both show as not available, unlike number_text(), which gives 0 for them.
    const auto text_or_na = [&](const char* key) {
        const Json& v = field_or_null(stats, key);
        return v.is_null() ? na : app::qs(core::py_str(v));
    };
    view.items.emplace_back(app::trq("backup.stats.total_backups", "Total sauvegardes"),
                            number_text(stats, "total_count"));
    view.items.emplace_back(app::trq("backup.stats.total_size", "Taille totale"),
                            number_text(stats, "total_size_mb") + " MB");
    view.items.emplace_back(app::trq("backup.stats.oldest", "Plus ancienne sauvegarde"), text_or_na("oldest"));
    view.items.emplace_back(app::trq("backup.stats.newest", "Plus récente sauvegarde"), text_or_na("newest"));
    view.items.emplace_back(app::trq("backup.stats.compression", "Compression"),
                            json_truth(field_or_null(stats, "compression_enabled"))
                                ? app::trq("common.enabled", "Activée")
                                : app::trq("common.disabled", "Désactivée"));
    const auto strategy = text_of(stats, "strategy");
    view.items.emplace_back(app::trq("backup.stats.strategy", "Stratégie"),
                            strategy ? app::qs(title_case(*strategy)) : "N/A");

    const Json& reasons = field_or_null(stats, "reasons");
    if (reasons.is_object()) {
        // The doubles serve only for sorting. Each line prints the stored value from reasons
        // again, so a count of 3 reads "3" and not "3.0". Equal counts keep the object's own
        // order.
        std::vector<std::pair<std::string, double>> counts;
        for (auto it = reasons.begin(); it != reasons.end(); ++it) {
            counts.emplace_back(it.key(), it->is_number() ? it->get<double>() : 0.0);
        }
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [reason, count] : counts) {
            view.reasons << display_reason(reason) + ": " + app::qs(core::py_str(reasons.at(reason)));
        }
    }
    return view;
}

BackupCatalog::BackupCatalog(fs::path backup_dir, std::string profile)
    : store_(std::move(backup_dir)), profile_(std::move(profile))
{
}

std::vector<core::BackupListItem> BackupCatalog::all() const
{
    std::vector<core::BackupListItem> items = store_.list_backups("date");
    // Entries of the index whose names do not fit this profile are dropped here; erase_if keeps
    // the others in date order.
    std::erase_if(items, [this](const core::BackupListItem& item) { return !is_backup_file_name(item.first, profile_); });
    return items;
}

std::vector<BackupRow> BackupCatalog::rows(const BackupFilter& filter, const core::DateTime& now) const
{
    std::vector<BackupRow> out;
    for (const auto& [name, record] : all()) {
        if (passes_filter(record, filter, now)) out.push_back(make_backup_row(name, record));
    }
    return out;
}

// Gives a reference into the store's index, not a copy, so do not hold it across a delete. Each
// failure is a KeyError, including an index without a usable "backups" object. The result is
// certain to be an object, which details() needs to ask for keys.
const Json& BackupCatalog::record_of(const std::string& name) const
{
    if (!is_backup_file_name(name, profile_)) throw qf::KeyError(name);
    const Json& index = store_.metadata();
    const auto records = index.find("backups");
    if (records == index.end() || !records->is_object()) throw qf::KeyError("backups");
    const auto it = records->find(name);
    if (it == records->end() || !it->is_object()) throw qf::KeyError(name);
    return *it;
}

std::vector<std::pair<QString, QString>> BackupCatalog::details(const std::string& name) const
{
    std::vector<std::pair<QString, QString>> out;
    const Json& record = record_of(name);
    for (auto it = record.begin(); it != record.end(); ++it) {
        out.emplace_back(field_label(it.key()), field_value_text(*it));
    }
    return out;
}

BackupComparison BackupCatalog::compare(const std::string& left, const std::string& right) const
{
    const Json& a = record_of(left);
    const Json& b = record_of(right);
    // One formatter serves both sides, so line n on the left and line n on the right show the same
    // field.
    const auto lines = [](const Json& r) {
        return QStringList{
            app::trq("backup.compare.entries", "📝 Entrées : {n}", {{"n", number_text(r, "entry_count").toStdString()}}),
            app::trq("backup.compare.size", "💾 Taille : {size} KB",
                     {{"size", size_kb_text(field_or_null(r, "file_size")).toStdString()}}),
            app::trq("backup.compare.date", "📅 Date : {date}", {{"date", text_of(r, "timestamp").value_or("")}}),
            app::trq("backup.compare.reason", "🔍 Raison : {reason}",
                     {{"reason", display_reason(text_of(r, "reason")).toStdString()}})};
    };
    BackupComparison out;
    out.left_name = short_backup_name(left);
    out.right_name = short_backup_name(right);
    out.left_lines = lines(a);
    out.right_lines = lines(b);
    // Right minus left, a missing count being 0: 12 against 15 gives "+3", 12 against 9 gives "-3"
    // with the sign from to_string, and equal counts give "0".
    const auto diff = static_cast<long long>(number_of(b, "entry_count") - number_of(a, "entry_count"));
    const std::string diff_text = (diff > 0 ? "+" : "") + std::to_string(diff);
    out.difference = app::trq("backup.compare.diff", "Différence d’entrées : {diff}", {{"diff", diff_text}});
    out.difference_negative = diff < 0;
    return out;
}

std::string BackupCatalog::read_sealed(const std::string& name) const
{
    // Both failures below carry this one message, so a rejected name and an unreadable file look
    // the same to the caller.
    const std::string failure = core::tr("backup.error.read_failed", "Impossible de lire la sauvegarde");
    if (!is_backup_file_name(name, profile_)) throw qf::ValueError(failure);
    auto bytes = store_.restore_backup(name);
    if (!bytes) throw qf::ValueError(failure);
    return std::move(*bytes);
}

Json BackupCatalog::open_backup(const std::string& name, std::string_view password) const
{
    // Reading comes first, so a rejected name or an unreadable file throws qf::ValueError before
    // any decryption starts.
    Json document = sealcask::decrypt_vault_bytes(read_sealed(name), password);
    if (!document.is_object()) throw qf::TypeError("Le contenu déchiffré du coffre n'est pas un dict valide");
    return document;
}

void BackupCatalog::delete_backup(const std::string& name)
{
    if (!is_backup_file_name(name, profile_)) {
        throw qf::ValueError("not a backup file name of this folder: '" + name + "'");
    }
    store_._delete_backup(name);
    // With an error code, symlink_status() reports a failure without throwing. It does not follow
    // links, so a link left under this name counts as still there even when its target is gone.
    std::error_code ec;
    const fs::path path = store_.backup_dir() / name;
    // Gone only when the file system says so (an unreadable status counts as
    // still there).
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
        throw qf::OSError("le fichier de sauvegarde est toujours présent : '" + name + "'");
    }
}

}  // namespace qf::vault
