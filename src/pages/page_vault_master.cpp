// Change of the master password: the dialog, the re-seal of the vault file
// under the new password, then the offer to re-seal the older backups,
// which runs on a worker while the busy window keeps painting.
#include "pages/page_vault.h"

#include "app/log.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "app/prompts.h"
#include "app/ui_helpers.h"
#include "common/errors.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "vault/master_change.h"
#include "vault/reencrypt_job.h"

#include <QEventLoop>
#include <QPointer>
#include <QPushButton>

#include <filesystem>

namespace qf::pages {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnit = "pages.page_vault";

void debug_reencrypt(const QString& text) { app::log_debug(kUnit, "[DEBUG Reencrypt] " + text); }

}  // namespace

std::optional<vault::MasterPasswordPair> PageVault::_show_change_password_dialog()
{
    return vault::show_change_password_dialog(this);
}

void PageVault::change_master_password()
{
    trace_press("Change master password");
    if (read_only) {
        app::toast(this, app::trq("backup.readonly_no_change", "Cannot change master password in read-only mode."),
                            "warning");
        return;
    }
    if (!ensure_unlocked()) return;
    const OperationStart start = operation_start();

    std::optional<vault::MasterPasswordPair> answer = _show_change_password_dialog();
    if (!answer) return;
    if (!still_in(start, app::trq("vault.dialog.change_master_title", "Change Master Password"))) return;
    core::Secret old_password = std::move(answer->first);
    core::Secret new_password = std::move(answer->second);

    if (!master_password || !vault::same_password(old_password.view(), master_password->view())) {
        app::prompts().show_error(this, app::trq("common.error", "Erreur"),
                                  app::trq("vault.error.incorrect_old_password", "L'ancien mot de passe maître est incorrect."));
        return;
    }

    // Safety copy, seal under the new password (with its backup) and the
    // proof that the new file opens. Until that has returned, a failure
    // leaves the vault file and the page as they were.
    vault::MasterChangeResult result;
    try {
        vault::VaultFileTarget target = session_.target();
        if (target.vault_path.empty()) target = vault::active_vault_target();
        result = vault::reseal_vault_file(target, vault_data, new_password.view());
    } catch (const std::exception& e) {
        app::log_error(kUnit, "[ERROR vault.change_master_password] " + QString::fromUtf8(error_kind(e)) + ": " +
                                    e.what());
        app::prompts().show_error(
            this, app::trq("common.error", "Erreur"),
            QString::fromStdString(core::tr("vault.error.password_change_failed",
                                            "Impossible d'enregistrer le coffre avec le nouveau mot de passe maître : {e}",
                                            {{"e", std::string(e.what())}})));
        return;
    }

    // The vault file is final under the new password: from here on nothing
    // puts the old one back, and each failure is reported as it is.
    session_.adopt(std::move(result.document), new_password.clone());
    Json& metadata = vault_data["metadata"];
    if (metadata.is_null()) metadata = Json::object();
    if (metadata.is_object()) metadata["panic_triggered"] = false;
    remember_for_biometric(new_password);
    btn_unlock->setEnabled(false);
    btn_lock->setEnabled(true);
    refresh_table();
    app::toast(this,
                        app::trq("vault.success.password_changed",
                          "Le mot de passe maître a été changé et le coffre a été ré-encrypté avec la nouvelle clé."),
                        "success");
    record_after_file_change("change_master_password", "profile=" + profile,
                             app::tr_lang("vault.master_changed_not_saved",
                                          "Le mot de passe maître a été changé, mais l'enregistrement qui suit a échoué.",
                                          "The master password was changed, but the save that follows failed."));
    try {
        _propose_reencrypt_backups(old_password, new_password);
    } catch (const std::exception& e) {
        app::log_error(kUnit, "[ERROR Reencrypt] " + QString::fromUtf8(error_kind(e)) + ": " + e.what());
        app::prompts().show_error(this, app::trq("common.error", "Erreur"),
                                  app::tr_lang("vault.reencrypt_offer_failed",
                                               "Le mot de passe maître a été changé, mais les sauvegardes n'ont pas pu "
                                               "être rechiffrées : ",
                                               "The master password was changed, but the backups could not be "
                                               "re-encrypted: ") +
                                      QString::fromUtf8(e.what()));
    }
    update_led();
}

void PageVault::_propose_reencrypt_backups(const core::Secret& old_password, const core::Secret& new_password)
{
    const OperationStart start = operation_start();
    const fs::path dir = core::get_vault_backup_dir();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        debug_reencrypt("no backup folder");
        return;
    }
    // Files older than the margin only: the backup the change has just
    // written is already under the new password.
    const std::vector<fs::path> files = vault::list_reencrypt_candidates(dir);
    debug_reencrypt(QString("%1 backup(s) to offer").arg(files.size()));
    if (files.empty()) return;
    const std::string language = core::get_language();
    const vault::ReencryptOffer offer = vault::reencrypt_offer(files.size(), language);
    if (!app::prompts().ask_yes_no(this, offer.title, offer.text)) {
        debug_reencrypt("declined");
        return;
    }
    if (!still_in(start, offer.title)) return;
    debug_reencrypt("accepted");
    _reencrypt_backups(files, old_password, new_password);
}

void PageVault::_reencrypt_backups(const std::vector<fs::path>& files, const core::Secret& old_password,
                                   const core::Secret& new_password)
{
    vault::ReencryptReport report;
    {
        app::BusyWindow busy(this, app::trq("backup.reencrypt_busy", "Re-encrypting backups..."));
        auto* job = new vault::ReencryptJob(files, old_password.view(), new_password.view(), profile.toStdString(), this);
        QEventLoop loop;
        bool done = false;
        connect(job, &vault::ReencryptJob::finished, &loop, [&](const vault::ReencryptReport& r) {
            report = r;
            done = true;
            loop.quit();
        });
        job->start();
        // The window keeps painting and its timers run; the user's input
        // waits until the run has ended, as during any long step.
        if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    debug_reencrypt(QString("done: %1 succeeded, %2 failed").arg(report.succeeded).arg(report.failed));
    const vault::ReencryptOutcome outcome = vault::reencrypt_outcome(report, core::get_language());
    if (outcome.kind == "toast") {
        app::toast(this, outcome.text, "success");
    } else if (outcome.kind == "warning") {
        app::prompts().show_warning(this, outcome.title, outcome.text);
    } else {
        app::prompts().show_error(this, outcome.title, outcome.text);
    }
}

}  // namespace qf::pages
