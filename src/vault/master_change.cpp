/*
 * Moves a vault file and its backups from one master password to another. reseal_vault_file either
 * returns with the vault readable under the new password or throws with the former file in place.
 * The backup names must be listed before that call, because the save adds a backup of its own;
 * plan_reencrypt then splits the list into files to try and files known to need an earlier
 * password. reencrypt_backups works through the planned files, gathering counts and error texts in
 * a ReencryptReport, which reencrypt_outcome turns into a message. The password marks in the
 * backup index link planning and re-sealing.
 */
#include "vault/master_change.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/text.h"
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/crypto_basics.h"
#include "core/dates.h"
#include "core/paths.h"
#include "core/vault_io.h"
#include "sealcask/sealcask.h"
#include "vault/vault_file_replacement.h"
#include "vault/vault_unlock.h"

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

// Takes the error number as an argument because errno may change before the text is built. The
// number selects the exception type, so callers can catch a missing file or a refused access
// separately.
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
// runs `before_rename` and moves it over `target`. The temporary file never
// survives a failure.
void write_through_tmp(const fs::path& tmp, const fs::path& target, std::string_view data,
                       const std::function<void()>& before_rename)
{
    // O_TRUNC empties a temporary file left by an earlier run, and O_NOFOLLOW makes the open fail
    // if the name is a symbolic link, so the data cannot land in the link's target.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw_errno(errno, tmp);
    // Receives errno by value: close and unlink may overwrite it before the exception is built.
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw_errno(err, tmp);
    };
    // The mode given to open counts only when the file is created, so a leftover file would keep
    // its old permissions without this call. It comes before the first byte is written.
    if (::fchmod(fd, 0600) != 0) fail(errno);
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // A write may be interrupted or take only part of the data. EINTR repeats the same call;
        // otherwise p and left advance by what was taken, so 100 bytes with n = 60 leave 40 for
        // the next round.
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Flushing before the rename matters: otherwise a crash could leave the target's name on a
    // file whose contents never reached the disk.
    if (::fsync(fd) != 0) fail(errno);
    // Does not go through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw_errno(err, tmp);
    }
    // The target is still untouched here, so an exception from the callback only costs the
    // temporary file and reaches the caller unchanged.
    if (before_rename) {
        try {
            before_rename();
        } catch (...) {
            ::unlink(tmp.c_str());
            throw;
        }
    }
    // Rename swaps the file in one step: a reader opening the target gets either the old bytes or
    // the new ones, never a mixture. A failure here names the target, not the temporary file.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw_errno(err, target);
    }
}

// Joins at most the first five failures, one per line, to keep the message box short. With eight
// failures the last three are not listed; the failed count in the report still includes them.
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

// Tests the end of the name, so "a.ksb.tmp", the temporary name used while re-sealing, does not
// count as a backup.
bool is_backup_file(const std::string& name)
{
    return name.ends_with(".ksb") || name.ends_with(".ksb.gz");
}

// Plain files first, then compressed ones, each group by name.
void order_for_reseal(std::vector<fs::path>& files)
{
    std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const bool a_gz = a.filename().string().ends_with(".gz");
        const bool b_gz = b.filename().string().ends_with(".gz");
        // When just one of the two is compressed, the plain one goes first whatever the names:
        // "b.ksb" precedes "a.ksb.gz".
        if (a_gz != b_gz) return !a_gz;
        return a.filename() < b.filename();
    });
}

// Declared ahead because reencrypt_outcome calls it; the body is in the second unnamed namespace
// below, which is the same namespace within this source file.
ReencryptOutcome outcome_of_run(const ReencryptReport& report, const std::string& language);

