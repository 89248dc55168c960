/*
 * Drives the template popup, its form dialog and the icon picker through clicks and key presses,
 * without a person at the screen. Choices in the popup reach the page through a callback, while
 * creating, editing and deleting change a store shared by all the windows. After such a change the
 * popup is replaced by a new one, so tests look it up again instead of keeping the old pointer.
 * Closed windows are deleted late, so checks that they are gone need flush first.
 */
#include "generators/coherent_template_dialogs.h"

#include "app/ui_kit.h"
#include "core/password_tools.h"
#include "generators/icon_picker.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qf::generators {
namespace {

namespace fs = std::filesystem;

class TemplateDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A store in a temporary directory starts with the built-in templates alone and leaves the
        // user's own files untouched.
        store = std::make_shared<CoherentTemplates>(fs::path(tmp.path().toStdString()) / ".quillforge");
        systems = core::SYSTEM_LIST;
    }
    void TearDown() override
    {
        core::SYSTEM_LIST = systems;
        // Windows still open belong to `page`; toasts to `main_window`.
    }

    // The page owns the popup, so the returned pointer must not be deleted by the caller. Applied
    // values are collected in `applied`. Activating the window is what lets the keyboard tests
    // give focus to its widgets.
    CoherentTemplatesPopup* open_popup()
    {
        CoherentTemplatesPopup* popup = CoherentTemplatesPopup::open(
            &page, store, [this](const TemplateValues& v) { applied.push_back(v); }, &main_window);
        QApplication::setActiveWindow(popup);
        return popup;
    }
    // The one visible popup.
    static CoherentTemplatesPopup* current_popup()
    {
        CoherentTemplatesPopup* found = nullptr;
        // A closed popup can remain in this list until its deferred deletion, so hidden ones are
        // skipped. Finding a second visible one means the old popup was not closed when the new
        // one opened.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<CoherentTemplatesPopup*>(w); p && p->isVisible()) {
                EXPECT_EQ(found, nullptr) << "two popups open";
                found = p;
            }
        }
        return found;
    }
    // Joins kind and message as "kind:message". Toasts from earlier steps can still be children of
    // the window, which is why later steps in a test look for one text with contains instead of
    // comparing the whole list.
    QStringList toasts()
    {
        QStringList out;
        for (auto* t : main_window.findChildren<app::Toast*>()) out << t->kind() + ":" + t->message();
        return out;
    }
    // deleteLater takes effect only when its event is delivered, and these tests run no event loop
    // of their own. Until this call a closed window still exists and a QPointer to it is not null.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Members are destroyed in reverse order: the page with its windows goes first, then
    // main_window with its toasts, and the directory last, when no window is left to use it.
    QTemporaryDir tmp;
    QWidget main_window;
    QWidget page;
    std::shared_ptr<CoherentTemplates> store;
    std::vector<TemplateValues> applied;
    std::vector<std::string> systems;
    qf::testing::ScriptedPrompts prompts;
};

TEST_F(TemplateDialogs, PopupShowsBuiltInsWithOnlyTheUseButton)
{
    CoherentTemplatesPopup* popup = open_popup();
    EXPECT_EQ(popup->windowTitle(), " Password Templates");
    EXPECT_EQ(popup->size(), QSize(650, 500));
    EXPECT_FALSE(popup->isModal());
    ASSERT_EQ(popup->cards().size(), 3u);
    const auto& work = popup->cards()[0];
    EXPECT_EQ(work.title->text(), "📝 💼 Work Accounts");
    EXPECT_EQ(work.description->text(), "Professional accounts with high security");
    EXPECT_EQ(work.details->text(), "System: WIN  •  Profile: C  •  Validity: 90 days");
    for (const auto& card : popup->cards()) {
        // Built-in templates cannot be changed, so their cards have no edit or remove button and
        // both pointers are null. Test for null before using them on a card.
        EXPECT_EQ(card.use->text(), "OK Use");
        EXPECT_EQ(card.edit, nullptr);
        EXPECT_EQ(card.remove, nullptr);
    }
    // Showing the built-ins must not write anything; the file appears with a first change.
    EXPECT_FALSE(fs::exists(store->templates_file()));
}

