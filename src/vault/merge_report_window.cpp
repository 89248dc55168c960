/*
 * Shows a finished merge report in a separate window and lets the user save it as a text file. The
 * static open function creates the window, brings it to the front and leaves its deletion to Qt
 * when it closes. Export asks for a path, writes the text kept since construction, tells the
 * on_exported callback the file name and then confirms to the user. The callback runs as an action
 * of its own, apart from the error handling of the export.
 */
#include "vault/merge_report_window.h"

#include "app/actions.h"
#include "app/dialog_keys.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/style_widgets.h"
#include "app/text.h"
#include "core/atomic_file.h"
#include "core/dates.h"
#include "core/i18n.h"
#include "core/style.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

namespace qf::vault {

namespace {

constexpr std::string_view kUnit = "vault.merge_report";

// The transparent border reserves the two pixels that the focus border uses, so a button does not
// change size when it gains focus. %1 is the normal background and %2 the one under the pointer.
QString button_style(const char* fg, const char* hover)
{
    return app::css(
               "QPushButton { background-color: %1; color: white; border: 2px solid transparent; border-radius: 8px;"
               " padding: 6px 14px; font: 12pt 'Arial'; }"
               " QPushButton:hover { background-color: %2; }"
               " QPushButton:focus { border: 2px solid @LIGHT_BG_TERTIARY; }")
        .arg(fg, hover);
}

}  // namespace

// Keeps its own copy of the report, which is what export_report writes; the text box only displays
// it. on_exported may be empty.
MergeReportWindow::MergeReportWindow(QWidget* owner, const QString& report_text, const QString& profile,
                                     std::function<void(const QString&)> on_exported)
    : QWidget(owner, Qt::Window), report_text_(report_text), profile_(profile), on_exported_(std::move(on_exported))
{
    setObjectName("merge_report_window");
    setWindowTitle("Rapport de fusion du coffre");
    // The selector uses the object name set above, so the background applies to this window and
    // does not spread to its child widgets. Changing one name without the other loses the colour.
    setStyleSheet(QStringLiteral("#merge_report_window { background-color: %1; }")
                      .arg(QString::fromUtf8(core::GLASS_COLOR.data(), static_cast<qsizetype>(core::GLASS_COLOR.size()))));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(app::trq("vault.merge_completed", "Fusion du coffre terminée"), this);
    QFont font("Arial", 16);
    font.setBold(true);
    heading->setFont(font);
    heading->setStyleSheet(app::css("color: @TEXT_MAIN; background: transparent;"));
    column->addWidget(heading);

    text_box = new QPlainTextEdit(this);
    text_box->setObjectName("merge_report_text");
    text_box->setPlainText(report_text_);
    text_box->setReadOnly(true);
    text_box->setFont(QFont("Courier", 11));
    text_box->setStyleSheet(
        app::css("QPlainTextEdit { background-color: @DARK_BG; color: @TEXT_MAIN; border: none;"
                 " border-radius: 12px; padding: 8px; }"));
    // Stretch 1 gives the text box the spare height when the window grows; the buttons keep
    // theirs.
    column->addWidget(text_box, 1);

    export_button = new QPushButton("Exporter rapport", this);
    export_button->setObjectName("merge_report_export");
    export_button->setStyleSheet(button_style(app::palette::SKY_500, app::palette::SKY_600));
    column->addWidget(export_button, 0, Qt::AlignHCenter);
    close_button = new QPushButton(app::trq("common.close", "Close"), this);
    close_button->setObjectName("merge_report_close");
    close_button->setStyleSheet(button_style(app::palette::LINE, app::palette::BTN_NEUTRAL_HOVER));
    column->addWidget(close_button, 0, Qt::AlignHCenter);

    connect(export_button, &QPushButton::clicked, this, [this] { export_report(); });
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    setTabOrder(export_button, close_button);
    // Return presses the focused button; Escape closes the window.
    app::use_dialog_keys(this, {.escape = app::EscapeKey::close});
}

// The returned pointer is not the caller's to delete: closing the window destroys it, so a caller
// that keeps the pointer needs a guard such as QPointer.
MergeReportWindow* MergeReportWindow::open(QWidget* owner, const QString& report_text, const QString& profile,
                                           std::function<void(const QString&)> on_exported)
{
    auto* window = new MergeReportWindow(owner, report_text, profile, std::move(on_exported));
    window->setAttribute(Qt::WA_DeleteOnClose);
    core::center_window(window, 560, 420);
    // Staying on top is only a way to bring the window forward at first; the timer below takes the
    // flag off again after 100 ms.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
    window->raise();
    window->activateWindow();
    window->export_button->setFocus();
    QPointer<MergeReportWindow> guard(window);
    // The window may be closed within the 100 ms. Passing it as the timer's context cancels the
    // call once it is destroyed, and the guard checks again. Changing a window flag hides a widget
    // in Qt, hence the second show.
    QTimer::singleShot(100, window, [guard] {
        if (!guard) return;
        guard->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        guard->show();
    });
    return window;
}

QString MergeReportWindow::proposed_file_name() const
{
    // Hyphens replace the colons of the time, which some file systems refuse in names.
    const std::string stamp = core::now_local().strftime("%Y-%m-%d_%H-%M-%S");
    return "Quillforge_AuditVault_" + profile_ + "_" + QString::fromStdString(stamp) + ".txt";
}

void MergeReportWindow::export_report()
{
    const app::FailureReport export_failed = [](QWidget* widget, const app::Failure& failure) {
        app::prompts().show_error(
            widget, app::trq("common.export_error", "Erreur export"),
            app::trq("common.export_failed", "Impossible d'exporter : {e}", {{"e", core::TrValue(failure.text)}}));
    };
    // Covers the path dialog as well as the writing, so an exception from either reaches the user
    // through export_failed.
    app::run_action(
        this, {.tag = "vault.export_report", .unit = kUnit, .text = app::FailureText::text, .report = export_failed},
        [&] {
            QString path = app::prompts().get_save_file_name(
                this, app::trq("vault.dialog.export_audit_title", "Exporter rapport d'audit"), proposed_file_name(),
                app::trq("backup.filetype_txt", "Text report") + " (*.txt);;" +
                    app::trq("backup.filetype_all", "All files") + " (*)");
            // An empty path means the dialog was cancelled: nothing is written and no message
            // appears.
            if (path.isEmpty()) return;
            // Adds the extension only when the name has none: "report" becomes "report.txt",
            // "report.md" stays. Whatever follows the last dot counts as an extension, so "v1.2"
            // stays as it is too.
            if (QFileInfo(path).suffix().isEmpty()) path += ".txt";
            core::write_file_atomic(std::filesystem::path(path.toStdString()), report_text_.toStdString(),
                                    core::export_write_options());
            const QString name = QFileInfo(path).fileName();
            if (on_exported_) {
                // The file is already written here. Running the callback as a separate action
                // keeps its errors from being shown as a failed export, and the confirmation below
                // still follows.
                app::run_action({.tag = "vault.operation", .unit = kUnit, .text = app::FailureText::text},
                                [&] { on_exported_(name); });
            }
            app::prompts().show_info(this, app::trq("common.export_completed", "Export terminé"),
                                     app::trq("vault.msg.audit_exported", "Rapport exporté avec succès."));
        });
}

}  // namespace qf::vault
