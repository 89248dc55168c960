/*
 * Checks how user messages are looked up, filled in and shown. A key and its fields become a text;
 * success and info then appear as toasts on the parent widget, while errors, warnings and
 * questions go to message boxes. ScriptedPrompts takes the place of those boxes, recording what
 * was shown and giving the prepared answers. The wrappers that run a callback build on this: they
 * turn an exception or a refusal into a message and an empty result.
 */
#include "app/feedback.h"

#include "app/ui_kit.h"
#include "common/errors.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace qf::app;

namespace {

// Lists the toasts that are children of the parent as "kind:message", so kind and text are
// compared together.
QStringList toasts(QWidget& parent)
{
    QStringList out;
    for (auto* t : parent.findChildren<Toast*>()) out << t->kind() + ":" + t->message();
    return out;
}

}  // namespace

TEST(UserFeedback, CatalogueAndFields)
{
    // Pins the size of the catalogue; adding or removing a message means changing this number.
    EXPECT_EQ(UserFeedback::MESSAGES().size(), 39u);
    struct Case {
        const char* key;
        UserFeedback::Fields fields;
        const char* text;
    };
    // A text whose fields cannot be filled is returned with its braces instead of failing, both
    // with no fields and with the wrong ones. A key outside the catalogue is returned as the text
    // itself.
    for (const Case& c : {
             Case{"save_success", {}, "Changes saved successfully"},
             Case{"import_success", {{"count", 12}}, "12 entries imported successfully"},
             Case{"save_error", {}, "Failed to save changes: {error}"},  // no field given: braces stay
             Case{"file_not_found", {{"path", "/tmp/x"}}, "File not found: /tmp/x"},
             Case{"not_in_catalogue", {}, "not_in_catalogue"},
             Case{"save_error", {{"other", 1}}, "Failed to save changes: {error}"},  // cannot fill: as it stands
         }) {
        EXPECT_EQ(UserFeedback::message_text(c.key, c.fields).toStdString(), c.text) << c.key;
    }
}

TEST(UserFeedback, KindsPickToastOrBox)
{
    qf::testing::ScriptedPrompts prompts;
    QWidget parent;
    UserFeedback::show(&parent, "save_success", UserFeedback::SUCCESS);
    UserFeedback::show(&parent, "please_wait");  // info by default
    UserFeedback::show(&parent, "load_error", UserFeedback::ERROR, {{"error", "disk"}});
    UserFeedback::show(&parent, "password_weak", UserFeedback::WARNING);
    // An unknown kind is dropped silently; the checks below count two toasts and two boxes, which
    // leaves no room for this call.
    UserFeedback::show(&parent, "save_success", "shout");  // unknown kind: nothing
    EXPECT_EQ(toasts(parent), (QStringList{"success:Changes saved successfully", "info:Please wait..."}));
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].kind, "error");
    EXPECT_EQ(prompts.shown[0].title, "Error");
    EXPECT_EQ(prompts.shown[0].text, "Failed to load data: disk");
    EXPECT_EQ(prompts.shown[1].kind, "warning");
    EXPECT_EQ(prompts.shown[1].title, "Warning");

    UserFeedback::show_with_details(&parent, "Oops", "It broke", "stack");
    EXPECT_EQ(prompts.shown.back().title, "Oops");
    EXPECT_EQ(prompts.shown.back().text, "It broke\n\nDetails:\nstack");

    // Answers are used up in order, so the first question gets yes and the second no.
    prompts.yes_no_answers = {true, false};
    EXPECT_TRUE(UserFeedback::confirm(&parent, "delete_confirm"));
    EXPECT_FALSE(UserFeedback::confirm(&parent, "delete_confirm"));
    EXPECT_EQ(prompts.shown.back().title, "Confirmation");
    EXPECT_EQ(prompts.shown.back().text, "Are you sure you want to delete this item?");
}

