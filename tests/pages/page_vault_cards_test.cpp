// Cards mode of the vault page (the view switch, each card button reaching
// the right record, the details window) and the rotation reminder of the
// selected entry.
#include "support/widgets.h"
#include "components/vault_cards_view.h"
#include "pages/page_vault_support.h"
#include "support/fake_page_host.h"
#include "vault/vault_files_support.h"
#include "vault/password_rotation.h"
#include "vault/rotation_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>

using namespace qf;
using Action = components::VaultCard::Action;
using qf::testing::child;
using qf::testing::field;

namespace {

class VaultCardsModeTest : public qf::testing::VaultPageTest {
protected:
    // Opens a vault with n records whose id, service and password carry the same number, so a test
    // can tell from "pw-2" that the third record was reached.
    void open_with(int n)
    {
        // Replaces the fixture's page with one that has a host, where copies and records arrive.
        // It has to come first, because the vault is opened in this page.
        page = std::make_unique<pages::PageVault>(nullptr, &host);
        create_open_vault("pw-123456");
        for (int i = 0; i < n; ++i) {
            entries().push_back(Json{{"id", "id-" + std::to_string(i)},
                                     {"service", "svc" + std::to_string(i)},
                                     {"category", "Web"},
                                     {"password", "pw-" + std::to_string(i)},
                                     {"security_score", 70}});
        }
        // The records were put straight into the document, so the page shows them only after a
        // refresh.
        page->refresh_table();
    }
    // Null in table mode, where the page has no cards view; the cast passes a null pointer
    // through.
    components::VaultCardsView* cards() { return qobject_cast<components::VaultCardsView*>(page->current_cards_view()); }
    components::VaultCard* card(int i)
    {
        // Cards need not all exist right after the switch, so the rest are built before one is
        // taken by index.
        cards()->build_all();
        return cards()->card(i);
    }
    std::size_t timeline_size() { return page->vault_data["metadata"]["timeline"].size(); }

