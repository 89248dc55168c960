// Main window: idle, minimise and foreground locks.
#include "app/shell/quillforge_app.h"

#include "app/actions.h"
#include "app/foreground_window.h"
#include "app/log.h"
#include "app/page.h"
#include "app/page_services.h"
#include "core/clock.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"

#include <QByteArray>
#include <QEvent>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace qf::app {

// Locks the vault after inactivity, on minimising and when another process takes the foreground,
// and keeps a simple entry list in memory. Key and mouse presses passing this filter renew
// last_activity, which check_idle_lock compares with idle_lock_sec every second. Window events
// lead through short delayed checks to _event_lock, which locks, clears the clipboard and shows
// the dashboard. check_idle_lock and _focus_loss_watchdog re-arm themselves, so starting either
// one twice would leave two chains running.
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
    run_action(this, {.tag = "app.operation", .text = FailureText::text}, [&] {
        // The same event also arrives when the window is restored, hence the look at the current
        // state.
        if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
            _on_window_unmap();
        } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
            _on_window_focus_out();
        }
    });
}

void QuillforgeApp::on_activity()
{
    last_activity = core::Clock::now_seconds();
}

void QuillforgeApp::check_idle_lock()
{
    run_action(this, {.tag = "app.check_idle_lock", .text = FailureText::text}, [&] {
        const std::int64_t delay = std::max<std::int64_t>(0, idle_lock_sec);
        // A delay of 0 or less turns the idle lock off. With 300 and the last activity at second
        // 1000, the lock comes at the first check from second 1300 on.
        if (delay > 0 && core::Clock::now_seconds() - last_activity >= static_cast<double>(delay)) {
            lock_vault_idle();
            // Without this reset the lock would run again at every check; now another full delay
            // has to pass.
            last_activity = core::Clock::now_seconds();
        }
    });
    QTimer::singleShot(1000, this, [this] { check_idle_lock(); });
}

void QuillforgeApp::lock_vault_idle()
{
    // Each step has its own guard, so trouble while locking does not keep the clipboard from being
    // cleared.
    best_effort("app.lock_vault_idle.lock", [&] {
        vault_lock();
    });
    best_effort("app.lock_vault_idle.clear_clipboard", [&] {
        secure_copy_to_clipboard("", "idle-lock");
    });
    best_effort("app.lock_vault_idle.show_dash", [&] {
        show_page("dash");
    });
}

void QuillforgeApp::vault_lock()
{
    // The flag is set before the page is asked to lock, so it holds even if there is no vault
    // page.
    vault_locked = true;
    if (auto* vault = vault_page_services()) {
        run_action(this, {.tag = "app.vault_lock", .lead = "Failed to lock vault page: ", .text = FailureText::text},
                   [&] { vault->lock_vault(); });
    }
    if (Page* dash = page("dash")) {
        run_action(this, {.tag = "app.vault_lock", .lead = "Failed to refresh dashboard: ", .text = FailureText::text},
                   [&] { dash->refresh(); });
    }
}

void QuillforgeApp::_event_lock(const std::string& reason)
{
    auto* vault = vault_page_services();
    // An already locked vault ends the call here, so a repeated event neither clears the clipboard
    // again nor changes the page.
    if (!vault || !vault->is_unlocked()) return;
    const Action operation{.tag = "app.operation", .text = FailureText::text};
    if (!run_action(this, operation, [&] { vault_lock(); })) return;
    run_action(this, operation, [&] { secure_copy_to_clipboard("", "event-lock:" + reason); });
    run_action(this, operation, [&] { show_page("dash"); });
}

void QuillforgeApp::_on_window_unmap()
{
    if (!core::setting_bool(core::setting::LOCK_ON_MINIMIZE)) return;
    // The state is read again after 200 ms, so a window restored in the meantime does not lock the
    // vault.
    QTimer::singleShot(200, this, [this] {
        run_action(this, {.tag = "app._on_window_unmap", .text = FailureText::text}, [&] {
            if (windowState() & Qt::WindowMinimized) _event_lock("minimize");
        });
    });
}

