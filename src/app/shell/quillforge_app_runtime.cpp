// Main window: runtime settings, generator hand-over, user mode, restarts,
// first-launch hand-off and the master-password verifier.
#include "app/shell/quillforge_app.h"

#include "app/actions.h"
#include "app/appearance.h"
#include "app/biometric.h"
#include "app/shell/debug_panel.h"
#include "app/log.h"
#include "app/page.h"
#include "app/page_services.h"
#include "app/palette.h"
#include "app/shell/performance_panel.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "core/debug_manager.h"
#include "core/i18n.h"
#include "core/instance_lock.h"
#include "core/logging.h"
#include "core/master_verifier.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "core/settings_manager.h"
#include "wizards/first_launch_helper.h"
#include "wizards/first_launch_wizard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qf::app {

namespace {

// Applies stored settings to the running window, hands generated passwords to the vault page,
// keeps the biometric session password, and runs restarts, the first launch and the
// master-password check. apply_settings_runtime reloads the settings and pushes them out step by
// step, ending with the privacy step. A generated password waits in pending_vault_payload until it
// is taken. Restarts release the data folder's lock, start a new process and end this one at once.
// Starting, exiting and quitting each go through a replaceable function, which tests can set.
QuillforgeApp::ProcessStarter& process_starter()
{
    static QuillforgeApp::ProcessStarter starter;
    return starter;
}

QuillforgeApp::ProcessExit& process_exit()
{
    // Empty until a test sets it, and an empty function means the real exit. Callers check before
    // calling, because calling an empty std::function throws.
    static QuillforgeApp::ProcessExit exit_fn;
    return exit_fn;
}

std::function<void()>& quit_override()
{
    // Returned by reference, so the setter replaces the one shared instance.
    static std::function<void()> quit_fn;
    return quit_fn;
}

std::string language_now()
{
    // Asked anew each time, so a language changed while the program runs is used for the next
    // prompt.
    return core::get_language();
}

}  // namespace

// ---- Runtime apply --------------------------------------------------------------

void QuillforgeApp::apply_settings_runtime(bool refresh_ui)
{
    // 1. Reload.
    qf::Json values = qf::Json::object();
    // If loading fails or the result is not an object, the steps below still run, with an empty
    // map.
    try {
        settings_manager().load();
        values = settings_manager().as_dict();
        if (!values.is_object()) values = qf::Json::object();
    } catch (...) {
        values = qf::Json::object();
    }
    // 2. Core map.
    best_effort("app.runtime.core_map", [&] {
        // This and the later steps are guarded one by one, so a failure in one does not keep the
        // rest from being applied.
        core::copy_settings_into_core(values);
    });
    // 3. The names (window title, sidebar, footer) follow stealth mode in the
    // privacy step below, once per apply.
    // 4. Biometrics.
    best_effort("app.runtime.biometric", [&] {
        // Switching the setting off drops the kept password at once; switching it on does not
        // create one.
        if (!core::runtime_flag(values, core::setting::BIOMETRIC_UNLOCK)) _biometric_session_password.reset();
    });
    // 5. Diagnostics.
    best_effort("app.runtime.diagnostics", [&] {
        const bool debug_on = core::runtime_flag(values, core::setting::DEBUG_MODE_ENABLED);
        const bool perf_on = core::runtime_flag(values, core::setting::PERF_MONITOR);
        // Both diagnostics share one collector, which runs while either is on. With debug off and
        // performance on, it is enabled, the debug panel closes and the performance panel opens.
        core::set_debug_mode(debug_on || perf_on);
        auto& collector = core::get_debug_manager();
        if ((debug_on || perf_on) && !collector.enabled())
            collector.enable();
        else if (!debug_on && !perf_on && collector.enabled())
            collector.disable();
        // An apply with unchanged settings comes through here too; the open functions then raise
        // the existing panel and do not build a second one.
        if (debug_on)
            _open_debug_panel();
        else
            _close_debug_panel();
        if (perf_on)
            _open_performance_monitor_panel();
        else
            _close_performance_monitor_panel();
    });
    // 6. Appearance.
    best_effort("app.runtime.appearance", [&] {
        // The mode is lowered first, so "Dark" and "dark" select the same look; an empty value
        // falls back to the default.
        std::string mode =
            QString::fromStdString(core::runtime_text(values, core::setting::THEME_MODE)).toLower().toStdString();
        if (mode.empty()) mode = core::default_text(core::setting::THEME_MODE);
        apply_appearance(mode);
    });
    // 7. Delays.
    best_effort("app.runtime.delays", [&] {
        // The idle check picks up its new limit at its next one-second run. The clipboard delay
        // counts from the next copy on, and a clear already scheduled keeps its old time.
        idle_lock_sec = core::runtime_whole(values, core::setting::IDLE_LOCK_SEC);
        _clipboard_clear_delay = core::runtime_whole(values, core::setting::CLIPBOARD_CLEAR_SEC);
        clipboard_clear_sec = _clipboard_clear_delay;
    });
    // 8. Vault auto-lock.
    best_effort("app.runtime.vault_auto_lock", [&] {
        if (auto* vault = vault_page_services())
            vault->set_auto_lock_delay(core::runtime_value(values, core::setting::VAULT_AUTO_LOCK_MINUTES));
    });
    // 9.
    if (refresh_ui) {
        best_effort("app.runtime.refresh", [&] {
            refresh_all();
        });
    }
    // 10.
    best_effort("app.runtime.privacy", [&] {
        // Runs after the refresh, so the names and the history button set here are not overwritten
        // by it.
        _apply_privacy_runtime();
    });
}

