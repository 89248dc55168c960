#include "core/vault_io.h"

#include "common/errors.h"
#include "common/json_truth.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/backup_writer.h"
#include "core/crypto_basics.h"
#include "core/dates.h"
#include "core/logging.h"
#include "core/memory_release.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "sealcask/sealcask.h"


#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#ifdef Q_OS_WIN
#include <QProcess>
#include <QStringList>
#include <windows.h>
#endif

namespace qf::core {
namespace {

namespace fs = std::filesystem;

Logger& logger()
{
    static Logger& log = get_logger("quillforge.core");
    return log;
}

// Bytes read ahead of the rest of a vault file: its key parameters lie
// well within them.
constexpr std::size_t VAULT_HEAD_BYTES = 4096;

std::int64_t count_entries(const Json& vault_data)
{
    if (!vault_data.is_object()) return 0;
    const auto it = vault_data.find("entries");
    if (it == vault_data.end()) return 0;
    if (it->is_array() || it->is_object()) return static_cast<std::int64_t>(it->size());
    if (it->is_string()) return static_cast<std::int64_t>(it->get_ref<const std::string&>().size());
    return 0;
}

// Read and write for the current user only.
void restrict_to_current_user(const fs::path& path)
{
#ifdef Q_OS_WIN
    const QByteArray user_env = qgetenv("USERNAME");
    const QString user = user_env.isEmpty() ? QStringLiteral("%USERNAME%") : QString::fromLocal8Bit(user_env);
    QProcess icacls;
    // Arguments go to the tool as they are: no shell ever reads them.
    icacls.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
    });
    icacls.setProcessChannelMode(QProcess::MergedChannels);
    icacls.start(QStringLiteral("icacls"),
                 {QString::fromStdWString(path.wstring()), QStringLiteral("/inheritance:r"),
                  QStringLiteral("/grant:r"), user + QStringLiteral(":(R,W)")});
    if (!icacls.waitForStarted(5000)) {
        throw qf::OSError(icacls.errorString().toStdString());
    }
    if (!icacls.waitForFinished(5000)) {
        icacls.kill();
        icacls.waitForFinished(1000);
        throw qf::TimeoutError("Command 'icacls' timed out after 5 seconds");
    }
    icacls.readAll();  // captured and discarded; the exit status is not examined
#else
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) {
        throw qf::OSError("[Errno " + std::to_string(ec.value()) + "] " + ec.message() + ": '" +
                          path.string() + "'");
    }
#endif
}

// Whether the newest backup makes this automatic backup, asked for at
// `now`, too soon.
std::optional<double> throttle_age(const Json& newest, const DateTime& now)
{
    const auto reason = newest.find("reason");
    if (reason == newest.end() || !reason->is_string() ||
        !is_auto_save_reason(reason->get_ref<const std::string&>())) {
        return std::nullopt;
    }
    const auto iso = newest.find("datetime_iso");
    if (iso == newest.end() || !iso->is_string()) return std::nullopt;
    const auto created = from_isoformat(iso->get_ref<const std::string&>());
    if (!created || created->has_zone()) return std::nullopt;
    const double age = seconds_between(*created, now);
    if (age < AUTO_BACKUP_THROTTLE_SECONDS) return age;
    return std::nullopt;
}

