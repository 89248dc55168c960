// The merge report window: its text, the export to a text file and its
// failures.
#include "vault/merge_report_window.h"

#include "core/atomic_file.h"
#include "core/clock.h"
#include "support/scripted_prompts.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qf::vault {
namespace {

class MergeReportWindowTest : public ::testing::Test {
protected:
    // The clock is fixed at 14:05:09 on 31 January 2025 because the proposed file name carries a
    // timestamp. Without it the expected name ending in 2025-01-31_14-05-09.txt would change from
    // run to run. The clock is set through static calls, so TearDown resets it for the tests that
    // follow.
    void SetUp() override { core::Clock::set_fixed(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9))); }
    void TearDown() override { core::Clock::reset(); }

    qf::testing::ScriptedPrompts prompts;
    QTemporaryDir dir;
    // Filled by the callback given to the window. It holds the bare file name, not the path, and
    // stays empty when an export is cancelled or fails.
    QStringList exported;
};

TEST_F(MergeReportWindowTest, ShowsTheReportAndExportsItAsText)
{
    const QString text = QString::fromUtf8("Fichier importé : a.ksb\nLigne é");
    MergeReportWindow window(nullptr, text, "PERSO", [this](const QString& name) { exported << name; });
    EXPECT_EQ(window.windowTitle(), "Rapport de fusion du coffre");
    EXPECT_EQ(window.text_box->toPlainText(), text);
    EXPECT_TRUE(window.text_box->isReadOnly());
    EXPECT_EQ(window.proposed_file_name(), "Quillforge_AuditVault_PERSO_2025-01-31_14-05-09.txt");

    prompts.file_answers.push_back(dir.filePath("report"));  // no extension: .txt is added
    window.export_button->click();
    // The bytes are decoded as UTF-8 before the comparison, so the accented letters in the report
    // also check the encoding of the exported file.
    EXPECT_EQ(QString::fromStdString(core::read_file_bytes((dir.filePath("report.txt")).toStdString())), text);
    EXPECT_EQ(exported, QStringList({"report.txt"}));
    ASSERT_EQ(prompts.texts("info").size(), 1);
    EXPECT_EQ(prompts.shown.back().title, "Export terminé");
    EXPECT_EQ(prompts.texts("info")[0], "Rapport exporté avec succès.");
}

TEST_F(MergeReportWindowTest, ACancelledOrFailedExportLeavesTheWindowAsItWas)
{
    MergeReportWindow window(nullptr, "report", "PRO", [this](const QString& name) { exported << name; });
    window.show();
    window.export_button->click();  // cancelled
    EXPECT_TRUE(prompts.texts("info").isEmpty());

    // The parent folders do not exist and the export is not expected to create them, so the write
    // fails after a path was chosen.
    prompts.file_answers.push_back(dir.filePath("missing/folder/r.txt"));
    window.export_button->click();
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_EQ(prompts.shown.back().title, "Erreur export");
    // Checks the fixed start of the message and leaves the reason that follows it open.
    EXPECT_TRUE(prompts.texts("error")[0].startsWith("Impossible d'exporter : "));
    EXPECT_TRUE(exported.isEmpty());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.text_box->toPlainText(), "report");

    window.close_button->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MergeReportWindowTest, ReturnPressesTheFocusedButtonAndEscapeCloses)
{
    MergeReportWindow window(nullptr, "report", "PRO");
    window.show();
    QApplication::setActiveWindow(&window);
    window.export_button->setFocus();
    // The key goes to the window, not to the button, so the window has to pass Return on to
    // whichever button has the focus. No file answer is queued: the dialog is recorded as shown,
    // nothing is exported and the window stays open for the next step.
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_EQ(prompts.shown.size(), 1u) << "the save dialog was asked for";
    EXPECT_EQ(prompts.shown[0].title, "Exporter rapport d'audit");
    window.close_button->setFocus();
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace qf::vault
