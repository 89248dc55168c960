// Main window: idle, minimise and foreground locks.
#include "app/quillforge_app.h"

#include "app/app_log.h"
#include "app/foreground_window.h"
#include "app/page.h"
#include "app/page_services.h"
#include "core/clock.h"
#include "core/settings_core.h"

#include <QEvent>
#include <QTimer>

namespace qf::app {

// Sees events of the watched objects before they do and only notes the time: each event goes on to
// the base filter, so nothing is swallowed here. Key and mouse button presses count as activity;
// pointer movement and scrolling do not.
bool QuillforgeApp::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        on_activity();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void QuillforgeApp::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    try {
        // Both event types also fire for the opposite change (restored, activated), so the
        // window's present state decides whether this is a loss.
        if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
            _on_window_unmap();
        } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
            _on_window_focus_out();
        }
    } catch (...) {
        log::error("[ERROR app.operation] " + log::current_error());
    }
}

void QuillforgeApp::on_activity()
{
    last_activity = core::Clock::now_seconds();
}

// Polls once a second by re-arming itself, so one call starts the chain and a second call would
// start another beside it. With idle_lock_sec at 300 and the last activity at 1000, the lock comes
// at the first check from 1300 on; zero or a negative value turns it off.
void QuillforgeApp::check_idle_lock()
{
    try {
        const std::int64_t delay = std::max<std::int64_t>(0, idle_lock_sec);
        if (delay > 0 && core::Clock::now_seconds() - last_activity >= static_cast<double>(delay)) {
            lock_vault_idle();
            // Starts a new idle period; otherwise the lock would run again at each check until the
            // next key press or click.
            last_activity = core::Clock::now_seconds();
        }
    } catch (...) {
        log::error("[ERROR app.check_idle_lock] " + log::current_error());
    }
    // Outside the try block, so a failed check does not end the polling.
    QTimer::singleShot(1000, this, [this] { check_idle_lock(); });
}

void QuillforgeApp::lock_vault_idle()
{
    // Each step has its own try block, so a failure in one still lets the clipboard and the page
    // change take their turn.
    try {
        vault_lock();
    } catch (...) {
    }
    try {
        secure_copy_to_clipboard("", "idle-lock");
    } catch (...) {
    }
    try {
        show_page("dash");
    } catch (...) {
    }
}

void QuillforgeApp::vault_lock()
{
    vault_locked = true;
    if (auto* vault = vault_page_services()) {
        try {
            vault->lock_vault();
        } catch (...) {
            log::error("[ERROR app.vault_lock] Failed to lock vault page: " + log::current_error());
        }
    }
    if (Page* dash = page("dash")) {
        try {
            dash->refresh();
        } catch (...) {
            log::error("[ERROR app.vault_lock] Failed to refresh dashboard: " + log::current_error());
        }
    }
}

void QuillforgeApp::_event_lock(const std::string& reason)
{
    auto* vault = vault_page_services();
    // With no vault page or an already locked vault, the clipboard and the current page are left
    // alone.
    if (!vault || !vault->is_unlocked()) return;
    try {
        vault_lock();
    } catch (...) {
        log::error("[ERROR app.operation] " + log::current_error());
        return;
    }
    try {
        secure_copy_to_clipboard("", "event-lock:" + reason);
    } catch (...) {
        log::error("[ERROR app.operation] " + log::current_error());
    }
    try {
        show_page("dash");
    } catch (...) {
        log::error("[ERROR app.operation] " + log::current_error());
    }
}

void QuillforgeApp::_on_window_unmap()
{
    if (!core::setting_bool("lock_on_minimize", true)) return;
    // The state is read again after 200 ms, so a window restored in the meantime stays unlocked.
    QTimer::singleShot(200, this, [this] {
        try {
            if (windowState() & Qt::WindowMinimized) _event_lock("minimize");
        } catch (...) {
            log::error("[ERROR app._on_window_unmap] " + log::current_error());
        }
    });
}

void QuillforgeApp::_on_window_focus_out()
{
    if (!core::setting_bool("lock_on_focus_out", false)) return;
    QTimer::singleShot(250, this, [this] { _check_focus_loss_foreground(); });
}

void QuillforgeApp::_focus_loss_watchdog()
{
    // Repeats the check each second, so a focus lock does not hang on the activation event alone.
    _check_focus_loss_foreground();
    QTimer::singleShot(1000, this, [this] { _focus_loss_watchdog(); });
}

void QuillforgeApp::_check_focus_loss_foreground()
{
    try {
        if (!core::setting_bool("lock_on_focus_out", false)) return;
        auto* vault = vault_page_services();
        if (!vault || !vault->is_unlocked()) return;
        if (windowState() & Qt::WindowMinimized) return;
        const auto pid = _get_foreground_process_id();
        // An unknown foreground process is no proof that focus went elsewhere, so it does not
        // lock.
        if (!pid) return;
        // Compares processes, not windows: a dialog of this program in front does not lock the
        // vault.
        if (*pid != current_process_id()) {
            log::debug("[VAULT GUARD] lock triggered: focus-out-foreground");
            _event_lock("focus-out");
        }
    } catch (...) {
        log::error("[ERROR app._check_focus_loss_foreground] " + log::current_error());
    }
}

std::optional<std::int64_t> QuillforgeApp::_get_foreground_process_id()
{
    try {
        return foreground_process_id();
    } catch (...) {
        log::error("[ERROR app._get_foreground_process_id] " + log::current_error());
        return std::nullopt;
    }
}

}  // namespace qf::app
