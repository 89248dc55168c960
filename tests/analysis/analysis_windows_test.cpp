// The audit report window, the entry audit popup and the PDF options
// dialog, driven offscreen with scripted prompts.
#include "analysis/audit_report_window.h"
#include "analysis/entry_audit_popup.h"
#include "analysis/pdf_export_dialog.h"
#include "analysis/pdf_report.h"

#include "analysis/analysis_test_support.h"
#include "core/atomic_file.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using namespace qf::analysis;
using qf::Json;
using qf::testing::FixedClock;
using qf::testing::entry;

namespace {

// Runs the external pdftotext tool on a PDF and returns what it prints, so a test can search the
// words of a generated report. The "-" argument sends the text to standard output instead of a
// file. An empty string comes back when the tool cannot start or is still running after 30
// seconds, so a caller that checks for absent text must also check for some text that has to be
// there.
std::string pdf_text(const QString& file)
{
    QProcess p;
    p.start("pdftotext", {"-enc", "UTF-8", file, "-"});
    if (!p.waitForFinished(30000)) return {};
    return p.readAllStandardOutput().toStdString();
}

// Each test gets its own clock, prompt script, temporary directory and vault, so answers queued or
// scores written in one test do not reach the next. The clock is declared first and therefore
// outlives the other members.
class AnalysisWindows : public ::testing::Test {
protected:
    FixedClock clock{"2025-06-15T10:30:00"};
    qf::testing::ScriptedPrompts prompts;
    QTemporaryDir dir;
    // Both entries share the password "abc" and the username "ann". The password is short but
    // appears nowhere in the expected report text, which lets a plain substring search prove that
    // it is not shown.
    Json vault = {{"version", 1},
                  {"entries", Json::array({entry("Mail", "abc", {{"username", "ann"}}),
                                           entry("Bank", "abc", {{"username", "ann"}})})}};
};

TEST_F(AnalysisWindows, ReportWindowShowsTheAuditAndExportsItsText)
{
    const VaultAudit audit = build_vault_audit(vault, "PRO");
    QStringList exported;
    AuditReportWindow window(nullptr, audit, "PRO", [&](const QString& name) { exported << name; });
    EXPECT_EQ(window.windowTitle(), "Audit sécurité du coffre (V14.9)");
    EXPECT_EQ(window.score_label->text(), QString::number(audit.score) + "/100");
    EXPECT_EQ(window.level_label->text(), "Niveau : " + QString::fromStdString(audit.level));
    EXPECT_EQ(window.text_box->toPlainText().toStdString(), audit.text());
    EXPECT_TRUE(window.text_box->isReadOnly());
    EXPECT_EQ(window.text_box->toPlainText().indexOf("abc"), -1) << "no password in the report";

    // No file answer is queued yet, which the scripted prompts treat as a cancelled dialog.
    window.export_button->click();  // the save dialog is cancelled: nothing happens
    EXPECT_TRUE(prompts.texts("info").isEmpty());
    EXPECT_TRUE(exported.isEmpty());

    // The answer has no extension; the window has to add ".txt" itself, as the file read back
    // below shows.
    prompts.file_answers.push_back(dir.filePath("audit"));
    window.export_button->click();
    // The count includes the cancelled attempt: index 0 is the first save dialog, 1 the second
    // save dialog and 2 the success message.
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[0].title, "Exporter rapport d'audit");
    EXPECT_EQ(prompts.shown[2].title, "Export terminé");
    EXPECT_EQ(prompts.shown[2].text, "Rapport exporté avec succès.");
    EXPECT_EQ(qf::core::read_file_bytes(dir.filePath("audit.txt").toStdString()), audit.text());
    // The export callback receives the bare file name, not the full path.
    EXPECT_EQ(exported, QStringList({"audit.txt"}));

    // The "missing" directory is never created, so the write fails. The export callback must stay
    // silent then, which is why the list still holds one name at the end.
    prompts.file_answers.push_back(dir.filePath("missing/audit.txt"));
    window.export_button->click();
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_EQ(prompts.shown.back().title, "Erreur export");
    EXPECT_TRUE(prompts.texts("error")[0].startsWith("Impossible d'exporter : ")) << prompts.texts("error")[0].toStdString();
    EXPECT_EQ(exported.size(), 1);
}

TEST_F(AnalysisWindows, ReportWindowHandsThePdfExportOverAndReportsItsFailure)
{
    QWidget* asked_with = nullptr;
    int calls = 0;
    // The text export callback is left empty because only the PDF button is used. The PDF callback
    // returns normally on the first click and throws on the second, so one window shows both
    // outcomes: silence on success, and an error prompt carrying the exception's text.
    AuditReportWindow window(nullptr, build_vault_audit(vault, "PRO"), "PRO", {}, [&](QWidget* w) {
        asked_with = w;
        if (++calls == 2) throw std::runtime_error("boom");
    });
    window.pdf_button->click();
    EXPECT_EQ(asked_with, &window);
    EXPECT_TRUE(prompts.shown.empty());
    window.pdf_button->click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "error");
    EXPECT_EQ(prompts.shown[0].title, "PDF Export");
    EXPECT_EQ(prompts.shown[0].text, "Erreur : boom");
}

