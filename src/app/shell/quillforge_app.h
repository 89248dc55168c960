// The program's main window: sidebar navigation, the page registry with
// lazily created pages, and the state the pages share (settings manager,
// activity history, master-password verifier, pending generator payload,
// secure clipboard, locks).
#pragma once

#include "app/generator_payload.h"
#include "app/page_host.h"
#include "common/json_text.h"

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace qf::core {
class SettingsManager;
}

namespace qf::app {

class BiometricAuth;
class Page;
class VaultPageServices;

// What get_performance_snapshot() reports.
struct PerformanceSnapshot {
    std::int64_t uptime_sec = 0;
    std::string current_page;
    std::int64_t loaded_pages = 0;
    std::vector<std::string> page_keys;  // sorted
    std::int64_t idle_age_sec = 0;
    // "search_cache", "entry_cache", "stats_cache", "ui_cache", in this order.
    std::vector<std::pair<std::string, std::int64_t>> caches;

    qf::Json to_json() const;
};

// The main window is the pages' host (PageHost): pages reach it only
// through that interface.
class QuillforgeApp : public QMainWindow, public PageHost {
    Q_OBJECT
public:
    QuillforgeApp();
    ~QuillforgeApp() override;

    QWidget* host_window() override { return this; }

    // ---- Navigation and page registry ------------------------------------
    // Shows the page of a key, creating it when needed; refresh() then
    // on_show() run on every show.
    void show_page(const std::string& key) override;
    // The page of a key, created (not shown) when needed; nullptr for a key
    // without a page class or when its construction fails.
    Page* ensure_page_loaded(const std::string& key) override;
    // The created pages by key (filled on demand, never emptied).
    const std::map<std::string, Page*>& pages() const override { return pages_; }
    // The page of a key when it already exists, else nullptr.
    Page* page(const std::string& key) const override;
    // refresh() of the dashboard, the vault page and the history page, when
    // they exist. Failures reach the caller.
    void refresh_all() override;
    void _set_active_nav(const std::string& key);
    PerformanceSnapshot get_performance_snapshot() const;

    std::string current_page_name = "dash";
    std::string user_mode = "advanced";

    // ---- Shared state ---------------------------------------------------
    // The running program's settings manager (reloaded by every runtime apply).
    core::SettingsManager& settings_manager() override;
    // Replaces it (the settings page hands over its own when the window had none).
    void set_settings_manager(std::shared_ptr<core::SettingsManager> manager);

    // The activity history, oldest first: HistoryEntry maps.
    std::vector<qf::Json>& history() override { return history_; }

    // ---- Secure clipboard and activity recorder -------------------------
    // Puts `text` on the clipboard, records a masked history entry and clears
    // the clipboard after the configured delay when it still holds `text`.
    // An empty text clears the clipboard at once.
    void secure_copy_to_clipboard(const std::string& text, const std::string& source = {}) override;
    // Appends a HistoryEntry (masked password), mirrors it into the vault
    // timeline while the vault page exists, saves history.json and refreshes
    // the history page.
    void add_history_entry(const std::string& origin, const std::string& password,
                           const std::string& details = {}, const std::string& tag = {}) override;
    // The same for several records; history.json written and the history
    // page refreshed once.
    void add_history_entries(const std::vector<HistoryRecord>& records) override;
    // The secure copy without its history record and notice.
    void copy_to_clipboard_unrecorded(const std::string& text) override;
    static std::string _mask_pwd_for_history(const std::string& origin, const std::string& password,
                                             const std::string& tag = {});
    static std::string mask_password(const std::string& password);

    // ---- Generator hand-over --------------------------------------------
    // "saved", "not_written", "locked", "queued" or "unavailable" (see
    // PageHost). While the vault page asks for the master password of a
    // hand-over, showing it takes no payload of its own.
    std::string deliver_generator_payload_to_vault(const GeneratorPayload& payload, bool open_vault = true,
                                                   bool silent = true) override;
    // The single pending slot; the vault page takes the payload out (reset).
    std::optional<GeneratorPayload> pending_vault_payload;
    bool handing_over_ = false;
    bool has_pending_vault_payload() const override { return pending_vault_payload.has_value(); }
    std::optional<GeneratorPayload> take_pending_vault_payload() override;

    // ---- Settings at run time, user mode, restart -----------------------
    void apply_settings_runtime(bool refresh_ui = false) override;
    void _apply_runtime_preferences(bool refresh_ui = false) { apply_settings_runtime(refresh_ui); }
    void _apply_privacy_runtime();
    std::string current_user_mode() const override { return user_mode; }
    void change_user_mode(const std::string& mode) override;
    void restart_application() override;
    void _restart_app() override;
    void check_first_launch();
    // The wizard's completion callback: the choices, or nothing when cancelled.
    void on_wizard_complete(const std::optional<qf::Json>& choices);

    // Diagnostic windows (built by the debug/performance panel units).
    QPointer<QWidget> debug_panel;
    QPointer<QWidget> performance_monitor_panel;
    QWidget* _open_debug_panel();
    void _close_debug_panel();
    QWidget* _open_performance_monitor_panel();
    void _close_performance_monitor_panel();

