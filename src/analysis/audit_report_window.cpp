/*
 * Shows a finished vault audit in its own window and lets the user save it as text or ask for a
 * PDF. The constructor turns the audit into one string, which feeds both the read-only box and the
 * text file, so the two agree; the audit itself is not kept. open() builds the window, makes it
 * delete itself on closing and shows it. The buttons lead to the two export methods, which run
 * their work through app::run_action with a way to report failure. Making the PDF and recording a
 * text export are left to callbacks from the caller, and either may be empty.
 */
#include "analysis/audit_report_window.h"

#include "analysis/window_style.h"
#include "app/actions.h"
#include "app/dialog_keys.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/i18n.h"
#include "core/style.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace qf::analysis {

// Qt::Window makes this a top-level window although it has a parent; the owner still deletes it if
// it goes first. The audit is read during construction and need not outlive the call.
AuditReportWindow::AuditReportWindow(QWidget* owner, const VaultAudit& audit, const QString& profile,
                                     TextExported on_text_exported, PdfRequested on_pdf)
    : QWidget(owner, Qt::Window),
      report_text_(app::qs(audit.text())),
      profile_(profile),
      on_text_exported_(std::move(on_text_exported)),
      on_pdf_(std::move(on_pdf))
{
    setObjectName("audit_report_window");
    setWindowTitle(app::trq("vault.audit.window_title", "Audit sécurité du coffre (V14.9)"));
    // The object name in the selector keeps the background from spreading to the child widgets.
    // The colour's length is passed along with its data, so no closing null is relied on.
    setStyleSheet(QStringLiteral("#audit_report_window { background-color: %1; }")
                      .arg(QString::fromUtf8(core::GLASS_COLOR.data(), static_cast<qsizetype>(core::GLASS_COLOR.size()))));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    column->addWidget(app::styled_label(this, app::trq("vault.audit.title", "Vault Security Audit"), 16, true,
                                        app::palette::TEXT_MAIN));
    column->addWidget(app::styled_label(this,
                                        app::trq("vault.audit.subtitle",
                                                 "Analyse l'ensemble du coffre — penalites : mots de "
                                                 "passe faibles, reutilises, non renouvelés"),
                                        10, false, app::palette::TEXT_MUTED, 560));

    auto* band = new QFrame(this);
    band->setObjectName("audit_band");
    band->setStyleSheet(app::css("QFrame#audit_band { background-color: @DARK_BG; border-radius: 14px; }"));
    auto* band_row = new QHBoxLayout(band);
    band_row->setContentsMargins(14, 10, 14, 10);
    band_row->setSpacing(16);
    // A score of 72 reads "72/100".
    score_label = app::styled_label(band, QString::number(audit.score) + "/100", 22, true, app::palette::TEXT_MAIN);
    level_label = app::styled_label(band, app::trq("vault.audit.level", "Niveau") + " : " + app::qs(audit.level), 12,
                                    false, app::palette::TEXT_MAIN);
    level_text_label = app::styled_label(band, app::qs(audit.level_text), 11, false, app::palette::TEXT_MUTED);
    level_text_label->setWordWrap(true);
    band_row->addWidget(score_label);
    band_row->addWidget(level_label);
    // The stretch gives the explanation the width left by the score and level, and it wraps within
    // that.
    band_row->addWidget(level_text_label, 1);
    column->addWidget(band);

    text_box = new QPlainTextEdit(this);
    text_box->setObjectName("audit_report_text");
    text_box->setPlainText(report_text_);
    text_box->setReadOnly(true);
    text_box->setFont(QFont("Courier", 10));
    text_box->setStyleSheet(
        app::css("QPlainTextEdit { background-color: @DARK_BG; color: @TEXT_MAIN; border: none;"
                 " border-radius: 12px; padding: 8px; }"));
    // The one stretched item in the column, so the report takes up extra height when the window
    // grows.
    column->addWidget(text_box, 1);

    // Made without a parent; addLayout below hands it to the column. The buttons belong to the
    // window itself.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    export_button = app::filled_button(this, app::trq("vault.audit.export_report", "Exporter rapport (.txt)"),
                                       {.fill = app::palette::SKY_500, .hover = app::palette::SKY_600});
    export_button->setObjectName("audit_export_text");
    pdf_button = app::filled_button(this, "Export PDF Report",
                                    {.fill = app::palette::VIOLET_600, .hover = app::palette::VIOLET_700});
    pdf_button->setObjectName("audit_export_pdf");
    close_button = app::filled_button(this, app::trq("common.close", "Fermer"),
                                      {.fill = app::palette::LINE, .hover = app::palette::BTN_NEUTRAL_HOVER});
    close_button->setObjectName("audit_close");
    // This stretch and the one after the last button share the spare width and so centre the row.
    buttons->addStretch(1);
    buttons->addWidget(export_button);
    buttons->addWidget(pdf_button);
    buttons->addWidget(close_button);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Passing this as the context ends the connection when the window is destroyed, so the lambda
    // cannot run on a dead object.
    connect(export_button, &QPushButton::clicked, this, [this] { export_text(); });
    connect(pdf_button, &QPushButton::clicked, this, [this] { export_pdf(); });
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    // Tab goes through the buttons in the order they are seen: text export, PDF, close.
    setTabOrder(export_button, pdf_button);
    setTabOrder(pdf_button, close_button);
    app::use_dialog_keys(this, {.escape = app::EscapeKey::close});
}

