// Copy and reveal of the selected password.
#include "pages/page_vault.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/prompts.h"
#include "app/secret_widgets.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "common/json_wipe.h"
#include "core/i18n.h"
#include "core/secret.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace qf::pages {
namespace {

constexpr const char* kUnit = "pages.page_vault";

// An entry with service "Mail" and category "Web" gives "Mail (Web)". With an empty service the
// text would begin with a space, which trimmed() removes, leaving "(Web)".
QString item_of(const Json& entry)
{
    return QString("%1 (%2)").arg(vault::json_text(entry, "service"), vault::json_text(entry, "category")).trimmed();
}

// The main window's secure copy of a password; the bytes handed over are
// wiped after.
void copy_secret(app::PageHost& host, const QString& password, const QString& source)
{
    std::string bytes = core::secret_utf8(password);
    host.secure_copy_to_clipboard(bytes, app::utf8(source));
    wipe_bytes(bytes);
}

}  // namespace

void PageVault::copy_password()
{
    const Json* selected = session_.selected_record();
    if (!selected) return;
    const Json& entry = *selected;
    QString password = vault::json_text(entry, "password");
    // Declared after the string it covers, so it is destroyed first, while the string still
    // exists, and does its work on each way out, the empty-password return included.
    const core::TextWiper wipe_password{password};
    if (password.isEmpty()) {
        app::prompts().show_warning(this, app::trq("common.warning", "Attention"),
                                    app::trq("vault.warning.empty_password", "Mot de passe vide."));
        return;
    }
    copy_secret(*host_, password, app::trq("vault.clipboard.source", "vault"));
    app::toast(this, app::trq("vault.copied", "Password copied!"), "success", 2000);
    // The log line is built from the service and category alone; the password is not part of it.
    app::run_action(this, "vault.operation", [&] { _log_vault_action("copy_password", item_of(entry)); }, {}, kUnit);
}

// Works on the record it is given, not on the selection. Unlike copy_password, an empty password
// ends it without a message, and the copy writes no action log line here.
void PageVault::copy_password_from_entry(const Json& entry)
{
    QString password = vault::json_text(entry, "password");
    const core::TextWiper wipe_password{password};
    if (password.isEmpty()) return;
    copy_secret(*host_, password, "vault");
    app::toast(this, app::trq("vault.copied", "Password copied!"), "success", 2000);
}

void PageVault::reveal_password_5s()
{
    const Json* selected = session_.selected_record();
    if (!selected) return;
    const Json& entry = *selected;
    QString password = vault::json_text(entry, "password");
    const core::TextWiper wipe_password{password};
    if (password.isEmpty()) {
        app::wipe_label_text(lbl_password, app::trq("vault.label.password_empty", "Mot de passe : (vide)"));
        return;
    }
    app::wipe_label_text(lbl_password, app::trq("vault.clipboard.password_label", "Password:") + " " + password);
    btn_toggle->setText(" 5s");
    app::run_action(this, "vault.operation", [&] { _log_vault_action("show_password", item_of(entry)); }, {}, kUnit);
    // The timer is made on the first reveal and reused. Calling start() on a running timer begins
    // the count again, so a second reveal at 3 s hides the text at 8 s, not at 5 s.
    if (!hide_timer) {
        hide_timer = new QTimer(this);
        hide_timer->setObjectName("vaultHideTimer");
        hide_timer->setSingleShot(true);
        connect(hide_timer, &QTimer::timeout, this, [this] { _hide_password(); });
    }
    hide_timer->start(5000);
    // If the timer did not start, nothing would mask the label later, so it is masked at once.
    if (!hide_timer->isActive()) _hide_password();
}

// Shared by the timer and by toggle_show_password. It resets the label and the button text but
// leaves show_password as it is.
void PageVault::_hide_password()
{
    app::run_action(this, "vault._hide", [this] {
        app::wipe_label_text(lbl_password, app::trq("vault.label.password_masked", "Mot de passe : ********"));
        btn_toggle->setText(app::trq("vault.right.btn_show", "Afficher"));
    }, {}, kUnit);
}

void PageVault::toggle_show_password()
{
    const Json* selected = session_.selected_record();
    if (!selected) return;
    const Json& entry = *selected;
    // Flipped only after a record is known to be selected, so a press with no selection leaves the
    // state unchanged.
    show_password = !show_password;
    if (show_password) {
        QString password = vault::json_text(entry, "password");
        const core::TextWiper wipe_password{password};
        // This branch starts no timer, unlike reveal_password_5s.
        app::wipe_label_text(lbl_password, app::trq("vault.clipboard.password_label", "Password:") + " " + password);
        _log_vault_action("show_password", item_of(entry));
    } else {
        _hide_password();
    }
}

}  // namespace qf::pages
