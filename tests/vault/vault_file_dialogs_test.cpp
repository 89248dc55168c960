// The change-password dialog, the rotation dialog and the backup browser's
// windows, driven by their buttons and by the keyboard.
#include "app/ui_kit.h"
#include "support/scripted_prompts.h"
#include "vault/backup_windows.h"
#include "vault/change_password_dialog.h"
#include "vault/rotation_dialog.h"
#include "support/toast_capture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace qf::vault;
using qf::Json;

namespace {

using ToastLog = qf::testing::ToastCapture;

// Replaces a field's text directly, without key events or focus, so filling a field cannot trigger
// the dialog's keyboard handling.
void type(QLineEdit* field, const QString& text)
{
    field->clear();
    field->insert(text);
}

TEST(ChangePasswordDialog, ChecksInOrderAndStaysOpenOnAFailure)
{
    struct Case {
        const char* old_pw;
        const char* new_pw;
        const char* confirm;
        const char* toast;
    };
    // The rows follow the order of the checks: old password present, new one long enough,
    // confirmation equal, new one different from the old. The first row breaks several rules and
    // must report just the first. "ééééé" is 5 characters but 10 bytes in UTF-8, so its refusal
    // shows that characters are counted.
    const Case cases[] = {
        {"", "", "", "Old password is required"},
        {"", "abcdef", "abcdef", "Old password is required"},
        {"current", "abcde", "abcde", "New password must be at least 6 characters"},
        {"current", "ééééé", "ééééé", "New password must be at least 6 characters"},
        {"current", "abcdef", "abcdeg", "Passwords don't match"},
        {"same-pw", "same-pw", "same-pw", "New password must be different from old password"},
    };
    QWidget page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        // A fresh capture and a fresh dialog for each row, so the one toast expected below belongs
        // to this row alone.
        ToastLog toasts;
        ChangePasswordDialog dialog(&page);
        dialog.open();
        type(dialog.old_field(), QString::fromUtf8(c.old_pw));
        type(dialog.new_field(), QString::fromUtf8(c.new_pw));
        type(dialog.confirm_field(), QString::fromUtf8(c.confirm));
        QTest::mouseClick(dialog.validate_button(), Qt::LeftButton);
        ASSERT_EQ(toasts.shown.size(), 1u);
        EXPECT_EQ(toasts.shown[0].first, "error");
        EXPECT_EQ(toasts.shown[0].second, c.toast);
        // After a refusal the user can correct the fields: the dialog stays open and holds no
        // result.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.result_pair());
    }
}

TEST(ChangePasswordDialog, ValidPairIsReturnedAndTheFieldsEmptied)
{
    QWidget page;
    ToastLog toasts;
    ChangePasswordDialog dialog(&page);
    EXPECT_EQ(dialog.windowTitle(), "Change Master Password");
    EXPECT_EQ(dialog.size(), QSize(500, 400));
    dialog.open();
    EXPECT_EQ(dialog.old_field()->echoMode(), QLineEdit::Password);
    // Neither button is the default, so when Return validates below, it is not QDialog pressing
    // its default button.
    EXPECT_FALSE(dialog.validate_button()->isDefault() || dialog.cancel_button()->isDefault());
    type(dialog.old_field(), "current");
    type(dialog.new_field(), "sixsix");
    type(dialog.confirm_field(), "sixsix");
    // Return in a field validates.
    QTest::keyClick(dialog.confirm_field(), Qt::Key_Return);
    EXPECT_TRUE(toasts.shown.empty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.result_pair());
    // The pair is a value kept apart from the fields, so it is still readable after they have been
    // emptied.
    EXPECT_EQ(*dialog.result_pair(), (MasterPasswordPair{"current", "sixsix"}));
    EXPECT_TRUE(dialog.old_field()->text().isEmpty());
    EXPECT_TRUE(dialog.new_field()->text().isEmpty());
}