TEST_F(AnalysisWindows, ReportWindowKeys)
{
    QPointer<AuditReportWindow> window = AuditReportWindow::open(nullptr, build_vault_audit(vault, "PRO"), "PRO");
    EXPECT_EQ(window->size(), QSize(620, 480));
    // Keyboard focus needs an active window, and offscreen nothing activates it by itself.
    QApplication::setActiveWindow(window);
    window->export_button->setFocus();
    // The key goes to the window, not to the button, so the save prompt shows that the window
    // passes Return on to whichever button has focus.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "save");
    // Return outside a button does nothing.
    window->text_box->setFocus();
    QTest::keyClick(window->text_box, Qt::Key_Return);
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    QApplication::processEvents();
    // Deferred deletions are not handled by processEvents outside a running event loop, so they
    // are delivered explicitly before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "Escape closes (and deletes) the window";
}

TEST_F(AnalysisWindows, EntryPopupShowsTheEntryAuditAndClosesWithTheKeyboard)
{
    // The password has 8 characters, which gives the "8 caractères" row below. Neither the service
    // nor the username contains the word "password", so a match in any label would be a leak.
    const Json e = entry("Mail", "password", {{"username", "ann@example.org"}});
    QPointer<EntryAuditPopup> popup = show_entry_audit(nullptr, e);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isModal());
    EXPECT_EQ(popup->size(), QSize(480, 420));
    // Equal minimum and maximum sizes mean the user cannot resize the popup.
    EXPECT_EQ(popup->minimumSize(), popup->maximumSize());
    EXPECT_EQ(popup->windowTitle(), "Security Audit — Mail");
    EXPECT_EQ(popup->heading->text(), "🔐 Mail");
    ASSERT_TRUE(popup->username);
    EXPECT_EQ(popup->username->text(), "ann@example.org");
    const EntryAudit audit = audit_entry(e);
    EXPECT_EQ(popup->score->text(), QString::number(audit.score) + "/100");
    EXPECT_EQ(popup->level->text(), QString::fromStdString(audit.level_label));
    ASSERT_EQ(popup->row_values.size(), 3u);
    EXPECT_EQ(popup->row_values[0]->text(), "8 caractères");
    EXPECT_EQ(popup->suggestions.size(), 4u);
    for (QLabel* label : popup->findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("password")) << "no password";

    QApplication::setActiveWindow(popup);
    QTest::keyClick(popup, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());

    // An entry without a username gets no username label, so that pointer stays null. This second
    // popup is closed with Return on its button, the first with Escape.
    popup = show_entry_audit(nullptr, entry("Other", ""));
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->username);
    QApplication::setActiveWindow(popup);
    QTest::keyClick(popup->close_button, Qt::Key_Return);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
}

TEST_F(AnalysisWindows, PdfOptionsStayOpenWhenTheFileDialogIsCancelled)
{
    // The dialog is given a function that returns a pointer to the document rather than a copy, so
    // it works on the fixture's own vault.
    QPointer<PdfExportDialog> dialog = export_pdf_gui(nullptr, [&] { return &vault; }, "PRO");
    EXPECT_EQ(dialog->windowTitle(), "Generate Security Report — PDF");
    EXPECT_EQ(dialog->size(), QSize(440, 280));
    EXPECT_FALSE(dialog->anonymize->isChecked());
    dialog->generate_button->click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Save Security Report");
    // Cancelling the file dialog must leave the options open; the pointer is asserted first
    // because the next line dereferences it.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    dialog->cancel_button->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(AnalysisWindows, PdfOptionsWriteTheReportWithTheChosenMasking)
{
    QPointer<PdfExportDialog> dialog = export_pdf_gui(nullptr, [&] { return &vault; }, "PRO");
    dialog->anonymize->setChecked(true);
    prompts.file_answers.push_back(dir.filePath("report"));
    dialog->generate_button->click();
    // A successful export closes the dialog, and its deletion is delivered here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    // On failure the test output includes the first error prompt, if there is one, to show why no
    // success message appeared.
    ASSERT_EQ(prompts.texts("info").size(), 1) << (prompts.texts("error").isEmpty() ? "" : prompts.texts("error")[0].toStdString());
    EXPECT_EQ(prompts.shown.back().title, "Report Generated");
    EXPECT_EQ(prompts.shown.back().text, "Security report saved to:\n" + dir.filePath("report.pdf") +
                                             "\n\nThe PDF contains no passwords — service names only.");
    const std::string text = pdf_text(dir.filePath("report.pdf"));
    // The masked label must be present and the real name absent. Checking the label first also
    // catches an empty extraction, which would otherwise satisfy the second check.
    EXPECT_NE(text.find("Service-07ED6C"), std::string::npos);
    EXPECT_EQ(text.find("Mail"), std::string::npos);
    // The live document got the computed scores.
    EXPECT_TRUE(vault["entries"][0].contains("security_score"));
}

TEST_F(AnalysisWindows, PdfOptionsReportAFailedWriteWithItsCause)
{
    // The cast gives the lambda a Json* return type, where a bare nullptr would not. The cause
    // expected below is the missing directory, so having no document must not be what stops the
    // export.
    QPointer<PdfExportDialog> dialog = export_pdf_gui(nullptr, [] { return static_cast<Json*>(nullptr); }, "");
    prompts.file_answers.push_back(dir.filePath("missing/report.pdf"));
    dialog->generate_button->click();
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_EQ(prompts.shown.back().title, "Export Failed");
    const QString text = prompts.texts("error")[0];
    EXPECT_TRUE(text.startsWith("Could not generate PDF.\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("No such file or directory")) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing/report.pdf")));
}

}  // namespace
