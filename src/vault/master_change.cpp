#include "vault/master_change.h"

#include "app/log.h"
#include "app/text.h"
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/crypto_basics.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/vault_io.h"
#include "sealcask/sealcask.h"
#include "vault/vault_file_replacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qf::vault {
namespace {

namespace fs = std::filesystem;

constexpr const char* UNIT = "vault.master_change";

void debug(const std::string& line)
{
    app::log_debug(UNIT, QString::fromStdString("[DEBUG Reencrypt] " + line));
}

[[noreturn]] void throw_errno(int err, const fs::path& path)
{
    const std::string msg = "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.string() + "'";
    switch (err) {
    case ENOENT: throw qf::FileNotFoundError(msg);
    case EACCES:
    case EPERM: throw qf::PermissionError(msg);
    case EISDIR: throw qf::IsADirectoryError(msg);
    default: throw qf::OSError(msg);
    }
}

// Writes `data` completely to `tmp` (created 0600, flushed to disk), then
// moves it over `target`. The temporary file never survives a failure.
void write_through_tmp(const fs::path& tmp, const fs::path& target, std::string_view data)
{
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw_errno(errno, tmp);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw_errno(err, tmp);
    };
    if (::fchmod(fd, 0600) != 0) fail(errno);
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw_errno(err, tmp);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw_errno(err, target);
    }
}

std::string failure_list(const ReencryptReport& report)
{
    std::string out;
    const std::size_t n = std::min<std::size_t>(5, report.failures.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += '\n';
        out += report.failures[i];
    }
    return out;
}

}  // namespace

bool same_password(std::string_view typed, std::string_view current)
{
    return core::equal_constant_time(typed, current);
}

MasterChangeResult reseal_vault_file(const VaultFileTarget& target, const Json& vault_data,
                                     std::string_view new_password)
{
    if (new_password.empty()) {
        throw qf::ValueError("the new master password is empty");
    }
    VaultFileReplacement file(target.vault_path, SAFETY_INFIX_MASTER_CHANGE);
    // Any error below unwinds `file`, which puts the vault file back.
    core::save_vault_to_path(vault_data, new_password, target.vault_path, target.profile, target.backup_dir,
                             MASTER_CHANGE_BACKUP_REASON);
    Json reopened = core::decrypt_vault_file(target.vault_path, new_password);
    const auto entries = reopened.is_object() ? reopened.find("entries") : reopened.end();
    if (!reopened.is_object() || entries == reopened.end() || !entries->is_array()) {
        throw qf::ValueError("Invalid vault structure after re-encryption");
    }
    file.commit();
    return MasterChangeResult{std::move(reopened), file.safety_copy()};
}

