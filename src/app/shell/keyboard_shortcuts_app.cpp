/*
 * Defines what the main window's shortcuts do and registers them with their key combinations. The
 * quick actions palette offers several of the same functions, so a change to one affects both ways
 * in. Actions that need the vault page first load or show it, then do their work from a timer,
 * looking the page up again at that moment. Callbacks hold a guarded pointer to the window and do
 * nothing once it is gone. Each action runs through run_action with its own tag.
 */
#include "app/shell/keyboard_shortcuts_app.h"

#include "app/actions.h"
#include "app/keyboard_shortcuts.h"
#include "app/log.h"
#include "app/page_services.h"
#include "app/quick_actions.h"
#include "app/shell/quillforge_app.h"
#include "app/ui_kit.h"
#include "common/errors.h"
#include "pages/vault_access.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace qf::app {

namespace {

constexpr const char* kLogUnit = "app";

// The result can be null, so callers test it, and it is looked up anew for each use instead of
// being kept across the delay.
VaultPageServices* vault_page(QuillforgeApp* window) { return pages::vault_actions(*window); }

// Runs `step` on the window 100 ms later, logging its failure under `tag`.
template <typename F>
void later(QuillforgeApp* window, const char* tag, F step)
{
    QPointer<QuillforgeApp> guard(window);
    // The timer keeps the bare `tag` pointer until it fires, so pass a string literal. The step
    // receives the window as its argument and should not capture it, as only the guarded pointer
    // is checked after the delay.
    QTimer::singleShot(100, window, [guard, tag, step] {
        if (!guard) return;
        run_action(guard.data(), {.tag = tag, .text = FailureText::text}, [&] { step(guard.data()); });
    });
}

}  // namespace

void _shortcut_new_entry(QuillforgeApp* window)
{
    run_action(window, {.tag = "app._shortcut_new_entry", .text = FailureText::text}, [&] {
        // Loads the page only when it is missing and does not ask for a page change here, unlike
        // the find and unlock actions, which call show_page().
        if (!vault_page(window)) window->ensure_page_loaded("vlt");
        later(window, "_do_new_entry", [](QuillforgeApp* w) {
            if (auto* vault = vault_page(w))
                vault->add_entry();
            else
                app::log_debug(kLogUnit, "[DEBUG] Vault page not ready");
        });
    });
}

void _shortcut_find_entry(QuillforgeApp* window)
{
    run_action(window, {.tag = "app._shortcut_find_entry", .text = FailureText::text}, [&] {
        window->show_page("vlt");
        // Focus is set after the delay, once the event loop has had time to deal with the page
        // change. If the page is still missing, nothing happens.
        later(window, "_do_find_entry", [](QuillforgeApp* w) {
            auto* vault = vault_page(w);
            if (vault) vault->focus_search();
        });
    });
}

void _shortcut_lock_vault(QuillforgeApp* window)
{
    run_action(window, {.tag = "app._shortcut_lock_vault", .text = FailureText::text}, [&] {
        auto* vault = vault_page(window);
        // Does not load the page just to lock it: the user gets a warning and the action ends.
        if (!vault) {
            Toast::show(window, QString("Vault not loaded yet"), "warning");
            return;
        }
        // Locks at once, without the delay. The success message follows in the same step, so an
        // exception from lock_vault() skips it.
        run_action(window, {.tag = "_do_lock_vault", .text = FailureText::text}, [&] {
            vault->lock_vault(false);
            Toast::show(window, QString("Vault locked [Ctrl+L]"), "success");
        });
    });
}

void _shortcut_unlock_vault(QuillforgeApp* window)
{
    run_action(window, {.tag = "app._shortcut_unlock_vault", .text = FailureText::text}, [&] {
        window->show_page("vlt");
        later(window, "_do_unlock_vault", [](QuillforgeApp* w) {
            if (auto* vault = vault_page(w)) vault->ensure_unlocked();
        });
    });
}

