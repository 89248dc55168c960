// The vault page's life cycle: unlock (or first creation of the profile's
// vault file), lock, save, the page's own auto-lock and the action log.
#include "pages/page_vault.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "common/errors.h"
#include "core/clock.h"
#include "core/debug_manager.h"
#include "core/i18n.h"
#include "core/master_verifier.h"
#include "core/paths.h"
#include "core/pytext.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "pages/page_vault_table_model.h"
#include "vault/secure_password_dialog.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"
#include "vault/vault_unlock.h"

#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

namespace qf::pages {
namespace {

// Carries the page between locked and open, leaving the document, the writing and the log to
// session_. An opening starts in ensure_unlocked, which hands over to create_vault when the
// profile has no vault file; both end by keeping the password for the biometric road and calling
// show_unlocked. lock_vault goes the other way, called directly or by the auto-lock check once
// last_activity is old enough. Work put off by a timer compares vault_generation with the value
// taken at its unlock and stops when they differ.
constexpr const char* kUnit = "pages.page_vault";

}  // namespace

// Both callers here run it after session_ has adopted or created the vault, because they
// dereference master_password, which holds the password from then on.
void PageVault::remember_for_biometric(const core::Secret& password)
{
    vault::keep_for_biometric(*host_, password);
}

void PageVault::_touch_activity() { last_activity = core::Clock::now_seconds(); }

void PageVault::set_auto_lock_delay(const Json& minutes)
{
    // Minutes by the settings' whole-number rule (a value that is none gives
    // the key's default); a delay beyond what the timer counts is the
    // longest it counts.
    const std::int64_t m = core::json_to_int(minutes).value_or(core::default_int(core::setting::VAULT_AUTO_LOCK_MINUTES));
    // The clamp comes before the multiplication, so the result fits an int: 5 minutes give 300
    // seconds, a negative value gives 0, which turns the auto-lock off, and the ceiling of
    // 35791394 minutes gives 2147483640.
    auto_lock_delay = static_cast<int>(std::clamp<std::int64_t>(m, 0, std::numeric_limits<int>::max() / 60) * 60);
    // The new delay counts from now; otherwise a shorter one could lock at the next check for idle
    // time already passed.
    _touch_activity();
}

void PageVault::_auto_lock_check()
{
    app::run_action(this, "vault.autolock", [this] {
        // With a delay of 300 and the last activity at second 1000, a check at 1299 does nothing
        // and one at 1300 locks, without a toast.
        if (unlocked && auto_lock_delay > 0 && core::Clock::now_seconds() - last_activity >= auto_lock_delay)
            lock_vault(true);
    }, {}, kUnit);
}

void PageVault::trace_press(const char* button_name)
{
    // While the debug collector is on, every call of a traced operation is
    // recorded as a press of its button, whoever called it.
    try {
        // The wrapped action is empty and called at once, so the trace stands for the press alone
        // and the real operation runs outside it; an exception from the trace is logged and the
        // unlock or lock goes on.
        core::trace_button(button_name, [] {})();
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("button trace: ") + e.what());
    }
}

