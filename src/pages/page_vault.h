// The vault page (key "vlt"): draws the open vault (vault/vault_session.h)
// and runs the user's vault actions on it. One class whose members are
// spread over several files:
//   page_vault.cpp            frame, profile switch, read-only switch, light
//   page_vault_lifecycle.cpp  unlock, creation, lock, save, auto-lock, log
//   page_vault_table.cpp      entry table, filters, search, detail pane
//   page_vault_expiry.cpp     expiry alerts after unlock
//   page_vault_entries.cpp    add, edit, delete, generator intake
//   page_vault_clipboard.cpp  copy and reveal
//   page_vault_rotation.cpp   rotation reminder of the selected entry
//   page_vault_cards.cpp      cards view and its details window
//   page_vault_security.cpp   security audit, PDF report and panic
//   page_vault_import.cpp     import wizard hand-off, merge of another vault,
//                             autofill suggestion display
//   page_vault_backup.cpp     manual backup, restore from a backup file
//   page_vault_export.cpp     sealed copy and CSV export
//   page_vault_master.cpp     master-password change, re-sealing of backups
// A further vault operation is a member declared here in a block of its own,
// defined in its own page_vault_<topic>.cpp and connected to its button in
// build_toolbars() or build_main_area(); a button whose operation is not in
// the build is created disabled and left unconnected.
#pragma once

#include "app/actions.h"
#include "app/page.h"
#include "app/page_services.h"
#include "common/json_text.h"
#include "pages/vault_access.h"
#include "vault/change_password_dialog.h"
#include "vault/vault_session.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace qf::app {
class FlowLayout;
}

namespace qf::components {
struct ImportedEntry;
}

namespace qf::vault {
struct OpenFailure;
struct ReencryptPlan;
class TOTPWidget;
class VaultEntryDialog;
}  // namespace qf::vault

namespace qf::pages {

class VaultTableModel;

class PageVault : public app::Page, public app::VaultPageServices, public VaultAccess {
    Q_OBJECT

    // The open vault this page draws (declared first: the names below refer to it).
    vault::VaultSession session_;

public:
    PageVault(QWidget* content_area, app::PageHost* host);
    ~PageVault() override;

    // The open vault: other pages and dialogs work on it and subscribe to
    // its signals.
    vault::VaultSession& session() override { return session_; }

    // ---- State other units read (the session's, under the page's names) ----------
    bool& unlocked = session_.unlocked;
    std::optional<core::Secret>& master_password = session_.master_password;
    Json& vault_data = session_.vault_data;
    std::optional<int>& selected_entry = session_.selected_entry;
    bool& read_only = session_.read_only;
    QString& profile = session_.profile;
    // Every lock, unlock, creation and profile switch starts a new
    // generation: work started on one document never lands in another.
    quint64& vault_generation = session_.vault_generation;
    QString view_mode = "table";
    double last_activity = 0.0;  // seconds since the epoch (core clock)
    int auto_lock_delay = 300;   // seconds, 0 = off
    bool show_password = false;
    // Row key (record id, or position) to position in `entries`.
    QHash<QString, int> _iid_map;

    bool is_unlocked() const override { return unlocked; }
    const Json* vault_document() const override { return &session_.vault_data; }
    void mirror_history_record(const std::string& origin, const std::string& details,
                               const std::string& timestamp) override
    {
        session_.mirror_history_record(origin, details, timestamp);
    }

    // ---- Frame -----------------------------------------------------------------
    void on_profile_change(const QString& value);
    void on_toggle_read_only(bool on);
    void update_led();
    void toggle_view_mode();
    // Builds the cards view over the open document's entries (cards mode).
    void build_cards_view();

