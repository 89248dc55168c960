// What a page (or a wizard) may ask of the main window, and nothing more.
//
// Pages and wizards hold a PageHost* and never see the main window's class:
// the main window implements this interface, tests hand pages a recording
// fake (tests/support/fake_page_host.h). A page built without a host
// (nullptr) runs alone on a standalone host (standalone_page_host()).
//
// Every call runs on the user-interface thread. Failures of a service are
// handled inside it (logged) unless the comment says they reach the caller.
#pragma once

#include "app/generator_payload.h"
#include "common/json_text.h"
#include "core/secret.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qf::core {
class SettingsManager;
}

namespace qf::app {

class Page;

class PageHost {
public:
    virtual ~PageHost();

    // The main window as a widget: parent of dialogs, toasts and wizards.
    virtual QWidget* host_window() = 0;

    // ---- Pages ------------------------------------------------------------
    // Shows the page of a key (created when needed); "his" becomes "dash"
    // while `hide_activity` is on.
    virtual void show_page(const std::string& key) = 0;
    // The page of a key, created (not shown) when needed; nullptr for a key
    // without a page class or when its construction fails.
    virtual Page* ensure_page_loaded(const std::string& key) = 0;
    // The page of a key when it already exists (never creates it).
    virtual Page* page(const std::string& key) const = 0;
    // The created pages by key.
    virtual const std::map<std::string, Page*>& pages() const = 0;
    // refresh() of the dashboard, the vault page and the history page.
    virtual void refresh_all() = 0;

    // ---- Secure clipboard and activity history -----------------------------
    // Puts `text` on the clipboard with a masked history record and clears it
    // after the configured delay; an empty text clears the clipboard at once.
    virtual void secure_copy_to_clipboard(const std::string& text, const std::string& source = {}) = 0;
    // Appends a HistoryEntry (password masked) and mirrors it into the open
    // vault's timeline while the vault page exists.
    virtual void add_history_entry(const std::string& origin, const std::string& password,
                                   const std::string& details = {}, const std::string& tag = {}) = 0;
    // The activity history, oldest first (HistoryEntry maps).
    virtual std::vector<qf::Json>& history() = 0;
    // Several records in one go (each like add_history_entry): the history
    // file is written, and the history page redrawn, once at the end.
    struct HistoryRecord {
        std::string origin;
        std::string password;
        std::string details;
        std::string tag;
    };
    virtual void add_history_entries(const std::vector<HistoryRecord>& records) = 0;
    // Puts `text` on the clipboard and clears it after the configured delay
    // while it still holds `text`, like the secure copy, but writes no
    // history record and shows no notice (the batch page's copy of all).
    virtual void copy_to_clipboard_unrecorded(const std::string& text) = 0;

    // ---- Settings ------------------------------------------------------------
    // The running program's settings manager.
    virtual core::SettingsManager& settings_manager() = 0;
    // Reloads the settings file and applies it to the running program (the
    // pages are refreshed when `refresh_ui` is true).
    virtual void apply_settings_runtime(bool refresh_ui = false) = 0;
    // "simple" or "advanced".
    virtual std::string current_user_mode() const = 0;
    // Stores the mode and offers a restart.
    virtual void change_user_mode(const std::string& mode) = 0;

    // ---- Generator hand-over ---------------------------------------------------
    // "saved" (the entry is in the vault file), "not_written" (added to the
    // open vault, but the file could not be written), "locked" (the vault
    // stayed locked: dropped), "queued" (waiting in the slot) or
    // "unavailable".
    virtual std::string deliver_generator_payload_to_vault(const GeneratorPayload& payload,
                                                           bool open_vault_when_needed = true,
                                                           bool silent_immediate_feedback = true) = 0;
    virtual bool has_pending_vault_payload() const = 0;
    // Takes the pending payload out of the single slot (the slot is emptied).
    virtual std::optional<GeneratorPayload> take_pending_vault_payload() = 0;

    // ---- Master-password verifier ----------------------------------------------
    // The verifier written by the first-launch wizard (empty when none).
    virtual std::string master_verifier() const = 0;
    // The wizard's final apply: the new verifier, and the chosen password
    // kept for this run (wiped when the window goes).
    virtual void adopt_wizard_master(const std::string& verifier, core::Secret password) = 0;

    // ---- Biometric unlock -------------------------------------------------------
    // True when `biometric_unlock` is on and the system offers a method.
    virtual bool biometric_ready() = 0;
    // Keeps a copy of the master password of the run for a later biometric
    // unlock; keeps nothing (and forgets an older copy) unless
    // biometric_ready().
    virtual void set_biometric_session_password(const core::Secret& password) = 0;
    // A copy of the kept password, when there is one.
    virtual std::optional<core::Secret> biometric_session_password() const = 0;
    // Forgets the kept password (wiped).
    virtual void forget_biometric_session_password() = 0;
    struct BiometricCheck {
        bool success = false;
        QString message;
    };
    // Runs the system's user check with `reason` in its prompt. Never throws.
    virtual BiometricCheck biometric_authenticate(const QString& reason) = 0;

    // ---- Restarts -------------------------------------------------------------------
    // Asks whether to save an open vault, then starts the program again.
    virtual void restart_application() = 0;
    // Starts the program again at once.
    virtual void _restart_app() = 0;
};

// The host of a page that runs alone, without the main window: it shows no
// other page and has none, keeps no history and no generator hand-over,
// knows no verifier and no biometric method, restarts nothing; a copy goes
// to the system clipboard as it stands (an empty text clears it), and the
// settings are the settings file's, read by a manager of its own.
std::unique_ptr<PageHost> standalone_page_host();

}  // namespace qf::app