void QuillforgeApp::_apply_privacy_runtime()
{
    qf::Json values = qf::Json::object();
    // The settings are read here again and not passed in, so this step can also run on its own.
    best_effort("app.privacy.read_settings", [&] {
        values = settings_manager().as_dict();
    });
    const bool stealth = core::runtime_on(core::runtime_value(values, core::setting::STEALTH_MODE));
    const bool hide_activity = core::runtime_flag(values, core::setting::HIDE_ACTIVITY);
    best_effort("app.privacy.names", [&] {
        const std::string name = stealth ? "System Tools Monitor" : core::APP_NAME;
        setWindowTitle(QString::fromStdString(name + " " + core::APP_VERSION));
        // The labels may not exist, so each is checked; the window title is set in either case.
        if (lbl_app_name) lbl_app_name->setText(QString::fromStdString(name));
        if (lbl_footer) lbl_footer->setText(QString::fromStdString(name + " " + core::APP_VERSION));
    });
#ifdef _WIN32
    best_effort("app.privacy.tool_window", [&] {
        const bool tool = stealth;
        setWindowFlag(Qt::Tool, tool);
        QTimer::singleShot(100, this, [this, tool] { setWindowFlag(Qt::Tool, tool); });
    });
#endif
    best_effort("app.privacy.history_button", [&] {
        const auto it = nav_buttons.find("his");
        if (it != nav_buttons.end()) {
            QPushButton* button = it->second;
            // The %1 is left open for the background colour, which each branch below fills in with
            // arg.
            const QString base = app::css(
                "QPushButton { background-color: %1; color: @TEXT_MAIN; border: none;"
                " border-radius: 6px; padding: 7px 10px; }");
            if (hide_activity) {
                // Disabling blocks the way to the history page, and the :disabled rule gives the
                // greyed text its own colour.
                button->setEnabled(false);
                button->setStyleSheet(base.arg(app::palette::NIGHT_PANEL) +
                                      app::css(" QPushButton:disabled { color: @GRAY_500; }"));
                button->setText(app::trq("nav.history_hidden", "History hidden"));
            } else {
                // The button must be enabled again explicitly, as an earlier apply may have
                // disabled it.
                button->setEnabled(true);
                button->setStyleSheet(base.arg(app::palette::GRAY_900) +
                                      app::css(" QPushButton:hover { background-color: @LINE; }"));
                button->setText(app::trq("nav.history", "Historique"));
            }
        }
    });
    best_effort("app.privacy.show_dash", [&] {
        // Disabling the button does not leave a history page that is already on screen, so the
        // window switches to the dashboard.
        if (hide_activity && _nav_active_key == "his") show_page("dash");
    });
    best_effort("app.privacy.dashboard", [&] {
        // The cast gives null both for an absent page and for one without this interface, and the
        // step is then skipped.
        if (auto* dash = dynamic_cast<DashboardPageServices*>(page("dash"))) dash->apply_privacy_mode(hide_activity);
    });
    best_effort("app.privacy.history_search", [&] {
        // The search is cleared on every apply, whether or not activity is hidden.
        if (auto* his = dynamic_cast<HistoryPageServices*>(page("his"))) his->clear_search();
    });
    log_debug("app", std::string("[PRIVACY] stealth_mode=") + (stealth ? "True" : "False") +
                         " hide_activity=" + (hide_activity ? "True" : "False"));
}