// Returns true only with the vault open, whether it was already or has just been opened or
// created. A cancelled prompt or a failure gives false. announce governs the success toasts only;
// failures are shown either way.
bool PageVault::ensure_unlocked(bool announce)
{
    trace_press("Unlock");
    _touch_activity();
    if (unlocked && master_password) return true;

    std::filesystem::path path;
    const auto show_failure = [](QWidget* widget, const app::Failure& failure) {
        app::prompts().show_error(widget, app::trq("vault.error.unlock_failed_title", "Déverrouillage échoué"),
                                  app::qs(app::get_user_friendly_error(failure.kind, failure.text)));
    };
    // A path that can't be determined ends here with a box and false, before any password is asked
    // for.
    if (!app::run_action(this, {.tag = "vault.operation", .unit = kUnit, .text = app::FailureText::text, .report = show_failure},
                         [&] { path = core::get_vault_path(); }))
        return false;
    if (!vault::vault_file_exists(path)) return create_vault();

    // Biometric road first (the password kept from an earlier unlock of this
    // run), else the prompt.
    vault::UnlockAttempt attempt(*host_);
    std::optional<core::Secret> password = attempt.biometric_candidate();
    if (password) {
        if (announce)
            app::toast(this, app::trq("vault.toast.biometric_ok", "Biometric authentication successful"), "success");
    } else {
        password = attempt.prompt([this] {
            return vault::ask_master_password(
                this, app::trq("vault.dialog.unlock_title", "Déverrouillage"),
                app::trq("vault.dialog.enter_master_password", "Entrez le mot de passe maître :"));
        });
        // A cancelled prompt and an empty password both end the unlock without a message.
        if (!password || password->empty()) return false;
    }

    // The busy window is a local of this callback, so it exists just while wait() runs and is gone
    // before any failure box opens.
    vault::OpenResult opened = attempt.open(path, *password, [this](const std::function<void()>& wait) {
        app::BusyWindow busy(this, app::trq("vault.spinner.unlocking", "Déverrouillage du coffre..."));
        wait();
    });
    if (!opened.ok()) {
        // The password is dropped before the modal box, so it isn't held for as long as the user
        // leaves that box open.
        password.reset();
        show_unlock_failure(*opened.failure);
        return false;
    }

    // The password is moved into the session, so the local one must not be read afterwards; the
    // next line takes it from master_password.
    session_.adopt(std::move(opened.document), std::move(*password));
    remember_for_biometric(*master_password);
    show_unlocked();
    // The unlock's save seals the file again, a whole key derivation: the
    // table is put on screen first, then the save seals on the backup thread
    // while the window takes input; every other write, change or lock waits
    // for it (the session's settle()).
    session_.log_action("unlock", {}, "profile=" + profile, vault::VaultSession::SaveTiming::deferred);
    // repaint() draws at once where update() would only queue the drawing, so the filled table is
    // visible before the save starts.
    if (isVisible()) repaint();
    session_.start_deferred_save();
    if (announce) app::toast(this, app::trq("vault.toast.unlocked", "Coffre déverrouillé OK"), "success");

    // Taken after the adoption, so it marks this opening; both timers below carry it by value.
    const quint64 generation = vault_generation;
    if (host_->has_pending_vault_payload()) {
        // With the page as context object, the timer's call is dropped if the page is destroyed
        // first.
        QTimer::singleShot(300, this, [this, generation] {
            if (generation != vault_generation) return;
            app::run_action(this, user_action("deliver.consume"), [this] { consume_pending_from_generator(true); });
        });
    }
    // The expiry check of this unlock only (none once it is locked).
    QTimer::singleShot(1500, this, [this, generation] {
        if (generation != vault_generation) return;
        try {
            _check_expiry_on_unlock();
        } catch (const std::exception& e) {
            app::log_debug(kUnit, QString("[vault] expiry check: ") + e.what());
        }
    });
    return true;
}

// An old format gets its own box without the advice to check the password, since retyping it would
// not help. For other failures the log receives the error kind only, while the friendly text goes
// to the box.
void PageVault::show_unlock_failure(const vault::OpenFailure& failure)
{
    if (failure.kind == vault::OpenFailureKind::legacy_format) {
        app::prompts().show_error(
            this, app::trq("vault.error.legacy_format_title", "Ancien format"),
            "Le coffre est dans un ancien format non compatible V14.\nUne migration sera nécessaire.");
        return;
    }
    const QString friendly = app::qs(app::get_user_friendly_error(failure.error_kind, failure.text));
    app::log_warning(kUnit, QString("[vault] unlock failed: ") + QString::fromStdString(failure.error_kind));
    app::prompts().show_error(
        this, app::trq("vault.error.unlock_failed_title", "Déverrouillage échoué"),
        friendly + "\n\n" + app::trq("vault.error.check_password_hint", "Vérifiez votre mot de passe maître et réessayez."));
}

void PageVault::show_unlocked()
{
    btn_unlock->setEnabled(false);
    btn_lock->setEnabled(true);
    refresh_table();
    update_led();
}

