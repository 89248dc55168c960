// The dashboard's dock, its More menu and the top bar's PANIC: each drives
// the vault page and leaves the dashboard shown (Restore and Export show the
// vault page first). Every action catches and logs its own failures.
#include "app/text.h"
#include "pages/page_dashboard.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "common/errors.h"
#include "pages/vault_access.h"
#include "vault/vault_session.h"
#include "widgets/widget_kit.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace qf::pages {


namespace pal = app::palette::dashboard;

namespace {

constexpr std::string_view kUnit = "pages.page_dashboard";

// Gives toasts the host window as parent, and falls back to the calling page when there is no host
// or it has no window yet.
QWidget* toast_parent(app::PageHost* host, QWidget* fallback)
{
    return host && host->host_window() ? host->host_window() : fallback;
}

}  // namespace

// Works in two stages: an already open session only needs a redraw, otherwise the unlock itself
// runs from a timer, after this call has returned to the event loop. A refresh follows only when
// ensure_unlocked reports success.
void PageDashboard::_unlock()
{
    app::run_action({.tag = "dashboard._unlock", .unit = kUnit, .text = app::FailureText::text}, [&] {
        if (!_vault_page()) return;
        // session_ is a QPointer, so it reads as null once the session object is destroyed. The
        // flag alone is not enough here: without a master password in the session the unlock path
        // below still runs.
        if (session_ && session_->unlocked && session_->master_password) {
            refresh();
            return;
        }
        // Passing this as context drops the pending call if the page is destroyed first. The
        // lambda captures only this, because locals of the outer call are gone when it fires.
        QTimer::singleShot(DOCK_DELAY_MS, this, [this] {
            // The outer run_action has returned by the time the timer fires, so the delayed part
            // needs its own to have its failures caught.
            app::run_action({.tag = "dashboard._unlock", .unit = kUnit, .text = app::FailureText::text}, [&] {
                // Looked up afresh, not carried over from the check above, since 50 ms of events
                // have passed in between.
                app::VaultPageServices* vault_page = vault_actions(*host_);
                if (!vault_page) return;
                if (vault_page->ensure_unlocked()) QTimer::singleShot(AFTER_UNLOCK_MS, this, [this] { refresh(); });
            });
        });
    });
}

// Follows the same two stages as _unlock, but goes through ensure_unlocked even when the session
// is open, so one path serves both states.
void PageDashboard::_add_entry()
{
    app::run_action({.tag = "dashboard._add_entry", .unit = kUnit, .text = app::FailureText::text}, [&] {
        if (!_vault_page()) return;
        QTimer::singleShot(DOCK_DELAY_MS, this, [this] {
            app::run_action({.tag = "dashboard._add_entry", .unit = kUnit, .text = app::FailureText::text}, [&] {
                app::VaultPageServices* vault_page = vault_actions(*host_);
                // A declined or failed unlock ends the action here: no entry is added and no
                // refresh is scheduled.
                if (!vault_page || !vault_page->ensure_unlocked()) return;
                vault_page->add_entry();
                QTimer::singleShot(AFTER_ADD_MS, this, [this] { refresh(); });
            });
        });
    });
}

// Unlike _unlock and _add_entry, this locks directly within the click; only the redraw is delayed.
void PageDashboard::_lock()
{
    app::run_action({.tag = "dashboard._lock", .unit = kUnit, .text = app::FailureText::text}, [&] {
        app::VaultPageServices* vault_page = _vault_page();
        if (!vault_page) return;
        vault_page->lock_vault();
        app::Toast::show(toast_parent(host_, this), app::trq("dashboard.toast.locked", "Vault locked"), "success");
        // The refresh cache cannot swallow this redraw: if the last refresh was 2 s ago with the
        // vault open, its age is still valid, but the unlocked flag in the key now differs.
        QTimer::singleShot(AFTER_LOCK_MS, this, [this] { refresh(); });
    });
}

