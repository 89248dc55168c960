// Change of the master password: the dialog, the re-seal of the vault file
// under the new password, then the offer to re-seal the backups that the old
// password opens, which runs on a worker while the progress window shows
// "n / N" and offers Cancel.
#include "pages/page_vault.h"

#include "app/actions.h"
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
#include "vault/reencrypt_job_window.h"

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
    vault::VaultFileTarget target;
    // The backups found before anything is written: the change's own backup
    // (and the save of its record) is under the new password.
    std::vector<std::string> backups_before;
    // The unlock's save, if still sealing, is written first.
    session_.settle();
    const bool resealed = app::run_action(this, "vault.change_master_password", [&] {
        target = session_.target();
        if (target.vault_path.empty()) target = vault::active_vault_target();
        if (target.backup_dir.empty()) target.backup_dir = core::get_vault_backup_dir();
        backups_before = vault::backup_files_before_change(target.backup_dir);
        result = vault::reseal_vault_file(target, vault_data, new_password.view());
    }, [](QWidget* page, const app::Failure& failure) {
        app::prompts().show_error(
            page, app::trq("common.error", "Erreur"),
            app::trq("vault.error.password_change_failed",
                     "Impossible d'enregistrer le coffre avec le nouveau mot de passe maître : {e}",
                     {{"e", failure.text}}));
    }, kUnit);
    if (!resealed) return;

    // The vault file is final under the new password: from here on nothing
    // puts the old one back, and each failure is reported as it is. The
    // index learns first which backups are under the old password.
    const vault::ReencryptPlan plan =
        vault::plan_reencrypt(target.backup_dir, backups_before, vault::new_master_password_mark());
    session_.adopt(std::move(result.document), new_password.clone());
    session_.set_metadata_flag("panic_triggered", false);
    remember_for_biometric(new_password);
    show_unlocked();
    app::toast(this,
                        app::trq("vault.success.password_changed",
                          "Le mot de passe maître a été changé et le coffre a été ré-encrypté avec la nouvelle clé."),
                        "success");
    record_after_file_change("change_master_password", "profile=" + profile,
                             app::tr_lang("vault.master_changed_not_saved",
                                          "Le mot de passe maître a été changé, mais l'enregistrement qui suit a échoué.",
                                          "The master password was changed, but the save that follows failed."));
    app::run_action(this, "Reencrypt", [&] {
        _propose_reencrypt_backups(old_password, new_password, plan, result.safety_copy);
    }, app::report_error_box(app::trq("common.error", "Erreur"),
                             app::tr_lang("vault.reencrypt_offer_failed",
                                          "Le mot de passe maître a été changé, mais les sauvegardes n'ont pas pu "
                                          "être rechiffrées : ",
                                          "The master password was changed, but the backups could not be "
                                          "re-encrypted: ")), kUnit);
    update_led();
}

void PageVault::_propose_reencrypt_backups(const core::Secret& old_password, const core::Secret& new_password,
                                           const vault::ReencryptPlan& plan,
                                           const std::optional<fs::path>& safety_copy)
{
    const OperationStart start = operation_start();
    // Every backup the old password may open, whatever its age.
    debug_reencrypt(QString("%1 backup(s) to offer, %2 under an earlier password")
                        .arg(plan.files.size())
                        .arg(plan.earlier));
    if (plan.files.empty()) return;
    const std::string language = core::get_language();
    const vault::ReencryptOffer offer = vault::reencrypt_offer(plan.files.size(), language, plan.earlier);
    if (!app::prompts().ask_yes_no(this, offer.title, offer.text)) {
        debug_reencrypt("declined");
        return;
    }
    if (!still_in(start, offer.title)) return;
    debug_reencrypt("accepted");
    _reencrypt_backups(plan, old_password, new_password, safety_copy);
}

void PageVault::_reencrypt_backups(const vault::ReencryptPlan& plan, const core::Secret& old_password,
                                   const core::Secret& new_password, const std::optional<fs::path>& safety_copy)
{
    auto* job = new vault::ReencryptJob(plan.files, old_password.view(), new_password.view(), profile.toStdString(),
                                        this, vault::ReencryptMarks{plan.backup_dir, plan.old_mark, plan.new_mark});
    vault::ReencryptReport report;
    {
        vault::ReencryptJobWindow window(this, job);
        report = window.run();
    }
    debug_reencrypt(QString("done: %1 succeeded, %2 failed, %3 given%4")
                        .arg(report.succeeded)
                        .arg(report.failed)
                        .arg(report.total)
                        .arg(report.stopped ? ", stopped" : ""));
    const vault::ReencryptOutcome outcome = vault::reencrypt_outcome(report, core::get_language(), safety_copy);
    if (outcome.kind == "toast") {
        // Long enough to read the safety copy's path.
        app::toast(this, outcome.text, "success", safety_copy ? 10000 : 3000);
    } else if (outcome.kind == "warning") {
        app::prompts().show_warning(this, outcome.title, outcome.text);
    } else {
        app::prompts().show_error(this, outcome.title, outcome.text);
    }
}

}  // namespace qf::pages
