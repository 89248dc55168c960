// The PDF audit report's options dialog ("Generate Security Report — PDF"):
// the anonymise check box, then "Generate PDF" asks for the file, closes the
// dialog, writes the report and tells the user how it went ("Report
// Generated", or "Export Failed" naming what failed); cancelling the file
// dialog leaves the options open. Modal over its parent, 440 x 280, not
// resizable, opened on top for its first 100 ms.
//
// Keys: Return presses the focused button ("Generate PDF" at first),
// Escape cancels.
#pragma once

#include "common/json_text.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QPushButton;
class QWidget;

namespace qf::analysis {

// The live vault document at the moment the report is written (the caller's
// document, which gets the scores the report computes); null gives an empty
// document.
using VaultDocumentSource = std::function<Json*()>;

class PdfExportDialog : public QDialog {
    Q_OBJECT
public:
    PdfExportDialog(QWidget* parent, VaultDocumentSource document, const QString& profile);

    // "Generate PDF".
    void generate();

    QPointer<QCheckBox> anonymize;
    QPointer<QPushButton> generate_button;
    QPointer<QPushButton> cancel_button;

private:
    VaultDocumentSource document_;
    QString profile_;
};

// Opens the options dialog (deleted when closed) and returns at once.
// `profile` is the vault page's profile (empty when none); the rest happens
// in the dialog's handlers.
PdfExportDialog* export_pdf_gui(QWidget* parent, VaultDocumentSource document, const QString& profile = {});

}  // namespace qf::analysis