TEST(ChangePasswordDialog, CancelEscapeAndRevealButtons)
{
    QWidget page;
    ToastLog toasts;
    {
        ChangePasswordDialog dialog(&page);
        dialog.open();
        type(dialog.old_field(), "current");
        // Escape must do more than close the dialog: the old password typed above is wiped from
        // its field as well.
        QTest::keyClick(dialog.old_field(), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.result_pair());
        EXPECT_TRUE(dialog.old_field()->text().isEmpty());
    }
    {
        ChangePasswordDialog dialog(&page);
        dialog.open();
        // The three fields hold a valid set, so if Return ran the validation instead of pressing
        // Cancel, there would be a result.
        type(dialog.old_field(), "current");
        type(dialog.new_field(), "sixsix");
        type(dialog.confirm_field(), "sixsix");
        // Return on the focused Cancel button cancels.
        dialog.cancel_button()->setFocus();
        QTest::keyClick(dialog.cancel_button(), Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.result_pair());
    }
    ChangePasswordDialog dialog(&page);
    dialog.open();
    // Button 1 belongs to the new password and flips the confirmation along with it. Button 0
    // flips the old password alone, and button 2 the confirmation alone.
    QTest::mouseClick(dialog.reveal_button(1), Qt::LeftButton);
    EXPECT_EQ(dialog.old_field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.new_field()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.confirm_field()->echoMode(), QLineEdit::Normal);
    // The confirmation was revealed by button 1, so its own button now hides it: it turns the
    // current state round whatever set it.
    QTest::mouseClick(dialog.reveal_button(2), Qt::LeftButton);
    EXPECT_EQ(dialog.confirm_field()->echoMode(), QLineEdit::Password) << "a flip, not a reveal";
    QTest::mouseClick(dialog.reveal_button(0), Qt::LeftButton);
    EXPECT_EQ(dialog.old_field()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(toasts.shown.empty());
}

TEST(ChangePasswordDialog, ScriptedPromptsAnswerForPageTests)
{
    QWidget page;
    ToastLog toasts;
    qf::testing::ScriptedPrompts prompts;
    // With scripted prompts in place the function asks two questions, old and new password, with
    // no confirmation, and returns the pair without a window to drive.
    prompts.string_answers = {QString("current"), QString("sixsix")};
    EXPECT_EQ(show_change_password_dialog(&page), (MasterPasswordPair{"current", "sixsix"}));
    // "short" has 5 characters, so the scripted way applies the same length rule and gives the
    // same toast as the dialog.
    prompts.string_answers = {QString("current"), QString("short")};
    EXPECT_FALSE(show_change_password_dialog(&page));
    ASSERT_EQ(toasts.shown.size(), 1u);
    EXPECT_EQ(toasts.shown[0].second, "New password must be at least 6 characters");
    // One answer for two questions: the second prompt finds none and counts as cancelled. No toast
    // is expected for that.
    prompts.string_answers = {QString("current")};
    EXPECT_FALSE(show_change_password_dialog(&page)) << "cancelled at the second prompt";
    // Three calls with two prompts each. The prompt left without an answer is recorded too.
    EXPECT_EQ(prompts.texts("string").size(), 6);
}

// The arguments of one call of the rotation dialog's save callback, in the order the callback
// receives them.
struct SaveCall {
    QString id;
    bool enabled;
    int interval;
    int notice;
    bool auto_generate;
};

TEST(RotationDialog, WithoutARecord)
{
    QWidget parent;
    std::vector<SaveCall> calls;
    // The dialog deletes itself after it closes, so it is held by a QPointer, which becomes null
    // then. The test must not delete it.
    QPointer<RotationDialog> dialog = RotationDialog::show(
        &parent, "id-1", "Mail", std::nullopt,
        [&](const QString& id, bool on, int interval, int notice, bool gen) { calls.push_back({id, on, interval, notice, gen}); });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("🔄 Auto-Rotation Configuration"));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_FALSE(dialog->enable_switch()->isChecked());
    // Without a record the boxes start at 90 and 7 days, rotation is off and automatic generation
    // is on.
    EXPECT_EQ(dialog->interval_box()->currentText(), "90");
    EXPECT_EQ(dialog->notice_box()->currentText(), "7");
    EXPECT_TRUE(dialog->auto_generate_box()->isChecked());
    // There is no next rotation to show without a record, so the label is not created and its
    // accessor returns null.
    EXPECT_EQ(dialog->next_rotation_label(), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("header")->text(), QString::fromUtf8("🔄 Auto-Rotation: Mail"));

    dialog->enable_switch()->setChecked(true);
    // The box takes free text besides its listed values, and spaces around the number are ignored,
    // so 45 reaches the callback.
    dialog->interval_box()->setCurrentText(" 45 ");
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, "id-1");
    EXPECT_TRUE(calls[0].enabled);
    EXPECT_EQ(calls[0].interval, 45);
    EXPECT_EQ(calls[0].notice, 7);
    EXPECT_TRUE(calls[0].auto_generate);
    // Deletion is posted as an event that waits for an event loop. The test runs none, so the
    // event is delivered by hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "closed and deleted after saving";
}

