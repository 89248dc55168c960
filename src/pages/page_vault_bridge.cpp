/*
 * Thin forwarding functions between the vault page and the core services or the main window. Text
 * crosses as QString on the page side and as UTF-8 on the other, converted here in both
 * directions. No state is kept: whatever belongs to the window is reached through the host pointer
 * passed to each call. A null host is accepted throughout and gives an empty result, no action or
 * a plain fallback.
 */
#include "pages/page_vault_bridge.h"

#include "app/page_host.h"
#include "app/text.h"
#include "common/json_wipe.h"
#include "core/master_verifier.h"
#include "core/password_score.h"
#include "core/secret.h"
#include "core/settings_manager.h"
#include "core/validation.h"
#include "sealcask/sealcask.h"

#include <QApplication>
#include <QClipboard>

namespace qf::pages::vault_bridge {

// ---- Core -------------------------------------------------------------------

int score_single_password(const QString& password)
{
    return core::score_of_text(password);
}

// A rejected text is reported through ok and message.
Check validate_service_name(const QString& text)
{
    const auto r = core::InputValidator::validate_service_name(app::utf8(text));
    return {r.valid, QString::fromStdString(r.message)};
}

Check validate_notes(const QString& text)
{
    const auto r = core::InputValidator::validate_notes(app::utf8(text));
    return {r.valid, QString::fromStdString(r.message)};
}

QString sanitize_string(const QString& text)
{
    return QString::fromStdString(core::InputValidator::sanitize_string(app::utf8(text)));
}

int vault_file_version() { return sealcask::VAULT_FILE_VERSION; }

int pbkdf2_iterations() { return static_cast<int>(sealcask::PBKDF2_ITERATIONS_V14); }

// ---- Main window ------------------------------------------------------------

Json settings_map(app::PageHost* host)
{
    // Without a host the result is an empty object rather than null, so key lookups simply find
    // nothing.
    if (host) return host->settings_manager().as_dict();
    return Json::object();
}

QString master_verifier(app::PageHost* host)
{
    if (host) return QString::fromStdString(host->master_verifier());
    return {};
}

// The host plays no part: the result depends only on the password and the verifier passed in, so
// this also works without a window.
bool verify_master(app::PageHost* host, const core::Secret& password, const QString& verifier)
{
    (void)host;
    return core::verify_master_password(password.view(), app::utf8(verifier));
}

void add_history_entry(app::PageHost* host, const QString& origin, const QString& password,
                       const QString& details, const QString& tag)
{
    if (host) host->add_history_entry(app::utf8(origin), app::utf8(password), app::utf8(details), app::utf8(tag));
}

void secure_copy_to_clipboard(app::PageHost* host, const QString& text, const QString& source)
{
    if (host) {
        // The UTF-8 copy holds the secret in a buffer of its own, so it is wiped once the host has
        // been called.
        std::string bytes = core::secret_utf8(text);
        host->secure_copy_to_clipboard(bytes, app::utf8(source));
        wipe_bytes(bytes);
        return;
    }
    // Without a host the text goes to the system clipboard directly, and source is unused.
    if (QClipboard* clip = QApplication::clipboard()) clip->setText(text);
}

bool has_pending_payload(app::PageHost* host)
{
    // Only looks: the payload stays in its slot until take_pending_payload() is called.
    return host && host->has_pending_vault_payload();
}

std::optional<Json> take_pending_payload(app::PageHost* host)
{
    if (!host) return std::nullopt;
    return host->take_pending_vault_payload();
}

}  // namespace qf::pages::vault_bridge