QuickActionsDialog* _shortcut_quick_actions(QuillforgeApp* window)
{
    QuickActionsDialog* palette = nullptr;
    run_action(window, {.tag = "app._shortcut_quick_actions", .text = FailureText::text}, [&] {
        // The actions are kept by the palette and run later, so they hold a guarded pointer
        // instead of the raw one.
        QPointer<QuillforgeApp> w(window);
        auto go = [w](const char* key) {
            return [w, key] {
                if (w) w->show_page(key);
            };
        };
        auto call = [w](void (*fn)(QuillforgeApp*)) {
            return [w, fn] {
                if (w) fn(w);
            };
        };
        // The order here is the order offered to the palette. A label is also what
        // execute_action() takes to find an action, so keep each one unique.
        auto* created = new QuickActionsDialog(window, {
                                                           {"Go to Vault", go("vlt")},
                                                           {"Go to Generator", go("rnd")},
                                                           {"Go to Dashboard", go("dash")},
                                                           {"Go to Settings", go("prm")},
                                                           {"New Entry", call(&_shortcut_new_entry)},
                                                           {"Find Entry", call(&_shortcut_find_entry)},
                                                           {"Lock Vault", call(&_shortcut_lock_vault)},
                                                           {"Unlock Vault", call(&_shortcut_unlock_vault)},
                                                       });
        created->show();
        // Set last, so the caller gets null when creating or showing the palette throws.
        palette = created;
    });
    return palette;
}

void _shortcut_quit(QuillforgeApp* /*window*/)
{
    run_action({.tag = "app._shortcut_quit", .text = FailureText::text}, [] { QuillforgeApp::quit_event_loop(); });
}

void _setup_shortcuts(QuillforgeApp* window, KeyboardShortcuts* shortcuts)
{
    if (!shortcuts) return;
    QPointer<QuillforgeApp> w(window);
    auto go = [w](const char* key) {
        return [w, key] {
            if (w) w->show_page(key);
        };
    };
    // Generic, unlike the helper for the palette, because _shortcut_quick_actions returns a
    // pointer and would not fit a plain void function type. The returned value is dropped.
    auto call = [w](auto fn) {
        return [w, fn] {
            if (w) fn(w.data());
        };
    };
    // Shift is part of this one so that plain Ctrl+V stays free for pasting.
    shortcuts->register_shortcut("goto_vault", {"ctrl", "shift"}, "v", go("vlt"), "Go to Vault", "Navigation");
    shortcuts->register_shortcut("goto_generator", {"ctrl"}, "g", go("rnd"), "Go to Random Generator", "Navigation");
    shortcuts->register_shortcut("goto_dashboard", {"ctrl"}, "d", go("dash"), "Go to Dashboard", "Navigation");
    shortcuts->register_shortcut("goto_settings", {"ctrl"}, "comma", go("prm"), "Go to Settings", "Navigation");
    shortcuts->register_shortcut("new_entry", {"ctrl"}, "n", call(&_shortcut_new_entry), "New Entry", "Vault");
    shortcuts->register_shortcut("find_entry", {"ctrl"}, "f", call(&_shortcut_find_entry), "Find/Search Entry",
                                 "Vault");
    shortcuts->register_shortcut("lock_vault", {"ctrl"}, "l", call(&_shortcut_lock_vault), "Lock Vault", "Vault");
    shortcuts->register_shortcut("unlock_vault", {"ctrl"}, "u", call(&_shortcut_unlock_vault), "Unlock Vault",
                                 "Vault");
    shortcuts->register_shortcut("quick_actions", {"ctrl"}, "k", call(&_shortcut_quick_actions),
                                 "Open Quick Actions", "Navigation");
    // Quitting ignores its window argument, but through `call` this shortcut too does nothing once
    // the window has gone.
    shortcuts->register_shortcut("quit_app", {"ctrl"}, "q", call(&_shortcut_quit), "Quit Application", "General");
}

KeyboardShortcuts* create_main_window_shortcuts(QuillforgeApp* window)
{
    auto* shortcuts = new KeyboardShortcuts(window);
    _setup_shortcuts(window, shortcuts);
    return shortcuts;
}

}  // namespace qf::app