TEST(RotationDialog, WithAnEnabledRecordAndRefusedValues)
{
    QWidget parent;
    ToastLog toasts;
    std::vector<SaveCall> calls;
    // Makes the callback throw until it is cleared, so one dialog can go through refused values, a
    // failing store and a successful save.
    bool fail = true;
    const Json record = qf::json_loads(R"({"enabled": true, "interval_days": 30, "notify_days_before": 14,
        "next_rotation": "2026-06-10T17:07:35.482113", "auto_generate": false})");
    QPointer<RotationDialog> dialog = RotationDialog::show(
        &parent, "id-2", "Bank", record, [&](const QString& id, bool on, int interval, int notice, bool gen) {
            if (fail) throw std::runtime_error("store unavailable");
            calls.push_back({id, on, interval, notice, gen});
        });
    EXPECT_TRUE(dialog->enable_switch()->isChecked());
    EXPECT_EQ(dialog->interval_box()->currentText(), "30");
    EXPECT_EQ(dialog->notice_box()->currentText(), "14");
    EXPECT_FALSE(dialog->auto_generate_box()->isChecked());
    ASSERT_NE(dialog->next_rotation_label(), nullptr);
    // The record holds a full time with microseconds, but the label shows the date alone.
    EXPECT_EQ(dialog->next_rotation_label()->text(), QString::fromUtf8("🔄 Next rotation: 2026-06-10"));

    // Values just outside the range (-1 and 36501), texts that are not plain whole numbers, an
    // empty text, and a number too large for a 32-bit int.
    for (const char* bad : {"abc", "-1", "36501", "4.5", "", "1e3", "99999999999"}) {
        SCOPED_TRACE(bad);
        toasts.shown.clear();
        dialog->notice_box()->setCurrentText(bad);
        EXPECT_FALSE(dialog->save());
        ASSERT_EQ(toasts.shown.size(), 1u);
        EXPECT_EQ(toasts.shown[0].first, "error");
        // The message names both ends of the range, which tells this refusal from the "store
        // unavailable" failure of the callback.
        EXPECT_TRUE(toasts.shown[0].second.contains("0") && toasts.shown[0].second.contains("36,500"));
        EXPECT_TRUE(dialog->isVisible());
    }
    // Both ends of the range are accepted, 0 as well as 36500, and spaces around the number are
    // ignored.
    EXPECT_EQ(parse_rotation_days(" 36500 "), 36500);
    EXPECT_EQ(parse_rotation_days("0"), 0);

    dialog->notice_box()->setCurrentText("3");
    // The value 3 is valid here, so the callback is reached and throws. save() turns the exception
    // into false instead of letting it out.
    EXPECT_FALSE(dialog->save()) << "a failing callback leaves the window open";
    EXPECT_TRUE(dialog->isVisible());
    fail = false;
    // Return (outside a button) saves.
    QTest::keyClick(dialog->interval_box(), Qt::Key_Return);
    // One recorded call: the refused values never got into the list, nor did the attempt that
    // threw.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].notice, 3);
    EXPECT_FALSE(calls[0].auto_generate);
}

