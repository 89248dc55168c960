/*
 * Builds the report options dialog and, once a file is chosen, runs the export from start to end.
 * The constructor stores the document source and profile and wires the two buttons; generate()
 * then asks for the path, hides the dialog, fetches the document, writes the PDF and reports the
 * outcome before closing. The document is asked for only at that moment, so the report reflects
 * the vault as it then stands. export_pdf_gui creates the dialog, shows it and returns without
 * waiting.
 */
#include "analysis/pdf_export_dialog.h"

#include "analysis/pdf_report.h"
#include "analysis/window_style.h"
#include "app/prompts.h"
#include "app/ui_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace qf::analysis {

PdfExportDialog::PdfExportDialog(QWidget* parent, VaultDocumentSource document, const QString& profile)
    : QDialog(parent), document_(std::move(document)), profile_(profile)
{
    setObjectName("pdf_export_dialog");
    setWindowTitle("Generate Security Report — PDF");
    // The rule names the dialog's object name, so the background does not spread to child widgets;
    // renaming the object would lose the style.
    setStyleSheet(app::css("QDialog#pdf_export_dialog { background-color: @NIGHT_PANEL; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    auto* card = new QFrame(this);
    card->setObjectName("pdf_export_card");
    card->setStyleSheet(app::css("QFrame#pdf_export_card { background-color: @GLASS_COLOR; border-radius: 16px; }"));
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    column->addWidget(app::styled_label(card, "PDF Security Audit Report", 15, true, app::palette::SKY_400), 0,
                      Qt::AlignHCenter);
    for (const char* line : {"Generates a professional PDF with your vault's security posture.",
                             "No passwords are included — service names only."}) {
        // Wrapped at the card's width (about 380 pixels), centred.
        QLabel* label = app::styled_label(card, line, 11, false, app::palette::SLATE_500);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
    }
    anonymize = new QCheckBox("Anonymize service names (for external audit)", card);
    anonymize->setObjectName("pdf_export_anonymize");
    anonymize->setFont(QFont("Arial", 11));
    anonymize->setStyleSheet(app::check_box_sheet(app::palette::TEXT_MAIN));
    anonymize->setChecked(false);
    column->addWidget(anonymize, 0, Qt::AlignHCenter);
    // Takes up spare height, so the buttons stay at the bottom of the card.
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    generate_button = app::filled_button(
        card, "Generate PDF", {.fill = app::palette::BUTTON_PRIMARY_HOVER, .hover = app::palette::BLUE_700}, 140);
    generate_button->setObjectName("pdf_export_generate");
    cancel_button = app::filled_button(card, "Cancel",
                                       {.fill = app::palette::BTN_NEUTRAL_HOVER, .hover = app::palette::GRAY_600}, 80);
    cancel_button->setObjectName("pdf_export_cancel");
    buttons->addStretch(1);
    buttons->addWidget(generate_button);
    buttons->addWidget(cancel_button);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(generate_button, &QPushButton::clicked, this, [this] { generate(); });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(anonymize, generate_button);
    setTabOrder(generate_button, cancel_button);
}

void PdfExportDialog::generate()
{
    QString path = app::prompts().get_save_file_name(
        this, "Save Security Report", QString::fromStdString(pdf_report_file_name(profile_.toStdString())),
        "PDF files (*.pdf);;All files (*.*)");
    // Nothing has been hidden or changed yet, so returning here leaves the dialog usable for
    // another try.
    if (path.isEmpty()) return;  // the options stay open
    // Only a name with no suffix at all gets one: "audit" becomes "audit.pdf", while "audit.txt"
    // is kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += ".pdf";
    const bool mask = anonymize->isChecked();
    // The messages below belong to the parent window because this dialog is hidden by the time
    // they appear.
    QWidget* owner = parentWidget();
    hide();

    // Stands in when there is no source or the source gives null, so the report is still written,
    // with no entries. It must live until generate_audit_pdf returns, as it may be the document
    // passed.
    Json empty = {{"version", 1}, {"entries", Json::array()}};
    Json* doc = document_ ? document_() : nullptr;
    std::string failure;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok =
        generate_audit_pdf(doc ? *doc : empty, std::filesystem::path(path.toStdString()), profile_.toStdString(), mask,
                           &failure);
    // Qt keeps override cursors on a stack, so this must match the set above, and it comes before
    // the message boxes so they do not show the wait cursor.
    QApplication::restoreOverrideCursor();
    if (ok) {
        app::prompts().show_info(owner, "Report Generated",
                                 "Security report saved to:\n" + path +
                                     "\n\nThe PDF contains no passwords — service names only.");
    } else {
        app::prompts().show_error(owner, "Export Failed",
                                  "Could not generate PDF.\nMake sure Qt's PDF writer is available and the chosen "
                                  "folder can be written to.\n\nDetails: " +
                                      QString::fromStdString(failure));
    }
    // Closes after a failure as well as after success. A dialog opened by export_pdf_gui is
    // deleted on close, so this must stay the last step.
    accept();
}

PdfExportDialog* export_pdf_gui(QWidget* parent, VaultDocumentSource document, const QString& profile)
{
    auto* dialog = new PdfExportDialog(parent, std::move(document), profile);
    // The dialog deletes itself, so the returned pointer is good only until it closes; a caller
    // that keeps it longer needs a guarded pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Set before the dialog is opened, since Qt does not apply a change of modality to a window
    // already visible.
    dialog->setWindowModality(Qt::ApplicationModal);
    open_on_top(dialog, 440, 280, true);
    dialog->generate_button->setFocus();
    return dialog;
}

}  // namespace qf::analysis