// Expects succeeded + failed to be no more than total, or the unsigned subtraction would wrap;
// outcome_of_run calls it only when the sum is smaller. With 10 files, 3 re-sealed and 1 failed, 6
// are reported as left, and the failed one appears under the errors instead.
std::string stopped_text(const ReencryptReport& report, bool fr)
{
    const std::size_t left = report.total - static_cast<std::size_t>(report.succeeded + report.failed);
    std::string text =
        fr ? "Rechiffrement arrêté : " + std::to_string(report.succeeded) + " backup(s) sur " +
                 std::to_string(report.total) + " rechiffré(s) avec le nouveau mot de passe, " + std::to_string(left) +
                 " laissé(s) avec l'ancien."
           : "Re-encryption stopped: " + std::to_string(report.succeeded) + " of " + std::to_string(report.total) +
                 " backup(s) re-encrypted with the new password, " + std::to_string(left) +
                 " left with the old one.";
    if (!report.resealed.empty()) {
        text += fr ? "\n\nRechiffré(s) :" : "\n\nRe-encrypted:";
        // Caps the list of names: 18 re-sealed files give 15 names and a closing line for the
        // other 3.
        const std::size_t shown = std::min(REPORTED_NAMES, report.resealed.size());
        for (std::size_t i = 0; i < shown; ++i) text += "\n" + report.resealed[i];
        if (report.resealed.size() > shown) {
            const std::string more = std::to_string(report.resealed.size() - shown);
            text += fr ? "\n… et " + more + " autre(s)" : "\n… and " + more + " more";
        }
    }
    if (report.failed > 0) {
        text += (fr ? "\n\nErreurs:\n" : "\n\nErrors:\n") + failure_list(report);
    }
    return text;
}

}  // namespace

bool same_password(std::string_view typed, std::string_view current)
{
    return core::equal_constant_time(typed, current);
}

MasterChangeResult reseal_vault_file(const VaultFileTarget& target, const Json& vault_data,
                                     std::string_view new_password)
{
    // Checked before the replacement object exists, so an empty password leaves the disk
    // untouched.
    if (new_password.empty()) {
        throw qf::ValueError("the new master password is empty");
    }
    // Has to be constructed before the save: its unwinding is what restores the vault file if the
    // save, the reopening or the structure check throws.
    VaultFileReplacement file(target.vault_path, SAFETY_INFIX_MASTER_CHANGE);
    // Any error below unwinds `file`, which puts the vault file back.
    core::save_vault_to_path(vault_data, new_password, target.vault_path, target.profile, target.backup_dir,
                             MASTER_CHANGE_BACKUP_REASON);
    // Reads the file back from disk instead of relying on the save's return, which proves that the
    // new password opens what was written while the old file can still be restored.
    Json reopened = read_vault_file(target.vault_path, new_password);
    // find is called only on an object; for other JSON values end() stands in, and the is_object
    // test below comes first so that the iterator is not dereferenced.
    const auto entries = reopened.is_object() ? reopened.find("entries") : reopened.end();
    if (!reopened.is_object() || entries == reopened.end() || !entries->is_array()) {
        throw qf::ValueError("Invalid vault structure after re-encryption");
    }
    // Must stay after the structure check, since from here on unwinding no longer restores the old
    // file.
    file.commit();
    return MasterChangeResult{std::move(reopened), file.safety_copy()};
}