void PageDashboard::_panic()
{
    app::run_action({.tag = "dashboard._panic", .unit = kUnit, .text = app::FailureText::text}, [&] {
        const QString question = QStringLiteral(
            "Activer le mode PANIC ?\n\n"
            "• Verrouillage immédiat\n"
            "• Effacement clipboard\n"
            "• Score plafonné à 60");
        // Any answer but yes returns before anything has been changed.
        if (!app::prompts().ask_yes_no(this, "PANIC MODE", question, QMessageBox::Warning)) return;
        if (app::VaultPageServices* vault_page = _vault_page()) vault_page->panic_mode();
        app::Toast::show(toast_parent(host_, this),
                          QStringLiteral("🚨 ") + app::trq("dashboard.panic_toast", "PANIC MODE ACTIVATED"), "error");
        QTimer::singleShot(AFTER_LOCK_MS, this, [this] { refresh(); });
    });
}

void PageDashboard::_show_more_menu()
{
    app::run_action({.tag = "dashboard.operation", .unit = kUnit, .text = app::FailureText::text}, [&] {
        // Built on first use and then kept as a child of the page. Without this test each click
        // would create another menu, and the texts stay as they were when it was built.
        if (!more_menu) {
            more_menu = new QMenu(this);
            more_menu->setObjectName("dashboard_more_menu");
            more_menu->setTearOffEnabled(false);
            more_menu->setStyleSheet(app::css("QMenu { background-color: %1; color: %2; border: 1px solid %3; }"
                                              "QMenu::item { padding: 6px 18px; }"
                                              "QMenu::item:selected { background-color: %4; color: @BLACK; }"
                                              "QMenu::item:disabled { color: %5; }")
                                         .arg(pal::CARD, pal::TEXT, pal::BORDER, pal::NEON, pal::MUTED));
            QAction* restore = more_menu->addAction(app::trq("dashboard.menu.restore", "🔄 Restaurer"));
            restore->setObjectName("menu_restore");
            connect(restore, &QAction::triggered, this, [this] { _restore(); });
            QAction* exporter = more_menu->addAction(app::trq("dashboard.menu.export", "📤 Exporter"));
            exporter->setObjectName("menu_export");
            connect(exporter, &QAction::triggered, this, [this] { _export(); });
            more_menu->addSeparator();
            QAction* settings = more_menu->addAction(app::trq("dashboard.menu.settings", "⚙️ Paramètres"));
            settings->setObjectName("menu_settings");
            connect(settings, &QAction::triggered, this, [this] { _settings(); });
        }
        // popup takes global coordinates, hence the mapping of the button's lower left corner. It
        // returns at once, so a chosen entry runs later through its triggered connection.
        more_menu->popup(btn_more->mapToGlobal(btn_more->rect().bottomLeft()));
    });
}

void PageDashboard::_restore()
{
    // The vault page is fetched before the switch, so when there is none the dashboard stays on
    // screen.
    app::run_action({.tag = "dashboard._restore", .unit = kUnit, .text = app::FailureText::text}, [&] {
        app::VaultPageServices* vault_page = _vault_page();
        if (!vault_page) return;
        host_->show_page("vlt");
        vault_page->restore_vault_backup_gui();
    });
}

// Keeps the order of _restore: fetch, switch page, then start the export, so its dialogs open over
// the vault page.
void PageDashboard::_export()
{
    app::run_action({.tag = "dashboard._export", .unit = kUnit, .text = app::FailureText::text}, [&] {
        app::VaultPageServices* vault_page = _vault_page();
        if (!vault_page) return;
        host_->show_page("vlt");
        vault_page->export_vault_gui();
    });
}

// Needs no vault page, so it works whether the vault is open, locked or absent.
void PageDashboard::_settings()
{
    app::run_action({.tag = "dashboard._settings", .unit = kUnit, .text = app::FailureText::text}, [&] {
        host_->show_page("prm");
    });
}

}  // namespace qf::pages