// `digest`, when not empty, is the SHA-256 of `sealed` already computed.
// `now` is the time of the save that asks for the backup.
void make_automatic_backup(const std::string& sealed, std::int64_t entry_count, bool compress,
                           std::string_view reason, const std::string& profile, const fs::path& backup_dir,
                           const std::optional<WrittenFile>& written, const DateTime& now,
                           std::string digest = {})
{
    BackupManager store(backup_dir);
    const bool automatic = is_auto_save_reason(reason);
    if (automatic) {
        if (digest.empty()) digest = sha256_hex(sealed);
        const auto listed = store.list_backups("date");
        if (!listed.empty()) {
            const Json& newest = listed.front().second;
            if (const auto age = throttle_age(newest, now)) {
                char line[128];
                std::snprintf(line, sizeof line, "[Backup] Throttled auto_save (%.0fs < %.0fs)", *age,
                              AUTO_BACKUP_THROTTLE_SECONDS);
                logger().debug(line);
                return;
            }
            const auto hash = newest.find("content_hash");
            if (hash != newest.end() && hash->is_string() && hash->get_ref<const std::string&>() == digest) {
                logger().debug("[Backup] Dedup: contenu identique, backup ignoré");
                return;
            }
        }
    }
    std::optional<Json> extra;
    if (automatic) {
        extra = Json::object();
        (*extra)["content_hash"] = digest;
    }
    const auto path = store.create_backup(sealed, reason, profile, entry_count, compress, extra, written, now);
    if (path) {
        logger().debug("[Backup] Created: " + path->filename().string() + " (reason: " + std::string(reason) +
                       ")");
    }
}

// The backup step of a save: an uncompressed backup (a link to the vault
// file) is made at once; a compressed one, throttle and de-duplication
// included, on the backup thread after every backup asked for before it
// (backup_writer.h), from the sealed bytes handed over.
void back_up(std::string&& sealed, std::int64_t entry_count, bool compress, std::string_view reason,
             const std::string& profile, const fs::path& backup_dir, const std::optional<WrittenFile>& written,
             const std::function<std::string()>& digest)
{
    const DateTime now = now_local();
    if (!compress) {
        make_automatic_backup(sealed, entry_count, false, reason, profile, backup_dir, written, now, digest());
        return;
    }
    auto bytes = std::make_shared<const std::string>(std::move(sealed));
    post_backup_job([bytes, entry_count, reason = std::string(reason), profile, backup_dir, now] {
        try {
            make_automatic_backup(*bytes, entry_count, true, reason, profile, backup_dir, std::nullopt, now);
        } catch (...) {
            logger().debug("[Backup] Error: " + current_error_text());
        }
    });
}

// Truth of the core's backup_compression setting, read at each save.
bool backup_compression()
{
    return json_truth(setting_or_default(setting::BACKUP_COMPRESSION));
}

// A seal handing the file's text to a sink as it lays it out.
using StreamedSeal = std::function<std::string(const sealcask::SealedTextSink&)>;

// The steps of a save: the seal, the sealed bytes written over the vault
// file, the restriction and the backup (into `backup_dir`, or the active
// profile's backup folder when it is empty). The vault file's temporary
// copy is written while the seal lays out its text; it is created once the
// document has passed the seal's checks.
void seal_and_write_vault(const StreamedSeal& seal, const fs::path& path, const std::string& profile,
                          const fs::path& backup_dir, std::string_view backup_reason, std::int64_t entry_count,
                          bool compress)
{
    // Crash-safe: the old file or the new one, never a torn one.
    std::optional<AtomicFileWriter> file;
    auto open_file = [&] {
        create_private_dirs(path.parent_path());
        file.emplace(path, AtomicWriteOptions{0600});
    };
    std::string sealed = seal([&](std::string_view part) {
        if (!file) open_file();
        file->write(part);
    });
    if (!file) {
        open_file();
        file->write(sealed);
    }
    // The backup's digest is computed while the file is flushed (a
    // compressed backup computes it on the backup thread).
    std::future<std::string> digest;
    if (is_auto_save_reason(backup_reason) && !compress) {
        digest = std::async(std::launch::async, [&sealed] { return sha256_hex(sealed); });
    }
    const WrittenFile written = file->commit();

    try {
        restrict_to_current_user(path);
    } catch (...) {
        logger().warning("[SECURITY] Impossible de restreindre les permissions du vault : " + current_error_text());
    }

    try {
        back_up(std::move(sealed), entry_count, compress, backup_reason, profile,
                backup_dir.empty() ? get_vault_backup_dir() : backup_dir, written,
                [&digest] { return digest.valid() ? digest.get() : std::string(); });
    } catch (...) {
        logger().debug("[Backup] Error: " + current_error_text());
    }
}

}  // namespace