// ---- Diagnostic windows ------------------------------------------------------------

QWidget* QuillforgeApp::_open_debug_panel()
{
    try {
        // An open panel is brought to the front and returned, so there is at most one at a time.
        if (debug_panel) {
            debug_panel->raise();
            debug_panel->activateWindow();
            return debug_panel;
        }
        debug_panel = new DebugPanel(this);
        return debug_panel;
    } catch (...) {
        // A failure is logged and answered with nullptr, so a caller has to check the result.
        log_error("app", "[DEBUG PANEL] open failed: " + current_error());
        return nullptr;
    }
}

void QuillforgeApp::_close_debug_panel()
{
    best_effort("app._close_debug_panel", [&] {
        if (debug_panel) debug_panel->deleteLater();
    });
    // deleteLater only queues the deletion. Emptying the pointer now makes the next open build a
    // new panel instead of raising one that is about to go.
    debug_panel = nullptr;
}

QWidget* QuillforgeApp::_open_performance_monitor_panel()
{
    try {
        // Works like the debug panel but with its own pointer, so either window can be open
        // without the other.
        if (performance_monitor_panel) {
            performance_monitor_panel->raise();
            performance_monitor_panel->activateWindow();
            return performance_monitor_panel;
        }
        performance_monitor_panel = new PerformanceMonitorPanel(this);
        return performance_monitor_panel;
    } catch (...) {
        log_error("app", "[PERF PANEL] open failed: " + current_error());
        return nullptr;
    }
}

void QuillforgeApp::_close_performance_monitor_panel()
{
    best_effort("app._close_performance_monitor_panel", [&] {
        if (performance_monitor_panel) performance_monitor_panel->deleteLater();
    });
    // Emptied at once for the same reason as debug_panel: the deletion itself comes later, from
    // the event loop.
    performance_monitor_panel = nullptr;
}

// ---- Generator hand-over ---------------------------------------------------------------

namespace {

// The hand-over's answer for what the vault page's intake came to.
std::string hand_over_answer(GeneratorIntake intake)
{
    // An invalid payload shares the answer "unavailable" with a missing vault page, and
    // nothing_pending falls through to "queued".
    switch (intake) {
    case GeneratorIntake::saved: return "saved";
    case GeneratorIntake::not_written: return "not_written";
    case GeneratorIntake::stayed_locked: return "locked";
    case GeneratorIntake::invalid: return "unavailable";
    case GeneratorIntake::nothing_pending: break;
    }
    return "queued";
}

}  // namespace

std::string QuillforgeApp::deliver_generator_payload_to_vault(const GeneratorPayload& payload, bool open_vault,
                                                              bool silent)
{
    // Both early answers come before pending_vault_payload is touched, so a payload already
    // waiting there survives a bad call.
    if (!payload.is_object()) return "unavailable";
    Page* vault_page = ensure_page_loaded("vlt");
    if (!vault_page) return "unavailable";
    auto* vault = vault_page_services();
    // The payload is parked before either attempt, because the page's intake takes no payload
    // argument. An earlier one still waiting is replaced.
    pending_vault_payload = payload;
    const Action consume{.tag = "deliver.consume", .text = FailureText::text};
    std::string answer;
    if (vault && vault->is_unlocked()) {
        // An open vault takes the payload right away, with the page's own messages unless silent
        // is set. If this attempt fails, the code goes on to the one below.
        if (run_action(this, consume,
                       [&] { answer = hand_over_answer(vault->consume_pending_from_generator(!silent)); }))
            return answer;
    }
    if (open_vault) {
        // The page is shown first, then takes the payload and asks for the
        // master password; its own toasts stay quiet, as the generator's
        // toast says what became of the password.
        {
            // The flag is true only while the page is being shown; it gets its earlier value back
            // at the end of this block, even if an exception passes through.
            const QScopedValueRollback<bool> quiet(handing_over_, true);
            run_action(this, {.tag = "deliver.show", .text = FailureText::text}, [&] { show_page("vlt"); });
        }
        if (vault &&
            run_action(this, consume, [&] { answer = hand_over_answer(vault->consume_pending_from_generator(false)); }))
            return answer;
    }
    // Reached when the vault is locked and is not to be opened, or when no attempt came to an
    // answer.
    return "queued";
}

