// The window that shows the report of a vault merge and can write it to a
// text file. Not modal: the page stays usable while it is open.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace qf::vault {

class MergeReportWindow : public QWidget {
    Q_OBJECT
public:
    // `owner` keeps the window alive (it may be null); `profile` names the
    // proposed export file; `on_exported` receives the written file's name
    // (without folder) so the caller can record the export.
    MergeReportWindow(QWidget* owner, const QString& report_text, const QString& profile,
                      std::function<void(const QString& file_name)> on_exported = {});

    // Builds the window (deleted when closed), centres it, shows it and
    // keeps it on top for its first 100 ms.
    static MergeReportWindow* open(QWidget* owner, const QString& report_text, const QString& profile,
                                   std::function<void(const QString& file_name)> on_exported = {});

    // "Exporter rapport": asks for a file and writes the report to it.
    void export_report();

    // The proposed file name: "Quillforge_AuditVault_<profile>_<time>.txt".
    QString proposed_file_name() const;

    const QString& report_text() const { return report_text_; }
    QPointer<QPlainTextEdit> text_box;
    QPointer<QPushButton> export_button;
    QPointer<QPushButton> close_button;

private:
    QString report_text_;
    QString profile_;
    std::function<void(const QString&)> on_exported_;
};

}  // namespace qf::vault