    qf::testing::FakePageHost host;
};

TEST_F(VaultCardsModeTest, TheViewButtonSwitchesToCardsOfTheEntriesAndBack)
{
    // Switching back must show the same seven records in the table, so the number serves both
    // halves of the test.
    open_with(7);
    EXPECT_TRUE(child<QPushButton>(*page, "vaultViewToggle")->isEnabled());
    page->toggle_view_mode();
    EXPECT_EQ(page->view_mode, "cards");
    EXPECT_EQ(child<QPushButton>(*page, "vaultViewToggle")->text(), " Table View");
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
    // merely because the page is not on screen.
    EXPECT_TRUE(child<QTableView>(*page, "vaultTable")->isHidden());
    EXPECT_TRUE(child<QFrame>(*page, "vaultDetailCard")->isHidden());
    ASSERT_NE(cards(), nullptr);
    cards()->build_all();
    EXPECT_EQ(cards()->cards().size(), 7u);
    EXPECT_EQ(card(6)->entry_data()["id"], "id-6");

    page->toggle_view_mode();
    EXPECT_EQ(page->view_mode, "table");
    // The view is given up when leaving cards mode, so a pointer from cards() must not be kept
    // across a switch.
    EXPECT_EQ(page->current_cards_view(), nullptr);
    EXPECT_EQ(child<QPushButton>(*page, "vaultViewToggle")->text(), "[CARDS] Cards View");
    EXPECT_FALSE(child<QTableView>(*page, "vaultTable")->isHidden());
    EXPECT_FALSE(child<QFrame>(*page, "vaultDetailCard")->isHidden());
    EXPECT_EQ(page->visible_row_count(), 7);

    // Locking while the cards are shown brings the empty table back.
    page->toggle_view_mode();
    page->lock_vault(true);
    EXPECT_EQ(page->view_mode, "table");
    EXPECT_EQ(page->current_cards_view(), nullptr);
    EXPECT_EQ(child<QPushButton>(*page, "vaultViewToggle")->text(), "[CARDS] Cards View");
    EXPECT_EQ(page->visible_row_count(), 0);
}

// The four clicks build on one another: the deletion shifts the records while the cards stay,
// which the later steps rely on.
TEST_F(VaultCardsModeTest, CardButtonsReachTheRecordOfTheirCard)
{
    open_with(4);
    page->toggle_view_mode();
    // Taken after opening, whose own events would otherwise be counted against the copy.
    const std::size_t events = timeline_size();

    // Copy: through the secure clipboard, no vault action and no counter.
    QTest::mouseClick(card(2)->button(Action::Copy), Qt::LeftButton);
    ASSERT_EQ(host.copies.size(), 1u);
    // The third card gives the third record's password, although no table row was selected for it.
    EXPECT_EQ(host.copies[0].text, "pw-2");
    EXPECT_EQ(host.copies[0].source, "vault");
    EXPECT_EQ(toast_texts("success").last(), "Password copied!");
    EXPECT_EQ(timeline_size(), events);
    EXPECT_FALSE(page->vault_data["metadata"].contains("clipboard_copies_24h"));

    // Delete: the card's own record, and that one alone.
    core::core_settings()["confirm_sensitive_actions"] = false;
    // With confirmation switched off above, the click deletes at once and opens no question that
    // would need an answer.
    QTest::mouseClick(card(1)->button(Action::Delete), Qt::LeftButton);
    ASSERT_EQ(entries().size(), 3u);
    EXPECT_EQ(entries()[0]["id"], "id-0");
    EXPECT_EQ(entries()[1]["id"], "id-2");

    // The cards keep what they were built from: the deleted record's card now
    // finds nothing.
    QTest::mouseClick(card(1)->button(Action::Edit), Qt::LeftButton);
    EXPECT_EQ(toast_texts("error").last(), "Entry not found");

    // Edit: opens the entry dialog for the card's record.
    answer_entry_dialog([](vault::VaultEntryDialog& d) { field(d, "entryUsername")->setText("bob"); });
    // The view still has its four cards, so id-3 is card 3, while in the document it has moved
    // from index 3 to 2. A lookup by position would miss it; the id finds it.
    QTest::mouseClick(card(3)->button(Action::Edit), Qt::LeftButton);
    EXPECT_EQ(entries()[2]["id"], "id-3");
    EXPECT_EQ(entries()[2]["username"], "bob");
    EXPECT_EQ(toast_texts("success").last(), "Entry 'svc3' updated.");
}

TEST_F(VaultCardsModeTest, ShowOpensTheReadOnlyDetailsWindowWithAMaskedPassword)
{
    open_with(0);
    // The service name holds markup to show that it appears literally. The user name is empty, and
    // URL and score are absent, to bring out the fallbacks.
    entries().push_back(Json{{"id", "1"}, {"service", "Mail <b>x</b>"}, {"username", ""}, {"password", "s3cret"}});
    page->toggle_view_mode();
    QTest::mouseClick(card(0)->button(Action::Show), Qt::LeftButton);
    auto* popup = page->findChild<QDialog*>("entry_popup");
    ASSERT_NE(popup, nullptr);
    // Not modal, so the click returns while the window is open and the test can go on to inspect
    // it.
    EXPECT_FALSE(popup->isModal());
    EXPECT_EQ(popup->windowTitle(), "Details - Mail <b>x</b>");
    EXPECT_EQ(popup->size(), QSize(600, 750));
    QStringList texts;
    for (QLabel* l : popup->findChildren<QLabel*>()) {
        texts << l->text();
        EXPECT_EQ(l->textFormat(), Qt::PlainText);  // stored text is never markup
    }
    // The lone "-" is the fallback for a field without text, and " 0" is the score shown for a
    // record that has none.
    for (const char* expected : {"🔐 Mail <b>x</b>", "Username:", "URL:", "-", "Security Score:", " 0", "Password:"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    auto* secret = popup->findChild<QLabel*>("popup_password");
    auto* show = popup->findChild<QPushButton*>("popup_show");
    // Eight dots for a password of six characters, so the mask does not give away the length.
    EXPECT_EQ(secret->text(), "••••••••");
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(secret->text(), "s3cret");
    EXPECT_EQ(show->text(), " Hide");
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(secret->text(), "••••••••");
    EXPECT_EQ(show->text(), " Show");
    EXPECT_TRUE(host.records.size() == 2u);  // created and unlocked only: showing here records nothing

    // Return does nothing; Escape closes.
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_TRUE(popup->isVisible());
    // The window may be deleted on closing. The guarded pointer then turns null, where the raw one
    // would dangle.
    QPointer<QDialog> guard(popup);
    QTest::keyClick(popup, Qt::Key_Escape);
    // Lets pending events run, a deferred deletion among them, before the result is read.
    QApplication::processEvents();
    // Accepts either outcome, deleted or merely hidden, since both mean closed.
    EXPECT_TRUE(!guard || !guard->isVisible());
}

class VaultRotationTest : public qf::testing::VaultPageTest {
protected:
    // Adds one record and selects it, because the rotation reminder belongs to the selected entry.
    void open_with(const Json& entry)
    {
        create_open_vault("pw-123456");
        entries().push_back(entry);
        page->refresh_table();
        page->select_entry_at(0);
    }
    // Finds the first dialog below the page. After a second opening an older one may still exist,
    // so take the last of findChildren() there.
    vault::RotationDialog* dialog() { return page->findChild<vault::RotationDialog*>(); }
    std::filesystem::path store_file() const
    {
        // The home folder lies inside the test's temporary folder, so the reminders of the real
        // user are not touched.
        return std::filesystem::path((dir.path() + "/home/.quillforge/password_rotations.json").toStdString());
    }
};

TEST_F(VaultRotationTest, TheDetailButtonOpensTheDialogAndItsSaveWritesTheStore)
{
    open_with(Json{{"id", "id-1"}, {"service", "Mail"}, {"password", "p"}});
    ASSERT_TRUE(child<QPushButton>(*page, "detailRotation")->isEnabled());
    // Reminders live in a store of their own, beside the vault; this count proves that saving one
    // leaves the vault's history alone.
    const std::size_t events = page->vault_data["metadata"]["timeline"].size();
    QTest::mouseClick(child<QPushButton>(*page, "detailRotation"), Qt::LeftButton);
    vault::RotationDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->isModal());
    EXPECT_FALSE(d->enable_switch()->isChecked());
    // 90 days is the proposal for an entry without a stored reminder.
    EXPECT_EQ(d->interval_box()->currentText(), "90");

    d->enable_switch()->setChecked(true);
    // Typed as text and not picked from the list, so an interval of one's own has to be accepted.
    d->interval_box()->setEditText("45");
    ASSERT_TRUE(d->save());
    EXPECT_EQ(toast_texts("success").last(), "OK Auto-rotation enabled for Mail");
    // A new store object on the same folder reads what was written, so the check does not rest on
    // the dialog's memory.
    const auto record = vault::PasswordRotation(store_file().parent_path()).get_rotation_status("id-1");
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["interval_days"], 45);
    EXPECT_EQ((*record)["enabled"], true);
    // Nothing reaches the vault's history or file.
    EXPECT_EQ(page->vault_data["metadata"]["timeline"].size(), events);

    // Opened again, it shows the stored reminder; switched off, the record stays.
    page->configure_rotation();
    // The first dialog can still be a child of the page, and dialog() would return that one; the
    // newest comes last.
    d = page->findChildren<vault::RotationDialog*>().last();
    EXPECT_TRUE(d->enable_switch()->isChecked());
    EXPECT_EQ(d->interval_box()->currentText(), "45");
    d->enable_switch()->setChecked(false);
    ASSERT_TRUE(d->save());
    EXPECT_EQ(toast_texts("info").last(), "Auto-rotation disabled for Mail");
    // The record is switched off, not removed, so it can still be read and its enabled flag is
    // false.
    EXPECT_EQ((*vault::PasswordRotation(store_file().parent_path()).get_rotation_status("id-1"))["enabled"], false);
}

TEST_F(VaultRotationTest, NoIdNoDialogAndAFailedWriteIsNoSuccess)
{
    open_with(Json{{"service", "Mail"}, {"password", "p"}});
    // Changed in place after the selection. The page has to go by the id the record has now, which
    // also lets the later steps give it one without selecting again.
    entries()[0]["id"] = "";
    page->configure_rotation();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(toast_texts("error").last(), "[X] This entry has no ID. Cannot configure rotation.");

    // The store's folder takes no new file (not even root's): an error, not
    // a success.
    entries()[0]["id"] = "id-9";
    std::filesystem::create_directories(store_file().parent_path());
    // The folder itself is frozen and not the store file, since the file does not exist yet and
    // the write has to fail on creating it.
    vault_files_test::Immutable frozen(store_file().parent_path());
    if (!frozen.ok()) GTEST_SKIP() << "no immutable flag on this file system";
    page->configure_rotation();
    ASSERT_NE(dialog(), nullptr);
    dialog()->enable_switch()->setChecked(true);
    // The result is left unread here; the toasts below decide whether the failure was reported.
    dialog()->save();
    EXPECT_EQ(toast_texts("error").last(), "[X] Could not save the rotation settings for Mail");
    EXPECT_TRUE(toast_texts("success").isEmpty());

    // Without a selection nothing opens.
    page->selected_entry.reset();
    // Compared as a count before and after, because the dialog from the failed save may still be
    // there.
    const int dialogs = page->findChildren<vault::RotationDialog*>().size();
    page->configure_rotation();
    EXPECT_EQ(page->findChildren<vault::RotationDialog*>().size(), dialogs);
}

}  // namespace
