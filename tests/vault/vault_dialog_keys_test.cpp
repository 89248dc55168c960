// Return in the vault's dialogs, sent as a real key event to the focused
// child of the shown window: which dialogs press the focused button, which
// run their own action, which do nothing. (Escape and Return in a field are
// in each dialog's own tests.)
#include "support/scripted_prompts.h"
#include "support/toast_capture.h"
#include "vault/change_password_dialog.h"
#include "vault/rotation_dialog.h"
#include "vault/secure_password_dialog.h"
#include "vault/vault_entry_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace qf::vault;

namespace {

// Each case opens one window, sends one key to one child, then checks whether the window is still
// visible and what it did. The cases share the save counter and the toast capture, so the loop
// resets both before each window opens.
TEST(VaultDialogKeys, ReturnPressesTheFocusedButtonRunsTheActionOrDoesNothing)
{
    QWidget page;
    qf::testing::ScriptedPrompts prompts;
    qf::testing::ToastCapture toasts;
    int saves = 0;
    // Stands in for the rotation dialog's save callback. It only counts, so a count of 0 shows
    // that Return on Cancel never reached the save path.
    const auto count_saves = [&](const QString&, bool, int, int, bool) { ++saves; };

    struct Case {
        const char* what;
        // Builds and shows the window; returns it and the child the key goes to.
        std::function<std::pair<QWidget*, QWidget*>()> open;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // Whether the window must still be visible after the key. Only the rotation case expects
        // it to close.
        bool open_after;
        // What the window did, checked once the key is handled.
        std::function<void(QWidget* window)> check;
    };
    const Case cases[] = {
        {"rotation: Return on Cancel cancels, saving nothing",
         [&] {
             auto* d = RotationDialog::show(&page, "id", "Bank", std::nullopt, count_saves);
             return std::pair<QWidget*, QWidget*>{d, d->cancel_button()};
         },
         Qt::Key_Return, Qt::NoModifier, false, [&](QWidget*) { EXPECT_EQ(saves, 0); }},
        {"entry: Return on OK presses nothing",
         [&] {
             auto* d = new VaultEntryDialog(&page, "New Entry", std::nullopt);
             // OK accepts a form that has a service name, so filling one in makes the missing
             // result mean that the button was not pressed, not that the form was refused.
             d->entry_service->setText("Mail");
             return std::pair<QWidget*, QWidget*>{d, d->btn_ok};
         },
         Qt::Key_Return, Qt::NoModifier, true,
         [](QWidget* w) { EXPECT_FALSE(static_cast<VaultEntryDialog*>(w)->result.has_value()); }},
        {"entry: keypad Enter on Cancel presses nothing",
         [&] {
             auto* d = new VaultEntryDialog(&page, "New Entry", std::nullopt);
             return std::pair<QWidget*, QWidget*>{d, d->btn_cancel};
         },
         Qt::Key_Enter, Qt::KeypadModifier, true, [](QWidget*) {}},
        {"password prompt: Ctrl+Return in the field validates nothing",
         [&] {
             auto* d = new SecurePasswordDialog(&page);
             d->entry()->setText("secret");
             return std::pair<QWidget*, QWidget*>{d, d->entry()};
         },
         Qt::Key_Return, Qt::ControlModifier, true,
         [](QWidget* w) { EXPECT_FALSE(static_cast<SecurePasswordDialog*>(w)->result_text().has_value()); }},
        {"master change: Return on a reveal button reveals, validating nothing",
         [&] {
             auto* d = new ChangePasswordDialog(&page);
             return std::pair<QWidget*, QWidget*>{d, d->reveal_button(0)};
         },
         Qt::Key_Return, Qt::NoModifier, true,
         [&](QWidget* w) {
             // Validating these empty fields would raise a toast, as the next case shows, so an
             // empty capture means Return went to the reveal button alone.
             EXPECT_TRUE(toasts.shown.empty());
             EXPECT_EQ(static_cast<ChangePasswordDialog*>(w)->old_field()->echoMode(), QLineEdit::Normal);
         }},
        {"master change: Return on Validate validates once",
         [&] {
             auto* d = new ChangePasswordDialog(&page);
             // The fields are left empty, so one validation fails with one toast and the dialog
             // stays open. Two toasts would mean that the key both pressed the button and ran the
             // dialog's own Return action.
             return std::pair<QWidget*, QWidget*>{d, d->validate_button()};
         },
         Qt::Key_Return, Qt::NoModifier, true, [&](QWidget*) { EXPECT_EQ(toasts.shown.size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        saves = 0;
        toasts.shown.clear();
        auto [window, target] = c.open();
        // The rotation dialog deletes itself after closing, so the window is watched through a
        // QPointer, which turns null if that happens during the event processing below.
        QPointer<QWidget> alive(window);
        window->show();
        QApplication::setActiveWindow(window);
        target->setFocus();
        // Stops here if the child did not take the focus, since the key would then prove nothing
        // about a focused button.
        ASSERT_EQ(window->focusWidget(), target);
        QTest::keyClick(target, c.key, c.mods);
        QApplication::processEvents();
        EXPECT_EQ(alive && alive->isVisible(), c.open_after);
        // The checks that read the window belong to cases that leave it open. The rotation check
        // looks at the counter alone.
        c.check(window);
        // Deleting a null pointer does nothing, so this holds for a window already gone. The
        // others are children of the page and would pile up there until the test ends.
        delete alive.data();
    }
}

}  // namespace
