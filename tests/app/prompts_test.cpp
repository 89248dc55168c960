#include "support/scripted_prompts.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

TEST(Prompts, TestSeamAnswersWithoutBlocking)
{
    {
        qf::testing::ScriptedPrompts scripted;
        scripted.yes_no_answers = {true};
        scripted.string_answers = {QString("secret")};
        EXPECT_TRUE(qf::app::prompts().ask_yes_no(nullptr, "T", "Q?"));
        EXPECT_EQ(qf::app::prompts().ask_string(nullptr, "T", "P", true).value(), "secret");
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