    // ---- Life cycle --------------------------------------------------------------
    // `announce`: the unlock's own toast (off inside a generator hand-over,
    // whose toast tells the outcome).
    bool ensure_unlocked(bool announce = true) override;
    void lock_vault(bool silent = false) override;
    // Seals and writes the open document; nothing while locked. Failures
    // reach the caller.
    void save_vault(const std::string& backup_reason = "auto_save") override;
    void refresh() override;
    void set_auto_lock_delay(const Json& minutes) override;
    void _touch_activity();
    void focus_search() override;
    // Keeps the password for a later biometric unlock of this run, only when
    // biometric unlock is on and the system offers a method.
    void remember_for_biometric(const core::Secret& password);
    void _log_vault_action(const QString& action, const QString& item = {}, const QString& details = {});
    void _log_event(const QString& action, const QString& details);
    void update_lock_ui() override;
    // Records a press of `button_name` in the debug collector while it is on.
    static void trace_press(const char* button_name);
    // One run of the auto-lock check.
    void _auto_lock_check();

    // ---- Table and detail pane -------------------------------------------------------
    void refresh_table() override;
    void _update_category_filter();
    void _toggle_favorites_filter();
    void _toggle_selected_favorite();
    void on_select_entry();
    // Fills the detail pane with `entry`, or empties it; emptied, nothing
    // stays selected in the table either, so the pane and the table never
    // disagree.
    void update_detail(const Json* entry);
    // The session's document was replaced or its entries changed: the
    // table is drawn again, its selected row being the record the session
    // found again by id, and the detail pane shows that record (or nothing).
    void follow_document();
    void _refresh_detail_totp(const Json* entry);
    void _show_context_menu(const QPoint& pos);
    void _check_selected_hibp();
    void scan_vault_hibp();
    // The cards view while cards mode shows one (else none).
    QWidget* current_cards_view() const { return cards_view; }
    // Selects the row of a record position (tests, card callbacks).
    void select_entry_at(int position);
    int visible_row_count() const;

    // ---- Expiry alerts ---------------------------------------------------------------
    struct ExpiryItem {
        int position = 0;
        qint64 days_left = 0;
        QString service;
    };
    void _check_expiry_on_unlock();
    void _show_expiry_dialog(const std::vector<ExpiryItem>& items);
    // Items of the open document that expired or expire within 30 days,
    // sorted by days left.
    std::vector<ExpiryItem> collect_expiry_items() const;

    // ---- Entries ---------------------------------------------------------------------
    bool _ensure_entry_timestamps();
    std::pair<bool, const Json*> check_duplicate_entry(const QString& service, const QString& username = {},
                                                       const QString& password = {}) const;
    void add_entry() override;
    void edit_entry();
    void delete_entry();
    app::GeneratorIntake consume_pending_from_generator(bool show_feedback = true) override;
    void show_entry_details(const Json& entry);
    // The read-only details window of cards mode.
    void _show_entry_popup(const Json& entry);
    void edit_entry_from_dict(const Json& entry);
    void delete_entry_from_dict(const Json& entry);

    // ---- Copy and reveal ---------------------------------------------------------------
    void copy_password();
    void copy_password_from_entry(const Json& entry);
    void reveal_password_5s();
    void toggle_show_password();
    void _hide_password();
    // The rotation dialog of the selected entry.
    void configure_rotation();

    // ---- Security audit, PDF report and panic (page_vault_security.cpp) ----------------
    // "Security Audit": the selected entry's audit or the whole vault's,
    // after a question when a row is selected.
    void _audit_smart();
    // The modal popup with the strength of the selected entry's password.
    void audit_selected_password();
    // The whole-vault report window (text and PDF exports).
    void show_security_audit();
    // Toolbar "PDF Report": unlocks first, then the PDF options dialog.
    void _export_pdf_report();
    // Clears the clipboard and takes every record off the screen at once;
    // then, while unlocked, marks the document (`metadata.panic_triggered`)
    // and saves it with the key still held, and locks. While locked it
    // writes nothing. Always ends locked. Also called by the dashboard.
    void panic_mode() override;
    // Empties the table, the detail pane (a shown password included) and
    // the cards view, and paints the page at once; the vault stays open.
    void hide_vault_from_screen();