TEST_F(TemplateDialogs, ApplyHandsTheValuesToThePageAndCloses)
{
    // A QPointer turns null when the popup is destroyed, which a plain pointer could not show.
    QPointer<CoherentTemplatesPopup> popup = open_popup();
    popup->cards()[0].use->click();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (TemplateValues{"WIN", "C", "90"}));
    EXPECT_EQ(toasts(), QStringList{"success:OK Template applied!"});
    flush();
    EXPECT_TRUE(popup.isNull());
    // An unknown id does nothing at all.
    CoherentTemplatesPopup* again = open_popup();
    again->apply_template("nope");
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_TRUE(again->isVisible());
}

TEST_F(TemplateDialogs, CreateStoresThePresetAndReopensThePopup)
{
    // Set before the popup opens, so the form has to read the shared list and not a fixed one. WIN
    // is preselected although DMZ comes first.
    core::SYSTEM_LIST = {"DMZ", "WIN"};
    CoherentTemplatesPopup* popup = open_popup();
    popup->new_button()->click();
    auto* dialog = popup->findChild<TemplateFormDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "+ New Template");
    EXPECT_EQ(dialog->entry_name->placeholderText(), "e.g., Dev Accounts");
    EXPECT_EQ(dialog->combo_system->currentText(), "WIN");
    EXPECT_EQ(dialog->combo_system->count(), 2);  // the shared list as changed
    EXPECT_EQ(dialog->menu_profile->currentText(), "A");
    EXPECT_EQ(dialog->menu_validity->currentText(), "365");
    EXPECT_EQ(dialog->menu_validity->count(), 6);

    // A name of blanks is refused and the dialog stays.
    dialog->entry_name->setText("   ");
    dialog->btn_ok->click();
    EXPECT_EQ(toasts(), QStringList{"error:[X] Name is required"});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(store->get_all().size(), 3u);

    dialog->entry_name->setText("  Dev ");
    dialog->entry_icon->setText(" [PC] ");
    // Blanks and line breaks at both ends are removed, while the break between the two lines is
    // kept.
    dialog->txt_description->setPlainText("\n  first\nsecond  \n\n");
    dialog->combo_system->setCurrentText("DMZ");
    dialog->menu_profile->setCurrentText("B");
    dialog->menu_validity->setCurrentText("730");
    dialog->btn_ok->click();

    ASSERT_EQ(store->get_all().size(), 4u);
    const CoherentTemplate& made = store->get_all().back();
    EXPECT_EQ(made["name"], "Dev");
    EXPECT_EQ(made["icon"], "[PC]");
    EXPECT_EQ(made["description"], "first\nsecond");
    EXPECT_EQ(store->apply_template(made["id"].get<std::string>()), (TemplateValues{"DMZ", "B", "730"}));
    EXPECT_TRUE(toasts().contains("success:OK Template 'Dev' created!"));

    // The old popup is deleted here, which leaves the reopened one to be found. The new template
    // follows the three built-ins, so its card has index 3, and it has both extra buttons.
    flush();
    CoherentTemplatesPopup* fresh = current_popup();
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(fresh->cards().size(), 4u);
    EXPECT_NE(fresh->cards()[3].edit, nullptr);
    EXPECT_NE(fresh->cards()[3].remove, nullptr);
    EXPECT_EQ(fresh->cards()[3].title->text(), "[PC] Dev");
}