std::optional<GeneratorPayload> QuillforgeApp::take_pending_vault_payload()
{
    std::optional<GeneratorPayload> payload = std::move(pending_vault_payload);
    // A moved-from optional still counts as holding a value, so without the reset the next call
    // would hand out an emptied payload as if it were real.
    pending_vault_payload.reset();
    return payload;
}

// ---- Biometric unlock ------------------------------------------------------------------

bool QuillforgeApp::biometric_ready()
{
    if (!biometric_auth || !biometric_auth->is_available()) return false;
    // Only a stored true turns it on.
    const qf::Json flag = settings_manager().value(core::setting::BIOMETRIC_UNLOCK);
    // The type is checked before the value is read, so a stored 1 or "true" counts as off.
    return flag.is_boolean() && flag.get<bool>();
}

void QuillforgeApp::set_biometric_session_password(const core::Secret& password)
{
    // Without a usable method no copy is kept.
    if (!biometric_ready()) {
        // This also drops a copy kept from earlier, so a method that has become unavailable leaves
        // no password behind.
        forget_biometric_session_password();
        return;
    }
    // A separate copy is kept, so the caller's Secret can end its life independently.
    _biometric_session_password = password.clone();
}

std::optional<core::Secret> QuillforgeApp::biometric_session_password() const
{
    if (!_biometric_session_password) return std::nullopt;
    // The caller receives its own copy, and the kept one stays for the next unlock.
    return _biometric_session_password->clone();
}

void QuillforgeApp::forget_biometric_session_password()
{
    _biometric_session_password.reset();
}

PageHost::BiometricCheck QuillforgeApp::biometric_authenticate(const QString& reason)
{
    // A missing method is reported as a failed check with a message, in the same form as a
    // rejected attempt.
    if (!biometric_auth) return {false, "No biometric authentication available"};
    const BiometricResult r = biometric_auth->authenticate(reason);
    return {r.success, r.error_message};
}

// ---- User mode and restarts ------------------------------------------------------------------

void QuillforgeApp::change_user_mode(const std::string& mode)
{
    // Any other text is logged and changes nothing, neither the field nor the stored setting.
    if (mode != "simple" && mode != "advanced") {
        log_error("app", "[ERROR APP] Mode invalide: " + mode);
        return;
    }
    // Choosing the active mode again neither saves nor asks about a restart.
    if (mode == user_mode) {
        log_debug("app", "[DEBUG APP] Mode déjà actif, rien à faire");
        return;
    }
    // The field changes before the save, so the new mode holds for this run even if writing it
    // fails.
    user_mode = mode;
    run_action(this, {.tag = "APP", .lead = "Erreur sauvegarde mode: ", .text = FailureText::text}, [&] {
        core::SettingsManager fresh;
        fresh.set(core::setting::USER_MODE, mode, false);
        fresh.save();
    });
    bool restart = false;
    // The English wording is for "en" alone; any other language gets the French text.
    if (language_now() == "en") {
        const std::string name = mode == "simple" ? "Simple" : "Advanced";
        restart = prompts().ask_yes_no(this, "Restart Required",
                                       QString::fromStdString("User mode changed to " + name +
                                                              ".\n\nDo you want to restart Quillforge now to apply "
                                                              "the change?\n\n• Yes: Restart immediately\n• No: "
                                                              "Manual restart required"));
    } else {
        const std::string name = mode == "simple" ? "Simple" : "Avancé";
        restart = prompts().ask_yes_no(this, "Redémarrage requis",
                                       QString::fromStdString("Mode utilisateur changé en " + name +
                                                              ".\n\nVoulez-vous redémarrer Quillforge maintenant pour "
                                                              "appliquer le changement ?\n\n• Oui : Redémarrage "
                                                              "immédiat\n• Non : Redémarrage manuel requis"));
    }
    // Declining keeps the new mode; only the restart is left to the user.
    if (restart) restart_application();
}