TEST(RotationDialog, CancelAndEscapeCallNothing)
{
    QWidget parent;
    int calls = 0;
    // Shared by both dialogs, so a save from either one would show in the final count.
    auto count = [&](const QString&, bool, int, int, bool) { ++calls; };
    QPointer<RotationDialog> first = RotationDialog::show(&parent, "a", "A", std::nullopt, count);
    QTest::mouseClick(first->cancel_button(), Qt::LeftButton);
    QPointer<RotationDialog> second = RotationDialog::show(&parent, "b", "B", std::nullopt, count);
    QTest::keyClick(second->interval_box(), Qt::Key_Escape);
    // One delivery handles the deletions posted by both dialogs, since a null receiver means
    // events for any object.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(calls, 0);
}

TEST(BackupWindows, ShowTheCatalogsValuesAndCloseWithTheKeyboard)
{
    QWidget page;
    QPointer<BackupDetailsWindow> details =
        show_backup_details(&page, "vault_pro_2026-03-12_17-07-35.ksb",
                            {{"Timestamp", "2026-03-12_17-07-35"}, {"Compressed", "False"}});
    EXPECT_EQ(details->windowTitle(), QString::fromUtf8("Détails de la sauvegarde"));
    EXPECT_FALSE(details->isModal());
    EXPECT_EQ(details->findChild<QLabel*>("header")->text(),
              QString::fromUtf8("📦 vault_pro_2026-03-12_17-07-35.ksb"));
    QStringList values;
    for (QLabel* label : details->findChildren<QLabel*>("value")) values << label->text();
    EXPECT_EQ(values, (QStringList{"2026-03-12_17-07-35", "False"}));
    // The three windows are closed in three ways: Escape here, Return on the close button for the
    // comparison, and a mouse click for the statistics.
    QTest::keyClick(details, Qt::Key_Escape);

    BackupComparison comparison;
    comparison.left_name = "10-00-00";
    comparison.right_name = "11-00-00";
    comparison.left_lines = QStringList{"a"};
    comparison.right_lines = QStringList{"b"};
    comparison.difference = QString::fromUtf8("Différence d’entrées : -3");
    // Marks the difference as a loss of entries, which the window shows by drawing its label in
    // #ef4444.
    comparison.difference_negative = true;
    QPointer<BackupCompareWindow> compare = show_backup_comparison(&page, comparison);
    EXPECT_EQ(compare->size(), QSize(700, 600));
    EXPECT_TRUE(compare->difference_label()->styleSheet().contains("#ef4444"));
    QTest::keyClick(compare->close_button(), Qt::Key_Return);

    // The second list is empty, so the window must show the text "Aucune donnée" in place of its
    // rows.
    QPointer<BackupStatsWindow> stats = show_backup_statistics(&page, BackupStatisticsView{{{"Total", "0"}}, {}});
    bool no_data = false;
    // The label has no name to look it up by here, so the texts of all labels in the window are
    // searched.
    for (QLabel* label : stats->findChildren<QLabel*>()) no_data = no_data || label->text() == QString::fromUtf8("Aucune donnée");
    EXPECT_TRUE(no_data);
    QTest::mouseClick(stats->close_button(), Qt::LeftButton);

    // The closed windows wait for their posted deletion, so it is delivered here once for all
    // three before the pointers are checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(details);
    EXPECT_FALSE(compare);
    EXPECT_FALSE(stats);
}

}  // namespace