const std::vector<std::string> AUTO_SAVE_REASONS_ = {"import",      "unlock",      "add_entry",    "auto_save",
                                                     "edit_entry",  "import_fuse", "delete_entry", "change_master"};

bool is_auto_save_reason(std::string_view reason)
{
    for (const auto& r : AUTO_SAVE_REASONS_) {
        if (r == reason) return true;
    }
    return false;
}

void save_vault_to_disk(const Json& vault_data, std::string_view master_password, std::string_view backup_reason)
{
    if (master_password.empty()) {
        return;
    }
    save_vault_to_path(vault_data, master_password, get_vault_path(), get_vault_profile(), {}, backup_reason);
}

void save_vault_to_path(const Json& vault_data, std::string_view master_password, const std::filesystem::path& path,
                        const std::string& profile, const std::filesystem::path& backup_dir,
                        std::string_view backup_reason)
{
    // An empty backup folder is found by the backup step itself.
    save_vault_planned(vault_data, master_password, VaultSavePlan{path, profile, backup_dir, backup_compression()},
                       backup_reason);
}

VaultSavePlan plan_vault_save(const std::filesystem::path& vault_path, const std::string& profile,
                              const std::filesystem::path& backup_dir)
{
    VaultSavePlan plan{vault_path, profile, backup_dir, backup_compression()};
    if (plan.backup_dir.empty()) {
        try {
            plan.backup_dir = get_vault_backup_dir();
        } catch (...) {
            plan.backup_dir.clear();
        }
    }
    return plan;
}

void save_vault_planned(const Json& vault_data, std::string_view master_password, const VaultSavePlan& plan,
                        std::string_view backup_reason)
{
    if (master_password.empty()) {
        return;
    }
    seal_and_write_vault(
        [&](const sealcask::SealedTextSink& sink) {
            return sealcask::encrypt_vault_dict(vault_data, master_password, plan.profile, std::nullopt, sink);
        },
        plan.vault_path, plan.profile, plan.backup_dir, backup_reason, count_entries(vault_data), plan.compress);
}

void _backup_sealed_vault(const std::string& sealed, const Json& vault_data, std::string_view reason,
                          const std::string& profile, const std::optional<WrittenFile>& written)
{
    try {
        back_up(std::string(sealed), count_entries(vault_data), backup_compression(), reason, profile,
                get_vault_backup_dir(), written, [] { return std::string(); });
    } catch (...) {
        logger().debug("[Backup] Error: " + current_error_text());
    }
}

Json decrypt_vault_file(const std::filesystem::path& path, std::string_view master_password)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        throw qf::FileNotFoundError("Coffre introuvable : " + path.string());
    }
    // The key derivation starts from the file's first bytes while the rest
    // is read. The document is built from short-lived texts and lists whose
    // pages are reused meanwhile rather than faulted in anew.
    FreedPagesKept reuse_pages;
    FileReader file(path);
    Json data = sealcask::decrypt_vault_reading(
        file.read(VAULT_HEAD_BYTES), [&file](std::string& bytes) { file.read_rest(bytes); }, master_password);
    if (data.is_object()) {
        if (!data.contains("version")) {
            data["version"] = sealcask::VAULT_FILE_VERSION;
        }
        const auto entries = data.find("entries");
        if (entries == data.end() || !entries->is_array()) {
            data["entries"] = Json::array();
        }
    }
    return data;
}

Json load_vault()
{
    return Json::array();
}

void save_vault(const Json& /*entries*/) {}

std::string _derive_key(std::string_view password, std::string_view salt)
{
    return sealcask::derive_key_v14(password, salt, PBKDF2_ITERS);
}

}  // namespace qf::core
