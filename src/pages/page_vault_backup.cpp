// Manual backup of the open vault and restore of the vault file from a
// chosen backup file; the state check shared by the vault file operations.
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
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "vault/backup_restore.h"
#include "vault/secure_password_dialog.h"

#include <QDir>
#include <QPushButton>

#include <filesystem>

namespace qf::pages {
namespace {

constexpr const char* kUnit = "pages.page_vault";

}  // namespace

// Copies the generation, the unlocked flag and the profile by value before the first dialog opens.
// still_in() compares the copy with the live fields after each dialog, so an operation takes this
// once at its start and keeps the same value throughout.
PageVault::OperationStart PageVault::operation_start() const
{
    return OperationStart{vault_generation, unlocked, profile};
}

// A dialog runs its own event loop, so the page can be locked, unlocked or switched while one is
// open. Callers must return at once on false; the user has already been told by then.
bool PageVault::still_in(const OperationStart& start, const QString& title)
{
    // All three must match. The generation catches a change that leaves the other two as they
    // were: a start of {7, true, "a"} against a current {8, true, "a"} stops the operation.
    if (vault_generation == start.generation && unlocked == start.unlocked && profile == start.profile) return true;
    app::log_debug(kUnit, "[vault] operation stopped: the vault changed while a dialog was open");
    // The wording follows the state at the start: an operation begun on an open vault speaks of
    // locking, one begun on a locked vault speaks of unlocking.
    const QString why = start.unlocked
                            ? app::tr_lang("vault.operation_stopped_locked",
                                           "Opération annulée : le coffre a été verrouillé ou a changé pendant que la "
                                           "fenêtre était ouverte. Rien n'a été modifié.",
                                           "Operation cancelled: the vault was locked or changed while the window was "
                                           "open. Nothing was changed.")
                            : app::tr_lang("vault.operation_stopped_unlocked",
                                           "Opération annulée : le coffre a été déverrouillé ou a changé pendant que "
                                           "la fenêtre était ouverte. Rien n'a été modifié.",
                                           "Operation cancelled: the vault was unlocked or changed while the window "
                                           "was open. Nothing was changed.");
    app::prompts().show_warning(this, title, why);
    return false;
}

// For use once the vault file has already been changed. The text in done opens the error message,
// so the user learns that the operation itself succeeded and only the later save failed.
void PageVault::record_after_file_change(const QString& action, const QString& details, const QString& done)
{
    // The action log saves the document and only logs a failed save: watch
    // for the save, and when none happened try once more to learn why.
    bool written = false;
    // The lambda writes to a local by reference, so the connection must be gone before this method
    // returns. The flag is read straight after the logging call, which works because the signal
    // arrives during that call.
    const auto watch = connect(&session_, &vault::VaultSession::saved, this, [&written] { written = true; });
    _log_vault_action(action, {}, details);
    disconnect(watch);
    // With the vault locked there is no second save, even when the first was not seen.
    if (written || !unlocked) return;
    // This save goes through run_action so that a failure reaches the user with its reason, after
    // the done text and a blank line.
    app::run_action(this, "vault.save", [this] { session_.save("auto_save"); },
                    app::report_error_box(app::tr_lang("vault.error.save_failed_title", "Enregistrement échoué", "Save failed"),
                                          done + "\n\n" +
                                              app::tr_lang("vault.error.save_again_failed",
                                                           "Le coffre n'a pas pu être enregistré à nouveau : ",
                                                           "The vault could not be written again: ")),
                    kUnit);
}

void PageVault::create_backup()
{
    trace_press("Backup");
    // Both are needed: an open vault and a master password held by the page.
    if (!unlocked || !master_password) {
        app::toast(this, app::trq("vault.error.unlock_first", "Please unlock vault first"), "error");
        return;
    }
    try {
        // The save is the whole backup step here. It comes before the log entry and the success
        // toast, so a failed save leaves neither behind.
        session_.save("manual");
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[Vault] Error creating backup: ") + e.what());
        app::toast(this, "Backup failed: " + QString::fromUtf8(e.what()), "error");
        return;
    }
    _log_vault_action("manual_backup", {}, "profile=" + profile);
    app::toast(this, app::trq("vault.success.backup_created", "Backup created successfully!"), "success");
}

// Works from a locked or an open vault. Nothing is replaced until the dialogs are answered; then
// the file and the session change together, or both go back to what they were.
void PageVault::restore_vault_backup_gui()
{
    trace_press("Restore");
    if (read_only) {
        app::prompts().show_warning(this, app::trq("vault.restore.readonly_title", "Read-only mode"),
                                    app::trq("vault.restore.readonly_error",
                                      "Restauration de backup interdite en mode lecture seule."));
        return;
    }
    _touch_activity();
    // Taken before the first question, so that every later check measures against the state the
    // user saw when starting.
    const OperationStart start = operation_start();
    const QString title = app::trq("vault.restore.title", "Restauration de backup");
    if (!app::prompts().ask_yes_no(
            this, title,
            app::trq("vault.restore.message",
              "Cette opération remplacera le coffre actuel par une sauvegarde.\nVoulez-vous continuer ?")))
        return;
    if (!still_in(start, title)) return;

    QString start_dir;
    try {
        const std::filesystem::path dir = core::get_vault_backup_dir();
        // The error_code overload returns false for a missing or unreadable folder instead of
        // throwing, and the dialog then opens in the home folder. The catch below covers a failure
        // to work out the path itself.
        std::error_code ec;
        start_dir = std::filesystem::is_directory(dir, ec) ? QString::fromStdString(dir.string()) : QDir::homePath();
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[vault] backup folder: ") + e.what());
        start_dir = QDir::homePath();
    }
    const QString filter = app::trq("backup.filetype_vault", "Quillforge Vault") + " (*.ksb *.ksb.gz);;" +
                           app::trq("backup.filetype_all", "All files") + " (*)";
    const QString chosen =
        app::prompts().get_open_file_name(this, app::trq("vault.dialog.select_backup", "Sélectionner un backup de coffre"),
                                          filter, start_dir);
    // An empty name means the file dialog was cancelled, which ends the restore without a message.
    if (chosen.isEmpty()) return;
    if (!still_in(start, title)) return;

    // A second question, asked unless the setting turns it off; a missing setting counts as on.
    if (core::setting_bool(core::setting::CONFIRM_SENSITIVE_ACTIONS, true)) {
        const QString confirm_title = app::trq("vault.restore.confirm_title", "Confirmer la restauration");
        if (!app::prompts().ask_yes_no(this, confirm_title,
                                       app::trq("vault.restore.confirm_message",
                                         "Restaurer ce backup va écraser le coffre actuel.\n\nContinuer ?")))
            return;
        if (!still_in(start, confirm_title)) return;
    }

    // The typed text is used as typed; the current master password is never
    // tried on the file.
    std::optional<core::Secret> typed = vault::ask_master_password(
        this, app::trq("vault.restore.password_title", "Restore Backup"),
        app::trq("vault.restore.password_prompt", "Enter the master password for this backup:"));
    // An empty password is treated like a cancelled dialog, so the file is never tried with one.
    if (!typed || typed->empty()) {
        app::prompts().show_warning(this, app::trq("common.cancelled", "Cancelled"),
                                    app::trq("vault.restore.cancelled", "Restore cancelled."));
        return;
    }
    // Last check before anything changes. No dialog opens between here and the replacement.
    if (!still_in(start, title)) return;

    // The unlock's save, if still sealing, is written before the file is
    // replaced.
    session_.settle();
    // Taken after settle(), so a rollback returns to the session as it stands once the pending
    // save is finished.
    vault::VaultSession::Snapshot snapshot = session_.snapshot();
    const std::filesystem::path chosen_path = std::filesystem::path(chosen.toStdString());
    // A failure is logged at once; the open state is put back before the
    // user is told.
    std::optional<app::Failure> failed;
    // The handler only stores the failure. Showing a box there would run an event loop while the
    // session might still hold the adopted document.
    app::run_action(this, "vault.restore", [&] {
        const std::filesystem::path vault_path = core::get_vault_path();
        // Opens the chosen file (nothing written when that fails), takes the
        // safety copy and writes the vault file crash-safely; dropped before
        // commit(), it puts the vault file back.
        vault::PendingRestore pending = vault::restore_vault_file(vault_path, chosen_path, typed->view());
        // The password is moved only now, because the restore above still reads it through view().
        // If adopt() throws, pending is destroyed uncommitted and the old vault file returns.
        session_.adopt(std::move(pending.document), std::move(*typed));
        // Must stay last: after this the file is no longer put back.
        pending.commit();
    }, [&failed](QWidget*, const app::Failure& failure) { failed = failure; }, kUnit);
    // By now pending has been destroyed and has undone the file; the snapshot does the same for
    // the session. The buttons and the list are then redrawn from the page's unchanged unlocked
    // flag.
    if (failed) {
        session_.restore(std::move(snapshot));
        btn_unlock->setEnabled(!unlocked);
        btn_lock->setEnabled(unlocked);
        refresh();
        update_led();
        app::prompts().show_error(this, app::trq("vault.restore.error_title", "Restore error"),
                                  app::trq("vault.restore.error_message", "Impossible de restaurer la sauvegarde : {e}",
                                           {{"e", failed->text}}));
        return;
    }

    // The vault file now holds the chosen backup: what follows never puts
    // the old file back.
    show_unlocked();
    app::toast(this, app::trq("vault.restore.success", "Backup restored successfully!"), "success");
    // Only the file name goes into the log, not the folder: "/home/u/x.ksb" is recorded as
    // "x.ksb".
    record_after_file_change("restore_backup", QString::fromStdString(chosen_path.filename().string()),
                             app::tr_lang("vault.restore.done_not_saved",
                                          "La sauvegarde a été restaurée, mais l'enregistrement qui suit a échoué.",
                                          "The backup was restored, but the save that follows failed."));
}

}  // namespace qf::pages
