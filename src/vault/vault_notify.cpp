/*
 * Routes each toast to the test sink if one is set, otherwise to the screen.
 */
#include "vault/vault_notify.h"

#include "app/ui_kit.h"
#include "vault/vault_log.h"

#include <QWidget>

namespace qf::vault {
namespace {

ToastSink& sink()
{
    static ToastSink s;
    return s;
}

}  // namespace

// An empty `s` brings the on-screen toasts back.
void set_toast_sink_for_tests(ToastSink s) { sink() = std::move(s); }

void show_toast(QWidget* parent, const QString& message, const QString& kind, int duration_ms)
{
    if (sink()) {
        sink()(message, kind);
        return;
    }
    // A toast that throws is logged, so the caller's operation carries on.
    try {
        app::Toast::show(parent, message, kind, duration_ms);
    } catch (...) {
        log_debug("vault.toast", "toast failed");
    }
}

}  // namespace qf::vault
