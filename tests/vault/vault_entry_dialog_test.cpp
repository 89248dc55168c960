// The entry form driven from the keyboard: Return never presses a button
// (the favourite flag moves only on a click), the tag field takes Return as
// "add this tag", Escape cancels.
#include "support/scripted_prompts.h"
#include "vault/tags_widget.h"
#include "vault/vault_entry_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace qf;
using qf::vault::VaultEntryDialog;

namespace {

// Holds one entry dialog per test and sends it key events. A test calls open() first, because the
// other members use the dialog it creates.
class EntryDialogKeys : public ::testing::Test {
protected:
    void open(const std::optional<Json>& record = std::nullopt)
    {
        // The dialog has no parent, so the unique_ptr is its sole owner. A second call would
        // destroy the earlier dialog.
        dialog = std::make_unique<VaultEntryDialog>(nullptr, "New Entry", record);
        dialog->show();
        QApplication::processEvents();
    }
    // Types into a field and presses Return there, as a user would.
    void type_and_return(QWidget* field, const QString& text)
    {
        // The text goes in as separate key clicks, so the field's own key handling runs, unlike
        // with setText().
        field->setFocus();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }

    // Declared before the dialog so that it is destroyed after it, and the scripted prompts stay
    // in place for the dialog's whole life.
    qf::testing::ScriptedPrompts prompts;
    std::unique_ptr<VaultEntryDialog> dialog;
};

}  // namespace

TEST_F(EntryDialogKeys, ReturnInAnyFieldLeavesTheFavouriteAloneAndTheTagFieldAddsItsTag)
{
    open();
    // QDialog presses its default button when Return reaches it from a field, so none of the
    // buttons may be the default.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault()) << b->text().toStdString();

    type_and_return(dialog->tags_widget->input(), "work");
    type_and_return(dialog->entry_service, "GitHub");
    type_and_return(dialog->entry_username, "alice");
    type_and_return(dialog->entry_password, "pw");
    // The tag field was emptied when "work" was added, so this keypad Enter falls on an empty
    // field and must add no blank or second tag.
    QTest::keyClick(dialog->tags_widget->input(), Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::processEvents();

    EXPECT_TRUE(dialog->isVisible());  // Return closed nothing
    EXPECT_FALSE(dialog->favorite());
    EXPECT_EQ(dialog->btn_favorite->text(), "  Add to Favorites");
    EXPECT_EQ(dialog->tags_widget->get_tags(), QStringList{"work"});
    EXPECT_TRUE(dialog->tags_widget->input()->text().isEmpty());

    // OK works by a click, which shows that the form was acceptable all along and that Return had
    // simply not submitted it.
    dialog->btn_ok->click();
    ASSERT_TRUE(dialog->result.has_value());
    EXPECT_EQ((*dialog->result)["favorite"], false);
    // The result uses the form's key "name" for the service field, not the record's key "service".
    EXPECT_EQ((*dialog->result)["name"], "GitHub");
    EXPECT_EQ((*dialog->result)["tags"], Json::array({"work"}));
}

TEST_F(EntryDialogKeys, ReturnKeepsTheStarOfAnEditedFavouriteAndOnlyAClickMovesIt)
{
    // The record is already a favourite, so a Return that pressed the star would turn it off and
    // be noticed.
    open(Json{{"service", "Bank"}, {"favorite", true}});
    type_and_return(dialog->entry_site, "bank.example");
    type_and_return(dialog->entry_category, "Finance");
    EXPECT_TRUE(dialog->favorite());
    dialog->btn_favorite->click();
    EXPECT_FALSE(dialog->favorite());
    dialog->btn_ok->click();
    ASSERT_TRUE(dialog->result.has_value());
    EXPECT_EQ((*dialog->result)["favorite"], false);
}

TEST_F(EntryDialogKeys, EscapeCancelsWithoutResult)
{
    open();
    dialog->entry_service->setFocus();
    // Text is typed first, so the empty result below shows that Escape drops what was entered.
    QTest::keyClicks(dialog->entry_service, "Mail");
    QTest::keyClick(dialog->entry_service, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->result.has_value());
}