TEST_F(TemplateDialogs, EditKeepsIdentityAndUpdates)
{
    // Q and 45 are deliberately values that the form's menus do not offer.
    const std::string id = store->add_template("Lab", "", "NAS", "Q", "45", "").preset["id"];
    CoherentTemplatesPopup* popup = open_popup();
    popup->cards()[3].edit->click();
    auto* dialog = popup->findChild<TemplateFormDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "✏️ Edit Template");
    EXPECT_EQ(dialog->entry_name->text(), "Lab");
    EXPECT_TRUE(dialog->entry_name->placeholderText().isEmpty());
    EXPECT_EQ(dialog->btn_ok->text(), "OK Save");
    // Values the menus do not list are shown as they are.
    EXPECT_EQ(dialog->menu_profile->currentText(), "Q");
    EXPECT_EQ(dialog->menu_validity->currentText(), "45");

    dialog->entry_name->setText("Lab 2");
    dialog->btn_ok->click();
    EXPECT_EQ(store->get_by_id(id)->at("name"), "Lab 2");
    // An unlisted profile survives saving. If the menu had fallen back to a listed value, renaming
    // the template would have changed its profile unnoticed.
    EXPECT_EQ(store->get_by_id(id)->at("profile"), "Q");
    EXPECT_TRUE(store->get_by_id(id)->contains("updated"));
    EXPECT_TRUE(toasts().contains("success:OK Template 'Lab 2' updated!"));
    flush();
    ASSERT_NE(current_popup(), nullptr);
    // The title is icon, space, name; with an empty icon the leading space remains.
    EXPECT_EQ(current_popup()->cards()[3].title->text(), " Lab 2");

    EXPECT_EQ(current_popup()->edit_template("nope"), nullptr);
    EXPECT_TRUE(toasts().contains("error:[X] Template not found"));
}

TEST_F(TemplateDialogs, DeleteAsksFirst)
{
    store->add_template("Gone", "", "WIN", "A", "365");
    CoherentTemplatesPopup* popup = open_popup();
    // Scripted answers replace the question box, which would otherwise wait for a click. A refusal
    // leaves store and popup as they were and shows no toast, so the same card can be used again
    // below.
    prompts.yes_no_answers = {false};
    popup->cards()[3].remove->click();
    EXPECT_EQ(prompts.shown.back().title, "Delete Template");
    EXPECT_EQ(prompts.shown.back().text, "Are you sure you want to delete this template?");
    EXPECT_EQ(store->get_all().size(), 4u);
    EXPECT_TRUE(toasts().isEmpty());

    prompts.yes_no_answers = {true};
    popup->cards()[3].remove->click();
    EXPECT_EQ(store->get_all().size(), 3u);
    EXPECT_EQ(toasts(), QStringList{"success:OK Template deleted!"});
    flush();
    CoherentTemplatesPopup* fresh = current_popup();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->cards().size(), 3u);

    // The store refuses a built-in even when asked directly.
    prompts.yes_no_answers = {true};
    fresh->delete_template("work");
    EXPECT_TRUE(toasts().contains("error:[X] Cannot delete default template"));
    EXPECT_TRUE(fresh->isVisible());
}

TEST_F(TemplateDialogs, AFailedWriteWarnsInsteadOfSuccess)
{
    // A regular file stands where the store expects its directory, so nothing can be written
    // beneath it.
    const fs::path blocked = fs::path(tmp.path().toStdString()) / "blocked";
    std::ofstream(blocked) << "x";
    store = std::make_shared<CoherentTemplates>(blocked);
    TemplateFormDialog* dialog = TemplateFormDialog::open_create(&page, store, {}, &main_window);
    dialog->entry_name->setText("Kept");
    dialog->btn_ok->click();
    // The new template stays in memory although saving failed, hence four entries, and the warning
    // takes the place of the success toast.
    EXPECT_EQ(store->get_all().size(), 4u);
    EXPECT_EQ(toasts(), QStringList{"warning:" + templates_not_saved_text()});
    EXPECT_TRUE(templates_not_saved_text().contains("until the program ends"));
}

TEST_F(TemplateDialogs, PickReplacesTheIconField)
{
    TemplateFormDialog* dialog = TemplateFormDialog::open_create(&page, store, {}, &main_window);
    dialog->entry_icon->setText("old");
    IconPicker* picker = dialog->pick_icon();
    ASSERT_NE(picker, nullptr);
    // The picker starts from the text already in the field, even if it is not one of its own
    // icons.
    EXPECT_EQ(picker->selected_icon(), "old");
    EXPECT_EQ(picker->parentWidget(), dialog);
    picker->select_icon("[PC]");
    // Selecting an icon changes the picker alone; the field is filled when this button confirms.
    picker->select_button()->click();
    EXPECT_EQ(dialog->entry_icon->text(), "[PC]");
    // Cancelling leaves it alone.
    IconPicker* second = dialog->pick_icon();
    second->select_icon("[SUN]");
    second->cancel_button()->click();
    EXPECT_EQ(dialog->entry_icon->text(), "[PC]");
}

