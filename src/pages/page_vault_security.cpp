// Security side of the vault page: the audit dispatch, the single-entry
// audit popup, the whole-vault report window with its text and PDF exports,
// the toolbar's PDF report and panic. The audits read the open document and
// change nothing in it; their rules live in analysis/security_audit.h.
#include "pages/page_vault.h"

#include "analysis/audit_report_window.h"
#include "analysis/entry_audit_popup.h"
#include "analysis/pdf_export_dialog.h"
#include "analysis/security_audit.h"
#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "common/errors.h"
#include "pages/page_vault_table_model.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <memory>

namespace qf::pages {
namespace {

constexpr const char* kUnit = "pages.page_vault";

void show_notice(QWidget* page, const analysis::AuditNotice& notice)
{
    if (notice.box) {
        app::prompts().show_warning(page, app::qs(notice.title), app::qs(notice.text));
    } else {
        app::toast(page, app::qs(notice.text), app::qs(notice.kind));
    }
}

// The live document of the page at the moment the report is written (the
// empty document of a locked vault); none once the page is gone.
analysis::VaultDocumentSource document_of(PageVault* page)
{
    QPointer<PageVault> guard(page);
    // The report stores the scores it had to compute into the records: the
    // unlock's save, if still sealing, lands first.
    return [guard]() -> Json* {
        if (!guard) return nullptr;
        guard->session().settle();
        return &guard->vault_data;
    };
}

}  // namespace

void PageVault::_audit_smart()
{
    const bool has_selection = tree && tree->selectionModel() && !tree->selectionModel()->selectedRows().isEmpty();
    if (!has_selection) {
        show_security_audit();
        return;
    }
    if (app::prompts().ask_yes_no(this, app::qs(analysis::AUDIT_SCOPE_TITLE), app::qs(analysis::AUDIT_SCOPE_QUESTION)))
        audit_selected_password();
    else
        show_security_audit();
}

void PageVault::audit_selected_password()
{
    _touch_activity();
    const QModelIndexList rows =
        (tree && tree->selectionModel()) ? tree->selectionModel()->selectedRows() : QModelIndexList{};
    Json& entries = vault::entries_of(vault_data);
    const int count = static_cast<int>(entries.size());

    // The first selected row's record, failing that the selected position.
    std::optional<int> position;
    if (unlocked && !rows.isEmpty()) {
        if (const VaultTableRow* row = table_model->row_at(rows.first().row())) position = row->position;
        if (!position && selected_entry) position = selected_entry;
        if (position && (*position < 0 || *position >= count)) position.reset();
    }
    if (auto notice = analysis::entry_audit_refusal(unlocked, !rows.isEmpty(), position.has_value())) {
        show_notice(this, *notice);
        return;
    }
    if (!position) return;  // refused above
    analysis::show_entry_audit(this, entries[static_cast<std::size_t>(*position)]);
}

void PageVault::show_security_audit()
{
    _touch_activity();
    if (auto notice = analysis::vault_audit_refusal(unlocked, vault_data)) {
        show_notice(this, *notice);
        return;
    }
    analysis::VaultAudit audit;
    const bool built = app::run_action(this, "vault.show_security_audit", [&] {
        app::BusyWindow busy(this, app::trq("vault.spinner.auditing", "Running security analysis..."));
        audit = analysis::build_vault_audit(vault_data, profile.toStdString());
    }, [](QWidget* page, const app::Failure& failure) {
        app::toast(page, app::qs(app::get_user_friendly_error(failure.kind, failure.text)), "error");
    }, kUnit);
    if (!built) return;

    QPointer<PageVault> page(this);
    auto on_text_exported = [page](const QString& file_name) {
        if (page) page->_log_vault_action("export_audit_report", {}, file_name);
    };
    auto on_pdf = [page](QWidget* window) {
        analysis::export_pdf_gui(window, document_of(page.data()), page ? page->profile : QString());
    };
    analysis::AuditReportWindow::open(this, audit, profile, on_text_exported, on_pdf);
}

void PageVault::_export_pdf_report()
{
    try {
        if (!(unlocked && master_password) && !ensure_unlocked()) return;
        analysis::export_pdf_gui(this, document_of(this), profile);
    } catch (const std::exception& e) {
        app::log_error(kUnit, QString("[PDF] toolbar export error: ") + e.what());
        app::prompts().show_error(
            this, app::trq("vault.pdf_error", "Erreur PDF"),
            app::trq("vault.pdf_error_msg", "La génération du rapport PDF a échoué") + ":\n\n" + e.what());
    }
}

void PageVault::hide_vault_from_screen()
{
    if (hide_timer) hide_timer->stop();
    _iid_map.clear();
    table_model->clear();
    update_detail(nullptr);
    if (view_mode == "cards") leave_cards_view();
    // Until the next open or lock, a change of the vault is not drawn.
    vault_hidden = true;
    // Drawn now: the caller goes on without returning to the event loop.
    if (isVisible()) repaint();
}

void PageVault::panic_mode()
{
    _touch_activity();

    // 1. The clipboard first: whatever fails after, it is empty.
    app::run_action(this, "vault.panic_mode", [this] {
        host_->secure_copy_to_clipboard({}, "panic");
    }, {}, kUnit);

    // 2. Nothing of the vault stays on screen while the flag below is
    // written (a whole sealing, key derivation included).
    hide_vault_from_screen();

    // 3. An open vault remembers the panic (the vault score is capped while
    // the flag is set) before its document and key are dropped.
    if (unlocked && master_password) {
        app::run_action(this, "vault.panic_mode", [this] {
            session_.set_metadata_flag("panic_triggered", true);
            save_vault();
        }, {}, kUnit);
    }

    // 4. Lock, whatever happened above.
    app::run_action(this, "vault.panic_mode", [this] { lock_vault(true); }, {}, kUnit);
    _log_vault_action("panic");
    app::toast(this, QStringLiteral("🚨 PANIC MODE: Vault locked & clipboard cleared"), "warning", 4000);
}

}  // namespace qf::pages