    // ---- Locks -----------------------------------------------------------
    void on_activity();
    void check_idle_lock();
    void lock_vault_idle();
    void vault_lock();
    void _event_lock(const std::string& reason = "event");
    void _on_window_unmap();
    void _on_window_focus_out();
    void _focus_loss_watchdog();
    void _check_focus_loss_foreground();
    static std::optional<std::int64_t> _get_foreground_process_id();

    // ---- Legacy in-memory entry list (nothing in the program calls these) --
    // `vault` starts empty and is never saved; `vault_entries` is the same list.
    std::vector<qf::Json> vault;
    std::vector<qf::Json>& vault_entries = vault;
    // Checks `password` against the verifier; the window's lock flag becomes
    // the opposite of the answer, the vault page and the dashboard redraw.
    bool vault_unlock(const std::string& password);
    // Appends {service, category, login, tag, password (Base64), updated}.
    void vault_add(const qf::Json& item);
    // The record's password decoded from Base64 as UTF-8; empty on failure.
    static std::string vault_get_password(const qf::Json& record);
    // Removes the first record equal to `record`.
    void vault_delete(const qf::Json& record);

    // Seconds since the epoch (the core clock).
    double last_activity = 0.0;
    double last_activity_ts = 0.0;
    std::int64_t idle_lock_sec = 300;
    std::int64_t clipboard_clear_sec = 30;
    std::int64_t _clipboard_clear_delay = 30;
    bool vault_locked = true;

    // ---- Master-password verifier ---------------------------------------
    // The verifier read from the settings (empty when there is none).
    std::string vault_master_hash;
    // True when `password` matches `stored` (current or older form). Never throws.
    static bool _verify_hash(const std::string& password, const std::string& stored);
    static std::string _hash(const std::string& password);
    void vault_set_master(const std::string& password);
    std::string master_verifier() const override { return vault_master_hash; }
    void adopt_wizard_master(const std::string& verifier, core::Secret password) override;

    // ---- Biometric unlock (the kept password of the run) ------------------
    bool biometric_ready() override;
    void set_biometric_session_password(const core::Secret& password) override;
    std::optional<core::Secret> biometric_session_password() const override;
    void forget_biometric_session_password() override;
    BiometricCheck biometric_authenticate(const QString& reason) override;

    // ---- Other fields ---------------------------------------------------
    bool _is_first_launch = false;
    // Wiped when dropped.
    std::optional<core::Secret> _biometric_session_password;
    std::vector<std::string> biometric_available_methods;
    // The biometric component, when it could be built.
    std::shared_ptr<BiometricAuth> biometric_auth;
    std::optional<core::Secret> _wizard_master_password;
    std::string _startup_page_target = "dash";
    // The keyboard shortcut registry, when available.
    QPointer<QObject> shortcuts;

    // Sidebar widgets.
    QLabel* lbl_app_name = nullptr;
    QLabel* lbl_footer = nullptr;
    std::map<std::string, QPushButton*> nav_buttons;
    std::optional<std::string> _nav_active_key;
    QFrame* container = nullptr;
    QPointer<QWidget> clipboard_popup;

    // The vault page's services when the vault page exists.
    VaultPageServices* vault_page_services() const;

    // Test seams: the program started by a restart and the process exit.
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
    static void set_process_starter_for_tests(ProcessStarter starter);
    using ProcessExit = std::function<void(int code)>;
    static void set_process_exit_for_tests(ProcessExit exit_fn);
    // Ends the event loop (the program ends normally).
    static void quit_event_loop();
    static void set_quit_for_tests(std::function<void()> quit_fn);
    // Pending clipboard clear in ms (nothing when none) and firing it now.
    std::optional<int> clipboard_clear_pending_ms() const;
    void _clipboard_clear_step();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The constructor's parts, in their order.
    void start_state();
    void load_stored_state();
    void build_layout();
    void start_running();
    void build_sidebar(QWidget* sidebar);
    void show_start_page();
    void _schedule_start_page_enforcement(const std::string& key);
    void _maximize_on_start();
    std::string effective_name() const;
    void _start_new_process();
    void end_process_now();
    void show_clipboard_notice(const std::string& label, std::int64_t delay);
    // One record into the list and the vault timeline (nothing written).
    void append_history_record(const std::string& origin, const std::string& password, const std::string& details,
                               const std::string& tag);
    // Clipboard steps of a copy: cancel the pending clear, write, keep the
    // digest. The configured delay (paranoid cap, off switch) and its timer.
    void put_on_clipboard(const std::string& text);
    std::int64_t clipboard_delay_for_copy();
    void schedule_clipboard_clear(std::int64_t delay);

    std::shared_ptr<core::SettingsManager> settings_manager_;
    std::vector<qf::Json> history_;
    std::map<std::string, Page*> pages_;
    bool _vault_backup_connected = false;
    double _started_at_ts = 0.0;
    std::optional<std::string> _clipboard_sig;
    QPointer<QTimer> _clipboard_after_id;
    QWidget* sidebar_ = nullptr;
};

}  // namespace qf::app