void QuillforgeApp::_on_window_focus_out()
{
    if (!core::setting_bool(core::setting::LOCK_ON_FOCUS_OUT)) return;
    // The short wait lets the new foreground window settle before its process is looked up.
    QTimer::singleShot(250, this, [this] { _check_focus_loss_foreground(); });
}

void QuillforgeApp::_focus_loss_watchdog()
{
    // This check does not depend on a window event. It runs even while the setting is off, so
    // switching the setting on takes effect within about a second.
    _check_focus_loss_foreground();
    QTimer::singleShot(1000, this, [this] { _focus_loss_watchdog(); });
}

void QuillforgeApp::_check_focus_loss_foreground()
{
    run_action(this, {.tag = "app._check_focus_loss_foreground", .text = FailureText::text}, [&] {
        if (!core::setting_bool(core::setting::LOCK_ON_FOCUS_OUT)) return;
        auto* vault = vault_page_services();
        if (!vault || !vault->is_unlocked()) return;
        // A minimised window is left to the minimise lock and its own setting.
        if (windowState() & Qt::WindowMinimized) return;
        const auto pid = _get_foreground_process_id();
        if (!pid) return;
        // Processes are compared, not windows, so a dialog of this program taking the focus does
        // not lock the vault.
        if (*pid != current_process_id()) {
            log_debug("app", "[VAULT GUARD] lock triggered: focus-out-foreground");
            _event_lock("focus-out");
        }
    });
}

std::optional<std::int64_t> QuillforgeApp::_get_foreground_process_id()
{
    std::optional<std::int64_t> pid;
    run_action({.tag = "app._get_foreground_process_id", .text = FailureText::text},
               [&] { pid = foreground_process_id(); });
    // Still empty if the lookup failed, and the caller then does not lock.
    return pid;
}

// ---- Legacy in-memory entry list ----------------------------------------------------

bool QuillforgeApp::vault_unlock(const std::string& password)
{
    const bool ok = _verify_hash(password, vault_master_hash);
    // A wrong password does more than return false: it also sets the flag back to locked.
    vault_locked = !ok;
    if (auto* vault_page = vault_page_services()) {
        run_action(this, {.tag = "app.vault_unlock", .text = FailureText::text}, [&] { vault_page->update_lock_ui(); });
    }
    if (Page* dash = page("dash")) {
        run_action(this, {.tag = "app.operation", .text = FailureText::text}, [&] { dash->refresh(); });
    }
    return ok;
}

namespace {

std::string text_of(const qf::Json& item, const char* key)
{
    // A missing key, a null or a non-object gives an empty string; a number such as 42 comes back
    // as its JSON text "42".
    if (!item.is_object()) return {};
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : qf::json_dumps(*it);
}

}  // namespace

void QuillforgeApp::vault_add(const qf::Json& item)
{
    const std::string password = text_of(item, "password");
    qf::Json record = qf::Json::object();
    record["service"] = text_of(item, "service");
    record["category"] = text_of(item, "category");
    record["login"] = text_of(item, "login");
    record["tag"] = text_of(item, "tag");
    // Base64 is only the storage form that vault_get_password reverses: "abc" is kept as "YWJj".
    record["password"] = QByteArray::fromStdString(password).toBase64().toStdString();
    record["updated"] = core::Clock::now().toString("yyyy-MM-dd HH:mm")
                            .toStdString();
    vault.push_back(std::move(record));
}

std::string QuillforgeApp::vault_get_password(const qf::Json& record)
{
    const std::string encoded = text_of(record, "password");
    // Decoding is strict: broken Base64 or bytes that are not valid UTF-8 yield an empty string,
    // which a caller cannot tell from an empty password.
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(encoded), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    if (utf8.hasError()) return {};
    return text.toStdString();
}

void QuillforgeApp::vault_delete(const qf::Json& record)
{
    // The whole record is compared by value. Of several equal records only the first goes, and an
    // unknown one changes nothing.
    const auto it = std::find(vault.begin(), vault.end(), record);
    if (it != vault.end()) vault.erase(it);
}

}  // namespace qf::app