TEST_F(TemplateDialogs, KeyboardInTheForm)
{
    int done = 0;
    TemplateFormDialog* dialog = TemplateFormDialog::open_create(&page, store, [&done] { ++done; }, &main_window);
    QApplication::setActiveWindow(dialog);
    dialog->entry_name->setFocus();
    QTest::keyClicks(dialog->entry_name, "Keys");
    // Return in the description is a line break, not a confirmation.
    dialog->txt_description->setFocus();
    QTest::keyClicks(dialog->txt_description, "a");
    QTest::keyClick(dialog->txt_description, Qt::Key_Return);
    QTest::keyClicks(dialog->txt_description, "b");
    EXPECT_EQ(dialog->txt_description->toPlainText(), "a\nb");
    EXPECT_EQ(store->get_all().size(), 3u);
    // Nor is what the description leaves to the window (Ctrl+Return).
    QTest::keyClick(dialog->txt_description, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(store->get_all().size(), 3u);
    EXPECT_TRUE(dialog->isVisible());
    // Return in the editable system menu confirms, once.
    dialog->combo_system->setFocus();
    // Return in the line edit of the combo box can reach both the box and the dialog. One new
    // template and one callback show that the form was confirmed a single time.
    QTest::keyClick(dialog->combo_system->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(store->get_all().size(), 4u);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(store->get_all().back()["description"], "a\nb");

    // Return in the name field confirms.
    TemplateFormDialog* second = TemplateFormDialog::open_create(&page, store, {}, &main_window);
    QApplication::setActiveWindow(second);
    second->entry_name->setFocus();
    QTest::keyClicks(second->entry_name, "Typed");
    QTest::keyClick(second->entry_name, Qt::Key_Return);
    EXPECT_EQ(store->get_all().size(), 5u);
    EXPECT_EQ(store->get_all().back()["name"], "Typed");

    // Escape cancels; Return on the focused Cancel button cancels too.
    QPointer<TemplateFormDialog> third = TemplateFormDialog::open_create(&page, store, {}, &main_window);
    QApplication::setActiveWindow(third);
    // The name is filled in so that a mistaken confirmation would pass the name check and raise
    // the store from 5 to 6 templates.
    third->entry_name->setText("Never");
    third->entry_name->setFocus();
    QTest::keyClick(third->entry_name, Qt::Key_Escape);
    QPointer<TemplateFormDialog> fourth = TemplateFormDialog::open_create(&page, store, {}, &main_window);
    QApplication::setActiveWindow(fourth);
    fourth->entry_name->setText("Never");
    // Return normally confirms the form, so the focused Cancel button has to take precedence over
    // that.
    fourth->btn_cancel->setFocus();
    QTest::keyClick(fourth->btn_cancel, Qt::Key_Return);
    flush();
    EXPECT_TRUE(third.isNull());
    EXPECT_TRUE(fourth.isNull());
    EXPECT_EQ(store->get_all().size(), 5u);
}

TEST_F(TemplateDialogs, KeyboardInThePopup)
{
    QPointer<CoherentTemplatesPopup> popup = open_popup();
    popup->cards()[1].use->setFocus();
    QTest::keyClick(popup->cards()[1].use, Qt::Key_Return);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (TemplateValues{"NAS", "A", "365"}));
    QPointer<CoherentTemplatesPopup> second = open_popup();
    // Escape closes without applying, so `applied` still holds the one set of values from the
    // Return key above.
    QTest::keyClick(second, Qt::Key_Escape);
    flush();
    EXPECT_TRUE(popup.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(applied.size(), 1u);
}

}  // namespace
}  // namespace qf::generators