// The returned window deletes itself once closed. A caller that keeps the pointer must watch for
// that, for instance with a QPointer, and must not delete it again after closing.
AuditReportWindow* AuditReportWindow::open(QWidget* owner, const VaultAudit& audit, const QString& profile,
                                           TextExported on_text_exported, PdfRequested on_pdf)
{
    auto* window = new AuditReportWindow(owner, audit, profile, std::move(on_text_exported), std::move(on_pdf));
    window->setAttribute(Qt::WA_DeleteOnClose);
    open_on_top(window, 620, 480, false);
    // The keyboard starts on Close, so a key pressed at once does not begin an export.
    window->close_button->setFocus();
    return window;
}

// Asks for a path, writes the file, tells the callback, then confirms. The order matters: the
// callback and the success message are reached after the write has returned, so a write that
// throws skips both.
void AuditReportWindow::export_text()
{
    // Puts the failure's text in place of {e} in the translated message.
    const app::FailureReport export_failed = [](QWidget* widget, const app::Failure& failure) {
        app::prompts().show_error(
            widget, app::trq("common.export_error", "Erreur export"),
            app::trq("common.export_failed", "Impossible d'exporter : {e}", {{"e", core::TrValue(failure.text)}}));
    };
    app::run_action(
        this, {.tag = "vault.export_audit_report", .unit = "analysis.audit_report_window", .report = export_failed},
        [&] {
            QString path = app::prompts().get_save_file_name(
                this, app::trq("vault.dialog.export_audit_title", "Exporter rapport d'audit"),
                app::qs(audit_report_file_name(profile_.toStdString())),
                "Rapport texte (*.txt);;Tous les fichiers (*.*)");
            // An empty path means the dialog was cancelled; the export ends without a message.
            if (path.isEmpty()) return;
            // Looks at the file name alone, not at dots in folder names: "audit" becomes
            // "audit.txt", while "audit.md" stays as typed.
            if (QFileInfo(path).suffix().isEmpty()) path += ".txt";
            // Writes the stored string rather than reading the text box back.
            core::write_file_atomic(std::filesystem::path(path.toStdString()), report_text_.toStdString(),
                                    core::export_write_options());
            // The callback gets the name without its folder: "/home/u/audit.txt" is passed on as
            // "audit.txt".
            const QString name = QFileInfo(path).fileName();
            // The record runs as an action of its own, so trouble there is not reported through
            // export_failed as if the file had not been written.
            if (on_text_exported_) {
                // The file is written; only the activity record may fail.
                app::run_action(
                    {.tag = "vault.operation", .unit = "analysis.audit_report_window", .text = app::FailureText::text},
                    [&] { on_text_exported_(name); });
            }
            app::prompts().show_info(this, app::trq("common.export_completed", "Export terminé"),
                                     app::trq("vault.msg.audit_exported", "Rapport exporté avec succès."));
        });
}

// Does no PDF work here: it hands this window to the callback, which can use it as the parent for
// its dialogs. Without a callback the click does nothing. Errors from the callback are reported in
// a box under the "PDF Export" title.
void AuditReportWindow::export_pdf()
{
    app::run_action(this,
                    {.tag = "vault.export_pdf",
                     .unit = "analysis.audit_report_window",
                     .report = app::report_error_box("PDF Export", "Erreur : ")},
                    [&] {
                        if (on_pdf_) on_pdf_(this);
                    });
}

}  // namespace qf::analysis