void QuillforgeApp::restart_application()
{
    run_action({.lead = "Erreur vérification coffre: ", .text = FailureText::text}, [&] {
        auto* vault = vault_page_services();
        // The question about saving comes up only for an open vault; a missing or locked one goes
        // straight on to the restart.
        if (vault && vault->is_unlocked()) {
            bool save = false;
            if (language_now() == "fr") {
                save = prompts().ask_yes_no(this, "Sauvegarder le coffre ?",
                                            "Le coffre est actuellement ouvert.\n\nVoulez-vous le sauvegarder "
                                            "avant de redémarrer ?",
                                            QMessageBox::Warning);
            } else {
                save = prompts().ask_yes_no(this, "Save vault?",
                                            "The vault is currently open.\n\nDo you want to save it before "
                                            "restarting?",
                                            QMessageBox::Warning);
            }
            if (save) {
                run_action({.lead = "Erreur sauvegarde coffre: ", .text = FailureText::text},
                           [&] { vault->save_vault(); });
            }
        }
    });
    hide();
    run_action({.lead = "Erreur redémarrage: ", .text = FailureText::text}, [this] { _start_new_process(); });
    end_process_now();
}

void QuillforgeApp::_restart_app()
{
    // Unlike restart_application, this path asks nothing about the vault; the first-launch wizard
    // uses it after its setup.
    best_effort("app._restart_app.hide", [&] {
        hide();
    });
    run_action({.lead = "_restart_app: ", .text = FailureText::text}, [this] { _start_new_process(); });
    end_process_now();
}

void QuillforgeApp::_start_new_process()
{
    // The program's own executable, no arguments, no shell, not waited for.
    // The data folder's lock is given back first, so the new process can
    // take it; this process ends right after.
    core::release_program_lock();
    const QString program = QCoreApplication::applicationFilePath();
    bool started = false;
    // A starter set by a test takes the place of the real launch and also decides, by its result,
    // whether the start counts as successful.
    if (process_starter()) started = process_starter()(program, {});
    else started = QProcess::startDetached(program, {});
    // Throwing turns a failed start into an error that the callers' run_action can report with
    // their lead text.
    if (!started) throw std::runtime_error("could not start " + program.toStdString());
}

void QuillforgeApp::end_process_now()
{
    if (process_exit()) {
        // A replacement may return, and the code after the call to end_process_now then goes on
        // running.
        process_exit()(0);
        return;
    }
    // _Exit runs no destructors or exit handlers and need not flush buffers, so the open C output
    // streams are written out first.
    std::fflush(nullptr);
    std::_Exit(0);
}

void QuillforgeApp::set_process_starter_for_tests(ProcessStarter starter)
{
    // Passing an empty function brings back the real process start.
    process_starter() = std::move(starter);
}

void QuillforgeApp::set_process_exit_for_tests(ProcessExit exit_fn)
{
    process_exit() = std::move(exit_fn);
}