// With a master password already defined, one entry is checked against its verifier; with none, a
// new one is typed twice. Nothing is created until the password is settled, so each early return
// leaves the page locked.
bool PageVault::create_vault()
{
    const QString verifier = QString::fromStdString(host_->master_verifier());
    core::Secret password;
    if (!verifier.isEmpty()) {
        auto answer = vault::ask_master_password(
            this, app::trq("vault.dialog.create_vault_title", "Création du coffre-fort"),
            app::trq("vault.dialog.enter_wizard_password", "Entrez le mot de passe maître (défini dans le wizard) :"));
        if (!answer || answer->empty()) return false;
        // Checked before the creation, so the vault is not sealed under a password other than the
        // one the verifier stands for.
        if (!core::verify_master_password(answer->view(), app::utf8(verifier))) {
            app::prompts().show_error(
                this, app::trq("common.error", "Erreur"),
                app::trq("vault.error.incorrect_wizard_password",
                         "Mot de passe incorrect.\nVeuillez entrer le mot de passe défini dans le wizard."));
            return false;
        }
        password = std::move(*answer);
    } else {
        auto first = vault::ask_master_password(
            this, app::trq("vault.dialog.create_vault_title", "Création du coffre-fort"),
            app::trq("vault.dialog.create_master_password", "Créer un mot de passe maître (au moins 6 caractères) :"));
        if (!first || first->empty() || !vault::long_enough_for_new_master(*first)) {
            app::prompts().show_warning(this,
                                        app::trq("vault.error.password_too_short_title", "Mot de passe trop court"),
                                        app::trq("vault.error.password_too_short_msg", "Au moins 6 caractères."));
            return false;
        }
        auto second = vault::ask_master_password(
            this, app::trq("common.confirmation", "Confirmation"),
            app::trq("vault.dialog.retype_master_password", "Retapez le mot de passe maître :"));
        if (!second || *second != *first) {
            app::prompts().show_error(
                this, app::trq("common.error", "Erreur"),
                app::trq("vault.error.passwords_dont_match", "Les deux saisies ne correspondent pas."));
            return false;
        }
        password = std::move(*first);
    }

    // A failed creation drops (and wipes) the typed password with the
    // moved-in argument: the page remains locked.
    const auto show_failure_after_reset = [this](QWidget* widget, const app::Failure& failure) {
        // Reset before the modal box, so the page holds no password while the box waits.
        master_password.reset();
        app::prompts().show_error(
            widget, app::tr_lang("vault.error.create_failed_title", "Création du coffre échouée", "Vault creation failed"),
            app::tr_lang("vault.error.create_failed", "Le coffre n'a pas pu être créé : ", "The vault could not be created: ") +
                app::qs(failure.text));
    };
    if (!app::run_action(this, {.tag = "vault.create", .unit = kUnit, .report = show_failure_after_reset},
                         [&] { session_.create(std::move(password)); })) {
        master_password.reset();
        return false;
    }
    // password was moved into the creation, so the session's copy is read here.
    remember_for_biometric(*master_password);
    show_unlocked();
    _log_vault_action("create", {}, "profile=" + profile);
    _log_vault_action("unlock", {}, "profile=" + profile);
    return true;
}

// Doesn't test unlocked: a call on a locked page runs the same steps, log entry included. silent
// suppresses the toast only.
void PageVault::lock_vault(bool silent)
{
    trace_press("Lock");
    _touch_activity();
    if (hide_timer) hide_timer->stop();
    drop_vault_state();
    _log_vault_action("lock", {}, "profile=" + profile);
    if (!silent) app::toast(this, app::trq("vault.locked_toast", "Coffre verrouillé"), "success");
}

// A failed write leaves as an exception; callers wanting a box and a bool use save_or_report.
void PageVault::save_vault(const std::string& backup_reason)
{
    session_.save(backup_reason);
}

namespace {

// The error box of a failed save: `what` stayed in memory, and why.
void show_save_failure(QWidget* page, const QString& what, const QString& reason)
{
    app::prompts().show_error(page, app::tr_lang("vault.error.save_failed_title", "Enregistrement échoué", "Save failed"),
                              what + "\n\n" +
                                  app::tr_lang("vault.error.save_failed", "Le coffre n'a pas pu être enregistré : ",
                                               "The vault could not be written: ") +
                                  reason);
}

}  // namespace

// Returns false once the failure has been shown. When failure is given, it receives the exception
// before the box opens, so the caller can rethrow it, as on_import_complete does for the wizard;
// on success it is left untouched.
bool PageVault::save_or_report(const QString& what, std::exception_ptr* failure)
{
    return app::run_action(
        this, "vault.save", [this] { save_vault(); },
        [what, failure](QWidget* page, const app::Failure& failed) {
            // The report runs while run_action handles the failure.
            if (failure) *failure = std::current_exception();
            show_save_failure(page, what, QString::fromStdString(failed.text));
        },
        kUnit);
}

void PageVault::refresh()
{
    if (unlocked) {
        refresh_table();
    } else {
        // The id map is emptied together with the model, so no id outlives its row, and the detail
        // pane is cleared too.
        _iid_map.clear();
        table_model->clear();
        update_detail(nullptr);
    }
}

// Reads unlocked for both buttons, so it serves either direction, where show_unlocked sets the
// open state outright.
void PageVault::update_lock_ui()
{
    btn_unlock->setEnabled(!unlocked);
    btn_lock->setEnabled(unlocked);
    refresh_table();
    update_led();
}

void PageVault::_log_vault_action(const QString& action, const QString& item, const QString& details)
{
    // Passes no save timing, unlike the unlock, which asks for a deferred save.
    session_.log_action(action, item, details);
}

void PageVault::_log_event(const QString& action, const QString& details)
{
    session_.log_event(action, details);
}

}  // namespace qf::pages
