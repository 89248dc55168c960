// What the main window needs of a few pages beyond the Page base. A page
// that offers one of these services derives from the matching interface as
// well as from Page; the main window finds it with dynamic_cast, so a page
// that lacks the interface simply does not take part.
#pragma once

#include "common/json_text.h"

#include <cstdint>
#include <string>

namespace qf::app {

class Page;

// What taking a pending generator payload came to (the vault page's
// consume_pending_from_generator()).
enum class GeneratorIntake {
    nothing_pending,  // no payload was waiting (it waits on, if one came meanwhile)
    stayed_locked,    // the vault was not opened: the payload is dropped
    invalid,          // no service or no password: dropped
    saved,            // added and written to the vault file
    not_written,      // added to the open vault, but the vault file could not be written
};

// The vault page (key "vlt").
class VaultPageServices {
public:
    virtual ~VaultPageServices() = default;

    // True while the vault is open.
    virtual bool is_unlocked() const = 0;
    // The open vault document (`vault_data`), to read; the empty document
    // while locked.
    virtual const qf::Json* vault_document() const { return nullptr; }
    // The recorder's history record mirrored into the open vault's timeline
    // (`timestamp` as stored); the vault's next save writes it.
    virtual void mirror_history_record(const std::string& origin, const std::string& details,
                                       const std::string& timestamp)
    {
        (void)origin;
        (void)details;
        (void)timestamp;
    }
    // Locks: forget the password and the document, record "lock", show the
    // notice unless silent.
    virtual void lock_vault(bool silent = false) { (void)silent; }
    // Redraws the entry table and marks activity.
    virtual void refresh_table() {}
    // Takes the main window's pending generator payload (if any) and adds
    // it, asking for the master password when the vault is locked. Without
    // feedback the page shows no toast of its own (the unlock's and the
    // entry's): the generator's hand-over toast tells what happened.
    virtual GeneratorIntake consume_pending_from_generator(bool show_feedback = true)
    {
        (void)show_feedback;
        return GeneratorIntake::nothing_pending;
    }
    // The page's own auto-lock delay in minutes (0 turns it off); the value
    // is read tolerantly (5 when it is not a whole number).
    virtual void set_auto_lock_delay(const qf::Json& minutes) { (void)minutes; }
    // Saves the open vault (nothing while locked); failures reach the caller.
    virtual void save_vault(const std::string& reason = "auto_save") { (void)reason; }
    // Redraws the lock buttons, the table and the status light from the
    // page's own lock state.
    virtual void update_lock_ui() {}

    // ---- The vault page's user actions, for the other pages and the shortcuts --------
    // Opens the vault (asking for the master password) unless it is open;
    // true when it is open afterwards. `announce`: the unlock's own toast.
    virtual bool ensure_unlocked(bool announce = true)
    {
        (void)announce;
        return is_unlocked();
    }
    // The entry dialog, then the new entry added and saved.
    virtual void add_entry() {}
    // Clears the clipboard, takes the vault off the screen, marks and locks it.
    virtual void panic_mode() {}
    // A "manual" backup of the open vault.
    virtual void create_backup() {}
    virtual void change_master_password() {}
    virtual void restore_vault_backup_gui() {}
    virtual void export_vault_gui() {}
    // Puts the keyboard focus in the entry search field.
    virtual void focus_search() {}
};

// The backups page (key "bkp").
class BackupPageServices {
public:
    virtual ~BackupPageServices() = default;
    // Receives the vault page once, when both pages exist.
    virtual void set_vault_page(Page* vault_page) = 0;
};

// The dashboard (key "dash").
class DashboardPageServices {
public:
    virtual ~DashboardPageServices() = default;
    virtual void apply_privacy_mode(bool hide_activity) = 0;
};

// The history page (key "his").
class HistoryPageServices {
public:
    virtual ~HistoryPageServices() = default;
    // Empties the search text and its field (the list is not filtered again).
    virtual void clear_search() = 0;
};

}  // namespace qf::app