std::vector<fs::path> list_reencrypt_candidates(const fs::path& backup_dir, std::chrono::seconds min_age,
                                                fs::file_time_type now)
{
    std::vector<fs::path> plain;
    std::vector<fs::path> compressed;
    std::error_code ec;
    for (fs::directory_iterator it(backup_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::string name = it->path().filename().string();
        const bool is_plain = std::string_view(name).ends_with(".ksb");
        const bool is_gz = std::string_view(name).ends_with(".ksb.gz");
        if (!is_plain && !is_gz) continue;
        std::error_code time_ec;
        const auto when = fs::last_write_time(it->path(), time_ec);
        if (!time_ec && !(now - when > min_age)) {
            debug("Skipped recent backup: " + name);
            continue;
        }
        (is_plain ? plain : compressed).push_back(it->path());
    }
    std::sort(plain.begin(), plain.end());
    std::sort(compressed.begin(), compressed.end());
    plain.insert(plain.end(), compressed.begin(), compressed.end());
    debug("Candidates: " + std::to_string(plain.size()));
    return plain;
}

void reencrypt_backup_file(const fs::path& file, std::string_view old_password, std::string_view new_password,
                           const std::string& profile)
{
    const bool compressed = file.filename().string().ends_with(".gz");
    std::string sealed = core::read_file_bytes(file);
    if (compressed) sealed = core::gzip_decompress(sealed);
    const Json document = sealcask::decrypt_vault_bytes(sealed, old_password);
    const auto entries = document.is_object() ? document.find("entries") : document.end();
    if (!document.is_object() || entries == document.end() || !entries->is_array()) {
        throw qf::ValueError("Invalid vault structure");
    }
    std::string resealed = sealcask::encrypt_vault_dict(document, new_password, profile);
    if (compressed) resealed = core::gzip_compress(resealed, 9);
    std::error_code ec;
    const auto mtime = fs::last_write_time(file, ec);
    fs::path tmp = file;
    tmp += ".tmp";
    write_through_tmp(tmp, file, resealed);
    if (!ec) fs::last_write_time(file, mtime, ec);
}

ReencryptReport reencrypt_backups(const std::vector<fs::path>& files, std::string_view old_password,
                                  std::string_view new_password, const std::string& profile,
                                  const ReencryptProgress& progress, const ReencryptStop& stop)
{
    ReencryptReport report;
    debug("Starting re-encryption of " + std::to_string(files.size()) + " backup(s)");
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (stop && stop()) {
            debug("Stopped before " + files[i].filename().string());
            break;
        }
        const fs::path& file = files[i];
        try {
            reencrypt_backup_file(file, old_password, new_password, profile);
            ++report.succeeded;
            debug("Re-encrypted " + file.filename().string());
        } catch (...) {
            // An error without a text (the cipher's authentication failure)
            // is named by its kind.
            std::string error = current_error_text();
            if (error.empty()) error = current_error_kind();
            app::log_error(UNIT, app::qs("[ERROR Reencrypt] Failed: " + error));
            ++report.failed;
            report.failures.push_back(file.filename().string() + ": " + error);
        }
        if (progress) progress(i + 1, files.size());
    }
    debug("Done: " + std::to_string(report.succeeded) + " succeeded, " + std::to_string(report.failed) + " failed");
    return report;
}

ReencryptOffer reencrypt_offer(std::size_t count, const std::string& language)
{
    const std::string n = std::to_string(count);
    if (language == "fr") {
        return {"Rechiffrer les backups ?",
                app::qs("Le mot de passe maître a été changé.\n\n" + n +
                        " backup(s) existant(s) sont encore chiffrés avec l'ancien mot de passe.\n\n"
                        "Voulez-vous les rechiffrer avec le nouveau mot de passe ?\n\n"
                        "Warning: Cela prendra quelques instants et nécessite l'ancien mot de passe.")};
    }
    return {"Re-encrypt backups?", app::qs("The master password has been changed.\n\n" + n +
                                           " existing backup(s) are still encrypted with the old password.\n\n"
                                           "Do you want to re-encrypt them with the new password?\n\n"
                                           "Warning: This will take a few moments and requires the old password.")};
}

ReencryptOutcome reencrypt_outcome(const ReencryptReport& report, const std::string& language)
{
    const bool fr = language == "fr";
    const std::string s = std::to_string(report.succeeded);
    const std::string f = std::to_string(report.failed);
    if (report.failed == 0) {
        return {"toast",
                {},
                app::qs(fr ? "OK " + s + " backup(s) rechiffré(s) avec succès !"
                           : "OK " + s + " backup(s) re-encrypted successfully!")};
    }
    if (report.succeeded > 0) {
        const QString title = app::qs(core::tr("backup.reencrypt_partial", "Partial re-encryption"));
        return {"warning", title,
                app::qs(fr ? "Warning: " + s + " backup(s) rechiffré(s), " + f + " échec(s)\n\nErreurs:\n" +
                                 failure_list(report)
                           : "Warning: " + s + " backup(s) re-encrypted, " + f + " failed\n\nErrors:\n" +
                                 failure_list(report))};
    }
    return {"error", fr ? "Erreur" : "Error",
            app::qs(fr ? "[X] Échec du rechiffrement des backups\n\nErreurs:\n" + failure_list(report)
                       : "[X] Failed to re-encrypt backups\n\nErrors:\n" + failure_list(report))};
}

}  // namespace qf::vault
