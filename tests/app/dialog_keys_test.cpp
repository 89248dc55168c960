// Return and Escape in a window through the kit's rules, with real key events
// sent where a user's keys go: the focused child first, the window after.
#include "app/dialog_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace qf::app {
namespace {

// A dialog with a text field and a button (no auto-default, as the
// program's windows have), counting what happened.
struct Window {
    std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
    QLineEdit* field = new QLineEdit(dialog.get());
    QPushButton* button = new QPushButton("Go", dialog.get());
    int clicks = 0;
    int returns = 0;
    int rejects = 0;

    explicit Window(DialogKeys keys, bool count_returns = true)
    {
        auto* col = new QVBoxLayout(dialog.get());
        col->addWidget(field);
        col->addWidget(button);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        QObject::connect(dialog.get(), &QDialog::rejected, [this] { ++rejects; });
        if (count_returns && !keys.on_return) keys.on_return = [this] { ++returns; };
        use_dialog_keys(dialog.get(), std::move(keys));
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
    }
    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        target->setFocus();
        QTest::keyClick(target, key, mods);
        QApplication::processEvents();
    }
};

TEST(DialogKeys, EscapeClosesPassesOnOrIsIgnored)
{
    struct Case {
        EscapeKey escape;
        bool visible_after;
        int rejects;
    };
    for (const Case c : {Case{EscapeKey::close, false, 1}, Case{EscapeKey::pass_on, false, 1},
                         Case{EscapeKey::ignore, true, 0}}) {
        Window w({.escape = c.escape});
        w.press(w.field, Qt::Key_Escape);
        EXPECT_EQ(w.dialog->isVisible(), c.visible_after) << int(c.escape);
        EXPECT_EQ(w.rejects, c.rejects) << int(c.escape);  // close() of a dialog rejects it too
        EXPECT_EQ(w.clicks + w.returns, 0);
    }
}

TEST(DialogKeys, ReturnPressesTheFocusedButtonElseRunsTheWindowsAction)
{
    Window w({});
    w.press(w.button, Qt::Key_Return);
    w.press(w.button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w.clicks, 2);
    EXPECT_EQ(w.returns, 0);
    w.press(w.field, Qt::Key_Return);  // a field leaves Return to the window
    EXPECT_EQ(w.clicks, 2);
    EXPECT_EQ(w.returns, 1);
    EXPECT_TRUE(w.dialog->isVisible());

    // Without pressing buttons, Return on a button is the window's action.
    Window own({.press_focused_button = false});
    own.press(own.button, Qt::Key_Return);
    EXPECT_EQ(own.clicks, 0);
    EXPECT_EQ(own.returns, 1);
}

TEST(DialogKeys, ReturnWithNothingToDoStopsOrPassesOn)
{
    // Swallowed: the dialog's own handling (a default button) never sees it.
    Window swallow({.press_focused_button = false}, false);
    swallow.button->setDefault(true);
    swallow.press(swallow.field, Qt::Key_Return);
    EXPECT_EQ(swallow.clicks, 0);
    EXPECT_TRUE(swallow.dialog->isVisible());

    Window passes({.press_focused_button = false, .return_passes_on = true}, false);
    passes.button->setDefault(true);
    passes.press(passes.field, Qt::Key_Return);
    EXPECT_EQ(passes.clicks, 1) << "QDialog's own Return pressed its default button";
}

TEST(DialogKeys, PlainReturnOnlyLeavesModifiedReturnAlone)
{
    Window w({.press_focused_button = false, .plain_return_only = true});
    w.press(w.field, Qt::Key_Return, Qt::ControlModifier);
    w.press(w.field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(w.returns, 0);
    w.press(w.field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w.returns, 1);
}

TEST(DialogKeys, ADisabledOrHiddenButtonIsNotPressed)
{
    Window w({});
    w.press(w.button, Qt::Key_Space);  // sanity: the button works
    EXPECT_EQ(w.clicks, 1);
    w.button->setFocus();
    w.button->setEnabled(false);
    QTest::keyClick(w.dialog.get(), Qt::Key_Return);
    EXPECT_EQ(w.clicks, 1);
    EXPECT_EQ(w.returns, 1);
}

}  // namespace
}  // namespace qf::app