// By default exactly one item must be selected: 0 and 2 are refused with different warnings. The
// third argument permits several, so 2 passes and no prompt is added.
TEST(UserFeedback, SelectionAndResults)
{
    qf::testing::ScriptedPrompts prompts;
    QWidget parent;
    EXPECT_FALSE(UserFeedback::validate_selection(&parent, 0));
    EXPECT_FALSE(UserFeedback::validate_selection(&parent, 2));
    EXPECT_TRUE(UserFeedback::validate_selection(&parent, 1));
    const std::size_t shown = prompts.shown.size();
    EXPECT_TRUE(UserFeedback::validate_selection(&parent, 2, true));
    EXPECT_EQ(prompts.shown.size(), shown);  // nothing shown
    EXPECT_EQ(prompts.texts("warning"), (QStringList{"Please select an item first", "Please select only one item"}));

    UserFeedback::show_action_result(&parent, false, "ok", "export_error");
    // Without an error text, "Unknown error" fills the field, so the user does not see a raw
    // "{error}".
    EXPECT_EQ(prompts.texts("error").back(), "Export failed: Unknown error");
    UserFeedback::show_action_result(&parent, false, "ok", "export_error", std::string("no space"));
    EXPECT_EQ(prompts.texts("error").back(), "Export failed: no space");
    UserFeedback::show_action_result(&parent, true, "Exported!", "export_error");
    EXPECT_EQ(toasts(parent), QStringList{"success:Exported!"});
}

TEST(UserFeedback, OperationsAndWrappers)
{
    qf::testing::ScriptedPrompts prompts;
    QWidget parent;
    auto ok = UserFeedback::operation_with_feedback(&parent, [] { return 7; }, "save_success", "save_error", "Working");
    EXPECT_EQ(ok, 7);
    // The exception does not leave the wrapper: its text fills {error} and the result is empty. No
    // progress text is given here, so the two toasts checked below both come from the first
    // operation.
    auto failed = UserFeedback::operation_with_feedback(
        &parent, []() -> int { throw qf::ValueError("bad value"); }, "save_success", "save_error");
    EXPECT_FALSE(failed);
    EXPECT_EQ(prompts.texts("error").back(), "Failed to save changes: bad value");
    EXPECT_EQ(toasts(parent), (QStringList{"info:Working", "success:Changes saved successfully"}));

    int runs = 0;
    // Without a selection the callback must not run, which the unchanged counter proves. With one,
    // its return value is handed back: ++runs gives 1.
    EXPECT_FALSE(UserFeedback::require_selection(&parent, false, [&] { ++runs; }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(prompts.texts("warning").back(), "Please select an item first");
    EXPECT_EQ(UserFeedback::require_selection(&parent, true, [&] { return ++runs; }), 1);

    auto handled = UserFeedback::with_error_handling(&parent, "delete_entry", []() -> int {
        throw qf::RuntimeError("locked");
    });
    EXPECT_FALSE(handled);
    EXPECT_EQ(prompts.shown.back().title, "Error");
    EXPECT_EQ(prompts.shown.back().text, "Operation failed: locked");
    // A custom error text replaces the default completely, so the exception's "y" does not appear.
    // The empty argument before it means no success message.
    UserFeedback::with_error_handling(&parent, "x", [] { throw qf::RuntimeError("y"); }, {}, "Custom failure");
    EXPECT_EQ(prompts.shown.back().text, "Custom failure");
    EXPECT_EQ(UserFeedback::with_error_handling(&parent, "x", [] { return 3; }, "Done"), 3);

    prompts.yes_no_answers = {false, true};
    EXPECT_FALSE(UserFeedback::confirm_action(&parent, "Sure?", [&] { ++runs; }));
    EXPECT_TRUE(UserFeedback::confirm_action(&parent, "Sure?", [&] { ++runs; }));
    // One run from require_selection() above and one from the confirmed action; the refused one
    // adds nothing.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(prompts.shown.back().text, "Sure?");
}
