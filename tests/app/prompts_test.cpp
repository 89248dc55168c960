#include "support/scripted_prompts.h"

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
