/*
 * Checks the layer through which the program asks its questions, both with scripted answers and
 * with the real Qt dialogs. A scripted object takes the place of the global `prompts()` for its
 * lifetime, so code under test never blocks. The real message box and text prompt are built but
 * not run, and their properties are inspected. The file dialogs do run, and a timer closes them.
 */
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

TEST(Prompts, TestSeamAnswersWithoutBlocking)
{
    {
        qf::testing::ScriptedPrompts scripted;
        scripted.yes_no_answers = {true};
        scripted.string_answers = {QString("secret")};
        EXPECT_TRUE(qf::app::prompts().ask_yes_no(nullptr, "T", "Q?"));
        EXPECT_EQ(qf::app::prompts().ask_string(nullptr, "T", "P", true).value(), "secret");
        // The one scripted answer is used up, so the next question comes back without a value,
        // like a cancelled dialog.
        EXPECT_FALSE(qf::app::prompts().ask_string(nullptr, "T", "P").has_value());
        qf::app::prompts().show_error(nullptr, "Err", "boom");
        EXPECT_EQ(scripted.texts("error"), QStringList{"boom"});
        EXPECT_EQ(&qf::app::prompts(), &scripted);
    }
    // The real dialogs are back once the scripted prompts are gone.
    EXPECT_EQ(dynamic_cast<qf::testing::ScriptedPrompts*>(&qf::app::prompts()), nullptr);
}

TEST(Prompts, RealBoxesShowMarkupAsPlainText)
{
    // By default Qt guesses whether a text is markup and would render this one. Names and messages
    // from outside must appear literally, so every label is pinned to plain text.
    const QString hostile = "<b>bold</b><img src=\"x\"> & <a href=\"http://evil\">link</a>";
    const auto box = qf::app::make_message_box(nullptr, QMessageBox::Critical, "Error", hostile, QMessageBox::Ok);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), hostile);

    const auto prompt = qf::app::make_text_prompt(nullptr, "Title", hostile, true, "initial");
    const auto labels = prompt->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(prompt->labelText(), hostile);
    EXPECT_EQ(prompt->textEchoMode(), QLineEdit::Password);
    EXPECT_EQ(prompt->textValue(), "initial");
}

TEST(Prompts, RealFileDialogsWriteNoQtSettingsFile)
{
    // Qt's file dialog would record its folders in the user's Qt settings
    // (~/.config/QtProject.conf, readable by all).
    QTemporaryDir config;
    const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
    // Must be set before the first dialog opens, so that whatever Qt writes lands in the empty
    // temporary folder, where it can be noticed.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QTimer closer;  // each dialog is closed as soon as it shows
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
        }
    });
    // Each call below blocks in its own event loop. The timer has to be running beforehand, since
    // it fires inside that loop and rejects the dialog.
    closer.start(50);

    qf::app::Prompts real;
    // A rejected dialog returns an empty path.
    EXPECT_TRUE(real.get_save_file_name(nullptr, "Save", "export.csv", "CSV (*.csv)").isEmpty());
    EXPECT_TRUE(real.get_open_file_name(nullptr, "Open", "CSV (*.csv)", config.path()).isEmpty());
    EXPECT_TRUE(real.get_existing_directory(nullptr, "Folder").isEmpty());
    closer.stop();

    EXPECT_TRUE(QDir(config.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // Asks Qt for the path it would use, so the check holds even where the settings are not kept
    // under the temporary folder.
    const QString qt_settings = QSettings(QSettings::UserScope, "QtProject").fileName();
    EXPECT_FALSE(QFileInfo::exists(qt_settings)) << qt_settings.toStdString();
    // A null value means the variable was not set at all, which differs from being set to empty,
    // so it is removed rather than restored as an empty string.
    if (old_config.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", old_config);
}