    // ---- Imports and merge (page_vault_import.cpp) ------------------------------------
    // The import wizard over the page (refused while locked or read-only);
    // its records reach on_import_complete() with the generation of the
    // vault it was opened over.
    void open_import_wizard();
    // Adds the wizard's records to the open vault, duplicates skipped, saves
    // once and reports. Nothing is added when the page turned read-only or
    // the vault opened as `generation` is no longer the open one (the user is
    // told). A failed save leaves the records in memory, says so in an error
    // box and is rethrown, so the wizard stays open.
    void on_import_complete(const std::vector<components::ImportedEntry>& records, quint64 generation);
    // Merges another vault file (sealed with the same master password, or a
    // plain JSON vault document) into the open one, saves, records the
    // action and opens the report window. Refused in read-only mode; nothing
    // changes when the vault was locked while the file was being chosen.
    void import_fuse_vault_gui();
    // Shows what service recognition proposes for a typed service: the
    // category (exact matches; a line field only when empty), lines added to
    // the notes box and an info toast. `category_field` is a QComboBox or a
    // QLineEdit, `notes_box` a QPlainTextEdit or a QTextEdit; either may be
    // null. Failures are logged, never thrown. No form calls it yet.
    void show_autofill_suggestion(const QString& service, QWidget* category_field, QWidget* notes_box);
    // ---- Vault file operations: backup, restore, exports, master password --------------
    // Each one works on the whole vault file of the active profile. After
    // every modal question it checks that the vault is still in the state
    // it started in (same document, or still locked); otherwise it stops,
    // changes nothing and says why.
    // Seals the open document to the vault file with a "manual" backup.
    void create_backup() override;
    // Replaces the vault file by a chosen sealed file opened with the
    // password typed for it (safety copy first; everything put back when a
    // step up to the page taking the document fails).
    void restore_vault_backup_gui() override;
    // Copies the sealed vault file to a chosen place.
    void export_vault_gui() override;
    // Writes the entries to a chosen CSV file, passwords masked or clear.
    void export_csv_gui();
    // Re-seals the vault under a new master password, then offers to
    // re-seal the older backups.
    void change_master_password() override;
    std::optional<vault::MasterPasswordPair> _show_change_password_dialog();
    // Offers the backups of `plan` (vault/master_change.h); the report of a
    // run names `safety_copy`, which stays under the old password.
    void _propose_reencrypt_backups(const core::Secret& old_password, const core::Secret& new_password,
                                    const vault::ReencryptPlan& plan,
                                    const std::optional<std::filesystem::path>& safety_copy);
    // Re-seals the backups on a worker while the progress window shows
    // "n / N" and offers Cancel; returns when the run has ended and has been
    // reported.
    void _reencrypt_backups(const vault::ReencryptPlan& plan, const core::Secret& old_password,
                            const core::Secret& new_password,
                            const std::optional<std::filesystem::path>& safety_copy);
    // The state an operation started in.
    struct OperationStart {
        quint64 generation = 0;
        bool unlocked = false;
        QString profile;
    };
    OperationStart operation_start() const;
    // True while the page is still in `start`; otherwise shows a warning
    // titled `title` saying the operation stopped and why.
    bool still_in(const OperationStart& start, const QString& title);
    // Records `action` and reports a failure of the save the record makes
    // (the action log itself only logs it): the error box says `done` was
    // done but the vault file could not be written again.
    void record_after_file_change(const QString& action, const QString& details, const QString& done);

    // Widths of the six table columns; the visible width is shared in
    // these proportions.
    static constexpr int COLUMN_WIDTHS[6] = {140, 110, 140, 120, 90, 130};
    void fit_table_columns();

