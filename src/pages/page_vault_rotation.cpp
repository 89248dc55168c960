// Rotation reminder of the selected entry: the rotation dialog over the
// per-user rotation store.
#include "pages/page_vault.h"

#include "app/ui_kit.h"

#include "app/log.h"
#include "core/i18n.h"
#include "vault/password_rotation.h"
#include "vault/rotation_dialog.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"

#include <memory>

namespace qf::pages {

void PageVault::configure_rotation()
{
    const Json* selected = session_.selected_record();
    if (!selected) return;
    const Json& entry = *selected;
    const QString service = entry.contains("service") ? vault::json_text(entry, "service") : QStringLiteral("Unknown");
    const QString id = vault::json_text(entry, "id");
    if (id.isEmpty()) {
        app::toast(this, "[X] This entry has no ID. Cannot configure rotation.", "error");
        app::log_debug("pages.page_vault", "[Rotation] Entry '" + service + "' has no id");
        return;
    }
    // The dialog is not modal: it keeps its own store, read afresh now, and
    // every change reads the file again before writing.
    auto store = std::make_shared<vault::PasswordRotation>();
    QPointer<PageVault> page(this);
    vault::RotationDialog::show(
        this, id, service, store->get_rotation_status(id.toStdString()),
        [store, page, service](const QString& entry_id, bool enabled, int interval_days, int notify_days_before,
                               bool /*auto_generate: the store always records true*/) {
            const vault::RotationToast answer = vault::apply_rotation_choice(
                *store, entry_id.toStdString(), service, enabled, interval_days, notify_days_before);
            if (page) app::toast(page, answer.message, answer.kind);
        });
}

}  // namespace qf::pages