void QuillforgeApp::quit_event_loop()
{
    if (quit_override()) {
        quit_override()();
        return;
    }
    // The quit is posted to the event loop and not called directly, because quit has no effect
    // before the loop runs. A request made during start-up thus still ends the program.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

void QuillforgeApp::set_quit_for_tests(std::function<void()> quit_fn)
{
    quit_override() = std::move(quit_fn);
}

// ---- First launch ---------------------------------------------------------------------------

void QuillforgeApp::check_first_launch()
{
    // The result says whether the step went through without failure, so it is also true when no
    // wizard was needed.
    const bool shown = run_action({.lead = "First launch wizard error: ", .text = FailureText::text}, [this] {
        if (!wizards::should_show_wizard()) return;
        // The wizard reports back through on_wizard_complete, with empty choices if the user
        // cancelled.
        wizards::show_first_launch_wizard(this, [this](const std::optional<qf::Json>& choices) {
            on_wizard_complete(choices);
        });
    });
    if (!shown) {
        // If the wizard fails, the window is made opaque, sized and shown with its start page, so
        // the program does not stay running unseen.
        setWindowOpacity(1.0);
        setMinimumSize(900, 580);
        resize(1200, 800);
        show_start_page();
        showMaximized();
    }
}

void QuillforgeApp::on_wizard_complete(const std::optional<qf::Json>& choices)
{
    log_debug("app", "[DEBUG] First launch wizard finished");
    // A cancelled wizard writes neither the marker nor any settings before the program ends.
    if (!choices) {
        log_debug("app", "[DEBUG] Wizard annulé, fermeture de l'application");
        quit_event_loop();
        return;
    }
    const std::string folder = wizards::get_wizard_config_path().parent_path().string();
    // The marker is written first and the settings after it; if the settings fail, the marker has
    // to be taken back below.
    if (!wizards::mark_wizard_complete(*choices)) {
        log_error("app", "[WIZARD] Impossible de sauvegarder wizard_complete.json — restart annulé");
        prompts().show_error(this, "Erreur de configuration",
                             QString::fromStdString("Impossible de sauvegarder la configuration.\n"
                                                    "Vérifiez les droits d'écriture dans :\n" +
                                                    folder));
        // The window is still withdrawn: nothing is left to show, so the
        // program ends and the next start runs the wizard again.
        quit_event_loop();
        return;
    }
    if (!wizards::apply_wizard_settings(this, *choices)) {
        // Without its settings (and the verifier) the setup is not done: the
        // marker goes again so the next start runs the wizard once more.
        std::error_code ec;
        // The error_code form does not throw, so the message and the quit below still follow if
        // the file cannot be removed.
        std::filesystem::remove(wizards::get_wizard_config_path(), ec);
        prompts().show_error(this, "Erreur de configuration",
                             QString::fromStdString("Impossible de sauvegarder la configuration.\n"
                                                    "Vérifiez les droits d'écriture dans :\n" +
                                                    folder));
        quit_event_loop();
        return;
    }
    // Cleared only after both the marker and the settings are in place.
    _is_first_launch = false;
    log_debug("app", "[WIZARD] Configuration terminée, redémarrage...");
    // Choices without a language count as "fr"; only "en" selects the English message.
    const std::string language =
        choices->is_object() && choices->contains("language") ? core::json_text_form((*choices)["language"]) : "fr";
    Toast::show(this,
                QString::fromUtf8(language == "en" ? "Setup complete! Restarting..."
                                                   : "Configuration terminee ! Redemarrage..."),
                "success", 2000);
    // The wait equals the message's 2000 ms, as the restart ends this process and would take the
    // message with it.
    QTimer::singleShot(2000, this, [this] { _restart_app(); });
}

// ---- Master-password verifier -----------------------------------------------------------------

bool QuillforgeApp::_verify_hash(const std::string& password, const std::string& stored)
{
    return core::verify_master_password(password, stored);
}

std::string QuillforgeApp::_hash(const std::string& password)
{
    return core::make_master_verifier(password);
}

void QuillforgeApp::vault_set_master(const std::string& password)
{
    // Only the verifier in memory is replaced; nothing is written to disk here and vault_locked
    // stays as it is.
    vault_master_hash = _hash(password);
}

void QuillforgeApp::adopt_wizard_master(const std::string& verifier, core::Secret password)
{
    // The verifier arrives ready-made and is stored as given, without hashing the password again.
    vault_master_hash = verifier;
    // The password is moved in, so this object becomes the owner of the copy it was passed.
    _wizard_master_password = std::move(password);
    // The flag is opened directly, without vault_unlock, so no password check takes place here and
    // no page is refreshed.
    vault_locked = false;
}

}  // namespace qf::app