    bool favorites_only = false;
    QStringList last_category_values;
    // The session's revision the category list was last read at.
    std::optional<quint64> category_values_revision;
    // The open vault whose table had its columns fitted to its texts.
    std::optional<quint64> columns_fitted_generation;
    // A redraw of the table waits for the search index of a long list.
    bool search_waits_for_index = false;
    // What the detail pane shows: the record at `position` of the document
    // of `generation` as it was at `revision`. A redraw refills the pane
    // when the selected record is no longer exactly that.
    struct DetailShown {
        quint64 generation = 0;
        quint64 revision = 0;
        int position = -1;
    };
    std::optional<DetailShown> detail_shown;
    VaultTableModel* table_model = nullptr;
    std::unique_ptr<vault::TOTPWidget> detail_totp;
    QPointer<vault::VaultEntryDialog> open_entry_dialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- Widgets (found by object name from outside; see name_parts()) -----------------
    QLabel* title_label = nullptr;
    std::map<QString, QPushButton*> profile_selector;
    QPushButton* btn_panic = nullptr;
    QPushButton* btn_unlock = nullptr;
    QPushButton* btn_lock = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_import_wizard = nullptr;
    QPushButton* btn_export_csv = nullptr;
    QPushButton* btn_hibp_scan = nullptr;
    QPushButton* btn_pdf_report = nullptr;
    QPushButton* btn_restore = nullptr;
    QPushButton* btn_import = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_change_mpw = nullptr;
    QLabel* led_label = nullptr;
    QLabel* led_text = nullptr;
    QCheckBox* read_only_switch = nullptr;
    QLineEdit* entry_search = nullptr;
    QComboBox* category_filter = nullptr;
    QPushButton* btn_favorites = nullptr;
    QPushButton* btn_toggle_view = nullptr;
    QFrame* table_frame = nullptr;
    QTableView* tree = nullptr;
    QFrame* detail_card = nullptr;
    QLabel* lbl_detail_title = nullptr;
    QLabel* lbl_detail_meta = nullptr;
    QLabel* lbl_password = nullptr;
    QPushButton* btn_toggle = nullptr;
    QPushButton* btn_copy_pwd = nullptr;
    QPushButton* btn_edit = nullptr;
    QPushButton* btn_delete = nullptr;
    QPushButton* btn_autorotate = nullptr;
    QPushButton* btn_audit = nullptr;
    QPushButton* btn_favorite = nullptr;
    QPushButton* btn_hibp = nullptr;
    QWidget* totp_area = nullptr;
    QPlainTextEdit* txt_note = nullptr;
    QLabel* lbl_crypto_info = nullptr;
    QWidget* cards_view = nullptr;

    // The toolbar rows and the detail button bar (each wraps when narrow).
    std::vector<app::FlowLayout*> toolbar_rows;
    app::FlowLayout* detail_bar = nullptr;
    QTimer* search_timer = nullptr;
    QTimer* auto_lock_timer = nullptr;
    QPointer<QTimer> hide_timer;
    // Gives the parts above their object names.
    void name_parts();

    void build_header(QVBoxLayout* root);
    void build_toolbars(QVBoxLayout* root);
    void build_search_row(QVBoxLayout* root);
    void build_main_area(QVBoxLayout* root);
    // The main area's parts: the entry table, the detail card and its buttons.
    void build_table(QWidget* area);
    void build_detail_card(QWidget* area);
    void build_detail_buttons(QVBoxLayout* dc);
    void drop_vault_state();
    // The session locked: the table, the detail pane, the cards view and
    // the details windows let go of the vault; the buttons and the light
    // show the lock.
    void follow_lock();
    // Set by hide_vault_from_screen() until the next open or lock.
    bool vault_hidden = false;
    void leave_cards_view();
    bool create_vault();
    // Saves the open document; a failure is logged ("[ERROR vault.save]")
    // and shown in an error box saying that `what` stays in memory only.
    // False after a failure, kept in `failure` when given (for a caller that
    // passes it on).
    bool save_or_report(const QString& what, std::exception_ptr* failure = nullptr);
    // The box of a vault file that did not open (legacy format, or the
    // friendly text of the error and the hint to check the password).
    void show_unlock_failure(const vault::OpenFailure& failure);
    // An open vault drawn: unlock disabled, lock enabled, the table and the
    // status light.
    void show_unlocked();
    // A user action of the page, for app::run_action: a failure is logged as
    // "[ERROR <tag>] <kind>: <text>" under the page's unit and shown in the
    // page's error box, "L'opération a échoué : " and the failure's text.
    static app::Action user_action(std::string_view tag);
    QGridLayout* main_grid = nullptr;
};

}  // namespace qf::pages
