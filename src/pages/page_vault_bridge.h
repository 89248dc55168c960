// What the vault page uses of the core services and of the main window,
// gathered in one place.
#pragma once

#include "common/json_text.h"
#include "core/secret.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

namespace qf::app {
class PageHost;
}

namespace qf::pages::vault_bridge {

// ---- Core -------------------------------------------------------------------
int score_single_password(const QString& password);

struct Check {
    bool ok = true;
    QString message;
};
Check validate_service_name(const QString& text);
Check validate_notes(const QString& text);
QString sanitize_string(const QString& text);

int vault_file_version();
int pbkdf2_iterations();

// ---- Main window (through the page host; nothing without one) -----------------
Json settings_map(app::PageHost* host);
QString master_verifier(app::PageHost* host);
bool verify_master(app::PageHost* host, const core::Secret& password, const QString& verifier);
void add_history_entry(app::PageHost* host, const QString& origin, const QString& password,
                       const QString& details, const QString& tag);
void secure_copy_to_clipboard(app::PageHost* host, const QString& text, const QString& source);
bool has_pending_payload(app::PageHost* host);
// Takes the pending generator payload out of the slot (emptied).
std::optional<Json> take_pending_payload(app::PageHost* host);

}  // namespace qf::pages::vault_bridge