// Uses the error-code forms of the directory calls, so a missing or unreadable folder gives an
// empty list instead of an exception, and an error midway ends the scan with the names found so
// far. Sorting removes the dependence on directory order.
std::vector<std::string> backup_files_before_change(const fs::path& backup_dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(backup_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::string name = it->path().filename().string();
        if (is_backup_file(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Marks are only compared for equality in this file, never ordered as times.
std::string new_master_password_mark() { return core::now_iso(); }

ReencryptPlan plan_reencrypt(const fs::path& backup_dir, const std::vector<std::string>& before,
                             const std::string& new_mark)
{
    ReencryptPlan plan;
    plan.backup_dir = backup_dir;
    std::vector<std::string> present;
    for (const std::string& name : before) {
        std::error_code ec;
        // A listed backup may have gone since the list was taken. The error-code overload answers
        // false for it instead of throwing.
        if (is_backup_file(name) && fs::is_regular_file(backup_dir / name, ec)) present.push_back(name);
    }
    // With nothing to re-seal the index is not opened, and both marks stay empty.
    if (present.empty()) return plan;
    std::optional<core::BackupManager> store;
    try {
        store.emplace(backup_dir);
        // Marking goes over the files still present and hands back the old password's mark. Both
        // plan marks are set together or not at all; reencrypt_backups opens the index only when
        // new_mark is filled.
        if (const auto old_mark = store->mark_master_change(present, new_mark)) {
            plan.old_mark = *old_mark;
            plan.new_mark = new_mark;
        }
    } catch (...) {
        // Failing to mark the index does not cancel the offer: new_mark stays empty, so the loop
        // below skips no file.
        debug("Index not marked: " + current_error_text());
    }
    for (const std::string& name : present) {
        const auto mark = store && !plan.new_mark.empty() ? store->master_password_mark_of(name) : std::nullopt;
        // Only a mark that is present and different excludes a file. If the old mark is A, a
        // record marked B is counted as earlier, while one marked A or without a mark is kept.
        if (mark && *mark != plan.old_mark) {
            ++plan.earlier;
            debug("Under an earlier password: " + name);
            continue;
        }
        plan.files.push_back(backup_dir / name);
    }
    order_for_reseal(plan.files);
    debug("Candidates: " + std::to_string(plan.files.size()) + ", under an earlier password: " +
          std::to_string(plan.earlier));
    return plan;
}

// Everything up to write_through_tmp happens in memory, so a wrong password, damaged data or a bad
// structure throws before anything is written to the folder.
void reencrypt_backup_file(const fs::path& file, std::string_view old_password, std::string_view new_password,
                           const std::string& profile, const std::function<void()>& before_replace)
{
    const bool compressed = file.filename().string().ends_with(".gz");
    std::string sealed = core::read_file_bytes(file);
    if (compressed) sealed = core::gzip_decompress(sealed);
    const Json document = sealcask::decrypt_vault_bytes(sealed, old_password);
    const auto entries = document.is_object() ? document.find("entries") : document.end();
    // Applies the same structure rule as reseal_vault_file, so a document without an entries list
    // is not sealed again.
    if (!document.is_object() || entries == document.end() || !entries->is_array()) {
        throw qf::ValueError("Invalid vault structure");
    }
    std::string resealed = sealcask::encrypt_vault_dict(document, new_password, profile);
    if (compressed) resealed = core::gzip_compress(resealed, 9);
    std::error_code ec;
    // Read before the replacement, because the renamed file brings its own, newer time.
    const auto mtime = fs::last_write_time(file, ec);
    // Appends to the whole name, so "a.ksb.gz" becomes "a.ksb.gz.tmp". Staying in the same folder
    // keeps the rename within one file system.
    fs::path tmp = file;
    tmp += ".tmp";
    write_through_tmp(tmp, file, resealed, before_replace);
    // Restores the time only if it could be read. A failure to set it is ignored, as the backup
    // has already been replaced.
    if (!ec) fs::last_write_time(file, mtime, ec);
}

// Each file runs as its own action, so an exception becomes an entry in the report and the loop
// goes on. Opening the index and calling stop or progress happen outside that action, and an
// exception from them leaves the function.
ReencryptReport reencrypt_backups(const std::vector<fs::path>& files, std::string_view old_password,
                                  std::string_view new_password, const std::string& profile,
                                  const ReencryptProgress& progress, const ReencryptStop& stop,
                                  const ReencryptMarks& marks)
{
    ReencryptReport report;
    report.total = files.size();
    debug("Starting re-encryption of " + std::to_string(files.size()) + " backup(s)");
    std::optional<core::BackupManager> store;
    if (!marks.backup_dir.empty() && !marks.new_mark.empty()) store.emplace(marks.backup_dir);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Asked only between files, so a file already begun is finished before the run ends.
        if (stop && stop()) {
            debug("Stopped before " + files[i].filename().string());
            report.stopped = true;
            break;
        }
        const fs::path& file = files[i];
        const std::string name = file.filename().string();
        // While the file is replaced its record claims no password: a run
        // ended there leaves a record that says nothing, never a wrong one.
        bool unmarked = false;
        // An error without a text (the cipher's authentication failure) is
        // named by its kind.
        std::string error;
        const bool resealed = app::run_action({.tag = "Reencrypt",
                                               .unit = UNIT,
                                               .lead = "Failed: ",
                                               .text = app::FailureText::text_or_kind,
                                               .report =
                                                   [&](QWidget*, const app::Failure& failure) {
                                                       error = failure.text.empty() ? failure.kind : failure.text;
                                                   }},
                                              [&] {
                                                  reencrypt_backup_file(file, old_password, new_password, profile, [&] {
                                                      // Runs once the temporary file is complete and just
                                                      // before the rename. A record without a mark has
                                                      // nothing to clear, so unmarked stays false and a
                                                      // later failure writes no mark for it.
                                                      if (store && store->master_password_mark_of(name)) {
                                                          unmarked =
                                                              store->set_master_password_mark(name, std::nullopt);
                                                      }
                                                  });
                                                  // Comes after the rename has succeeded, so the new
                                                  // mark is not given to a file still sealed under the
                                                  // old password.
                                                  if (store) store->set_master_password_mark(name, marks.new_mark);
                                                  ++report.succeeded;
                                                  report.resealed.push_back(name);
                                                  debug("Re-encrypted " + name);
                                              });
        if (!resealed) {
            ++report.failed;
            report.failures.push_back(name + ": " + error);
            // The file is as it was: so is its mark.
            if (unmarked) store->set_master_password_mark(name, marks.old_mark);
        }
        // Failed files count as done too, so a run that is not stopped reaches the total even when
        // some backups could not be opened.
        if (progress) progress(i + 1, files.size());
    }
    debug("Done: " + std::to_string(report.succeeded) + " succeeded, " + std::to_string(report.failed) + " failed");
    return report;
}

// The closing paragraph depends on earlier: with count 3 and earlier 2, the text offers three
// backups and adds that two others cannot be re-encrypted; with earlier 0 an empty string is
// appended.
ReencryptOffer reencrypt_offer(std::size_t count, const std::string& language, std::size_t earlier)
{
    const std::string n = std::to_string(count);
    const std::string e = std::to_string(earlier);
    if (language == "fr") {
        return {"Rechiffrer les backups ?",
                app::qs("Le mot de passe maître a été changé.\n\n" + n +
                        " backup(s) existant(s) sont encore chiffrés avec l'ancien mot de passe.\n\n"
                        "Voulez-vous les rechiffrer avec le nouveau mot de passe ?\n\n"
                        "Warning: Cela prendra quelques instants et nécessite l'ancien mot de passe." +
                        (earlier > 0 ? "\n\n" + e +
                                           " autre(s) backup(s) sont chiffrés avec un mot de passe plus ancien : "
                                           "celui-ci ne peut pas les rechiffrer."
                                     : std::string()))};
    }
    return {"Re-encrypt backups?",
            app::qs("The master password has been changed.\n\n" + n +
                    " existing backup(s) are still encrypted with the old password.\n\n"
                    "Do you want to re-encrypt them with the new password?\n\n"
                    "Warning: This will take a few moments and requires the old password." +
                    (earlier > 0 ? "\n\n" + e +
                                       " other backup(s) are encrypted with an earlier password, which this change "
                                       "cannot re-encrypt."
                                 : std::string()))};
}

ReencryptOutcome reencrypt_outcome(const ReencryptReport& report, const std::string& language,
                                   const std::optional<fs::path>& safety_copy)
{
    ReencryptOutcome outcome = outcome_of_run(report, language);
    // Added after the outcome is chosen, so it applies to the toast as well as to the message
    // boxes.
    if (safety_copy) {
        outcome.text += app::qs(language == "fr"
                                    ? "\n\nLa copie de sécurité faite avant le changement reste chiffrée avec "
                                      "l'ancien mot de passe : " + safety_copy->string()
                                    : "\n\nThe safety copy made before the change is still encrypted with the old "
                                      "password: " + safety_copy->string());
    }
    return outcome;
}

namespace {

// The order of the tests decides the kind. For 4 files, 2 succeeded and 1 failed is a stopped run,
// 4 and 0 a toast, 3 and 1 a warning, 0 and 4 an error.
ReencryptOutcome outcome_of_run(const ReencryptReport& report, const std::string& language)
{
    const bool fr = language == "fr";
    const std::string s = std::to_string(report.succeeded);
    const std::string f = std::to_string(report.failed);
    // Judged from the counts, not from report.stopped. An empty run gives 0 < 0, which is false,
    // and ends as a toast with 0 backups.
    const bool cut_short = static_cast<std::size_t>(report.succeeded + report.failed) < report.total;
    if (cut_short) {
        return {"warning", app::qs(fr ? "Rechiffrement arrêté" : "Re-encryption stopped"), app::qs(stopped_text(report, fr))};
    }
    if (report.failed == 0) {
        return {"toast",
                {},
                app::qs(fr ? "OK " + s + " backup(s) rechiffré(s) avec succès !"
                           : "OK " + s + " backup(s) re-encrypted successfully!")};
    }
    if (report.succeeded > 0) {
        const QString title = app::trq("backup.reencrypt_partial", "Partial re-encryption");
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

}  // namespace

}  // namespace qf::vault
