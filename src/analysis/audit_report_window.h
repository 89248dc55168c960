// The whole-vault audit report window: the score band, the report text in a
// read-only box, and three buttons: the text export (through the file
// dialog and the crash-safe writer), the PDF export (handed to the caller)
// and Close. Not modal, and independent of the vault once open: it keeps
// its text after the vault locks, and its exports still work then.
//
// Keys: Return presses the focused button, Escape closes the window.
#pragma once

#include "analysis/security_audit.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qf::analysis {

class AuditReportWindow : public QWidget {
    Q_OBJECT
public:
    // Receives the written file's name (without folder), so the caller can
    // record the export.
    using TextExported = std::function<void(const QString& file_name)>;
    // Runs the PDF export with this window as the parent of its dialogs.
    using PdfRequested = std::function<void(QWidget* window)>;

    AuditReportWindow(QWidget* owner, const VaultAudit& audit, const QString& profile, TextExported on_text_exported = {},
                      PdfRequested on_pdf = {});

    // Builds the window (deleted when closed), 620 x 480 centred, shown
    // raised and focused, on top of the others for its first 100 ms.
    static AuditReportWindow* open(QWidget* owner, const VaultAudit& audit, const QString& profile,
                                   TextExported on_text_exported = {}, PdfRequested on_pdf = {});

    // "Exporter rapport (.txt)": asks for a file and writes the report.
    void export_text();
    // "Export PDF Report": hands over to the caller; a failure reaching
    // here shows the "PDF Export" error box.
    void export_pdf();

    const QString& report_text() const { return report_text_; }

    QPointer<QLabel> score_label;
    QPointer<QLabel> level_label;
    QPointer<QLabel> level_text_label;
    QPointer<QPlainTextEdit> text_box;
    QPointer<QPushButton> export_button;
    QPointer<QPushButton> pdf_button;
    QPointer<QPushButton> close_button;

private:
    QString report_text_;
    QString profile_;
    TextExported on_text_exported_;
    PdfRequested on_pdf_;
};

}  // namespace qf::analysis
