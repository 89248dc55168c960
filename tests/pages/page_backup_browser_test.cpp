/*
 * Runs the backup browser against real backup files and a real vault page, covering listing and
 * filters, restore, delete, comparison, statistics and keyboard use. Each test writes backups
 * through the backup manager, lets the browser list them, queues answers for the questions and
 * then checks toasts, files and the open vault. Answers must be queued before the action that asks
 * for them. A restore passes through the vault page, so its outcome depends on whether that page
 * is locked, read-only or open under the backup's password.
 */
#include "page_vault_files_support.h"

#include "pages/page_backup_browser.h"
#include "pages/page_vault_table_model.h"
#include "vault/backup_list_model.h"
#include "vault/backup_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace qf;
using qf::testing::VaultFilesTest;
namespace fs = std::filesystem;

// Adds a browser to the vault fixture, tied to the same host and vault page, together with helpers
// that make backups and read what is listed.
class BackupBrowserTest : public VaultFilesTest {
protected:
    void SetUp() override
    {
        VaultFilesTest::SetUp();
        make_hosted_page();
        // The vault page is made first and registered with the host, because the browser is then
        // given pointers to both.
        host.page_map["vlt"] = page.get();
        browser = std::make_unique<pages::PageBackupBrowser>(nullptr, &host);
        browser->set_vault_page(page.get());
    }
    void TearDown() override
    {
        // The browser holds plain pointers to the host and the vault page, so it goes before the
        // base class tears them down.
        browser.reset();
        VaultFilesTest::TearDown();
    }

    // A backup of the store made at `when` (the clock's time) with `entries`
    // entries under `password`.
    std::string make_backup(const QDateTime& when, int entries, const std::string& password,
                            const std::string& reason = "manual", bool compress = false)
    {
        // The clock is held only while the backup is made, which gives it a chosen age; it is
        // reset right after so that backups made during the test get the real time.
        core::Clock::set_fixed(when);
        core::BackupManager store(backup_dir());
        const auto made = store.create_backup(sealed_document(entries, password), reason, "pro", entries, compress);
        core::Clock::reset();
        // A fatal assertion cannot be used in a function that returns a value, so a failed backup
        // is reported here and yields an empty name.
        EXPECT_TRUE(made.has_value());
        return made ? made->filename().string() : std::string();
    }

    QStringList listed_names() const
    {
        QStringList out;
        // Reads the model's rows, which hold what the current filters let through, in display
        // order.
        for (const auto& row : browser->model()->rows()) out << QString::fromStdString(row.name);
        return out;
    }
    QString message() const
    {
        // The label can keep an old text while the list is in front, so its text counts only when
        // it is the visible page of the stack.
        return browser->list_stack->currentWidget() == browser->message_label ? browser->message_label->text()
                                                                               : QString();
    }

    std::unique_ptr<pages::PageBackupBrowser> browser;
};

TEST_F(BackupBrowserTest, ListsFiltersAndSaysWhyTheListIsEmpty)
{
    browser->on_show();
    EXPECT_EQ(message(), "No backups found\nCreate a backup from the Dashboard or Vault page");

    const QDateTime now = QDateTime::currentDateTime();
    // 23 and 25 hours lie on either side of the 24-hour filter, far enough from the limit that a
    // slow run does not matter.
    const std::string recent = make_backup(now.addSecs(-23 * 3600), 2, "pw-one", "manual", true);
    const std::string older = make_backup(now.addSecs(-25 * 3600), 3, "pw-one", "auto_save");
    // A record whose name is not one of this folder's backups is never used.
    vault_files_test::write(backup_dir() / "notes.txt", "x");
    browser->refresh_list();
    // Newest first, and the stray text file is not listed.
    EXPECT_EQ(listed_names(), (QStringList{QString::fromStdString(recent), QString::fromStdString(older)}));
    const auto& rows = browser->model()->rows();
    EXPECT_TRUE(rows[0].title.startsWith(QString::fromUtf8("💾 Manual  •  ")));
    EXPECT_EQ(rows[0].entries, QString::fromUtf8("📝 2 entries"));
    // The ratio is shown for the backup made with compression; the other row leaves it empty.
    EXPECT_TRUE(rows[0].ratio.startsWith("[ZIP] "));
    EXPECT_TRUE(rows[1].ratio.isEmpty());

    browser->period_filter->setCurrentIndex(1);  // "Dernières 24h"
    EXPECT_EQ(listed_names(), QStringList{QString::fromStdString(recent)});
    browser->period_filter->setCurrentIndex(0);
    browser->reason_filter->setCurrentText("unlock");
    // Backups exist but none has this reason, so the message differs from the one for an empty
    // folder.
    EXPECT_EQ(message(), "Aucune sauvegarde ne correspond aux filtres actuels");
    browser->reason_filter->setCurrentText("auto_save");
    EXPECT_EQ(listed_names(), QStringList{QString::fromStdString(older)});
}

TEST_F(BackupBrowserTest, RestoreGoesThroughPreAndPostRestoreBackups)
{
    // The fixed time 17:07:35 gives the 17-07-35 that the question must show.
    const std::string name = make_backup(QDateTime(QDate(2026, 3, 12), QTime(17, 7, 35)), 4, "secret1", "manual", true);
    browser->on_show();

    // Locked: the question first, then the refusal; nothing written.
    prompts.yes_no_answers = {true};
    browser->restore_backup(name);
    EXPECT_EQ(prompts.texts("yes_no"),
              QStringList{"Restaurer la sauvegarde du 17-07-35 ?\n\nCela remplacera ton coffre actuel.\n"
                          "Une sauvegarde de l’état courant sera créée avant."});
    EXPECT_EQ(toasts.back(), (std::pair<QString, QString>{"error", "Déverrouille d’abord le coffre"}));
    // No vault has been created yet in this test, so a restore that went ahead despite the lock
    // would leave a file here.
    EXPECT_FALSE(fs::exists(vault_path()));

    open_vault_with_entries(1);  // under "secret1", as the backup
    // Read-only refuses before asking.
    page->read_only = true;
    // Earlier questions are dropped, so the check for no question covers this call alone.
    prompts.shown.clear();
    browser->restore_backup(name);
    EXPECT_EQ(prompts.texts("warning"), QStringList{"Restauration de backup interdite en mode lecture seule."});
    EXPECT_TRUE(prompts.texts("yes_no").isEmpty());
    page->read_only = false;

    // "No" changes nothing.
    const std::string before = vault_bytes();
    // Declining must leave the vault file identical byte for byte, not merely with the same number
    // of entries.
    prompts.yes_no_answers = {false};
    browser->restore_backup(name);
    EXPECT_EQ(vault_bytes(), before);

    // Taken just before the restore, because opening the vault may have added backups of its own.
    const std::size_t listed_before = core::BackupManager(backup_dir()).list_backups("index").size();
    prompts.yes_no_answers = {true};
    browser->restore_backup(name);
    EXPECT_EQ(toasts.back(), (std::pair<QString, QString>{"success", "Sauvegarde restaurée avec succès !"}));
    // The open vault had 1 entry and the backup has 4, so this count tells them apart in memory,
    // then in the file and in the table.
    EXPECT_EQ(page->vault_data["entries"].size(), 4u);
    EXPECT_EQ(open_file(vault_path(), "secret1")["entries"].size(), 4u);
    EXPECT_EQ(page->table_model->rowCount(), 4);

    // Two more backups, even within one second, shown after the next listing.
    const auto after = core::BackupManager(backup_dir()).list_backups("index");
    // One backup is made before the vault is replaced and one after. Both can fall in the same
    // second, so equal times must not make one overwrite or hide the other.
    ASSERT_EQ(after.size(), listed_before + 2);
    EXPECT_EQ(after[after.size() - 2].second["reason"], "pre_restore");
    EXPECT_EQ(after.back().second["reason"], "post_restore");
    browser->refresh_list();
    QStringList titles;
    // The title is a reason and a time split by a bullet; the first section is the reason.
    for (const auto& row : browser->model()->rows()) titles << row.title.section("  •  ", 0, 0);
    EXPECT_TRUE(titles.contains(QString::fromUtf8("📦 Pre Restore")));
    EXPECT_TRUE(titles.contains(QString::fromUtf8("📦 Post Restore")));
}

TEST_F(BackupBrowserTest, RestoreOfABackupUnderAnEarlierPasswordFailsAfterTheSafetyBackup)
{
    // Sealed under a different password from the vault opened next, so its content cannot be read
    // with the open vault's key.
    const std::string name = make_backup(QDateTime::currentDateTime().addSecs(-60), 4, "earlier-pw");
    open_vault_with_entries(1);
    browser->on_show();
    // A copy, so it still holds the old entries if the failed restore alters the page's document.
    const Json doc_before = page->vault_data;
    prompts.yes_no_answers = {true};
    browser->restore_backup(name);
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().first, "error");
    EXPECT_TRUE(toasts.back().second.startsWith("Échec de la restauration : ")) << toasts.back().second.toStdString();
    EXPECT_EQ(page->vault_data["entries"], doc_before["entries"]);
    // The file on disk still opens with the current password and has its single entry: the failure
    // came before anything was replaced.
    EXPECT_EQ(open_file(vault_path(), "secret1")["entries"].size(), 1u);
    const auto listed = core::BackupManager(backup_dir()).list_backups("index");
    // The safety backup is already made when the failure shows up, and it stays.
    EXPECT_EQ(listed.back().second["reason"], "pre_restore");

    // Locked and opened again while the question is open: stopped.
    prompts.yes_no_answers = {true};
    // Runs while the question is on screen. The vault is open again when "yes" comes back, so
    // checking only that it is unlocked would miss that the session has changed.
    prompts.while_asking = [this] {
        page->lock_vault(true);
        prompts.string_answers = {QString("secret1")};
        page->ensure_unlocked();
    };
    auto safety_backups = [this] {
        int n = 0;
        // Counts by reason rather than in total, so backups made by locking or unlocking during
        // the question do not upset the comparison.
        for (const auto& [file, record] : core::BackupManager(backup_dir()).list_backups("index"))
            n += record.value("reason", "") == "pre_restore" ? 1 : 0;
        return n;
    };
    const int before_count = safety_backups();
    browser->restore_backup(name);
    // A warning rather than an error, and no new safety backup: the restore stops before its first
    // step.
    EXPECT_EQ(toasts.back().first, "warning");
    EXPECT_EQ(safety_backups(), before_count);
}

TEST_F(BackupBrowserTest, DeleteCompareAndStatistics)
{
    // Statistics before any listing fail plainly.
    browser->show_statistics();
    // Nothing has been listed at this point, so the request ends in an error toast and not in an
    // empty window.
    EXPECT_TRUE(toasts.back().second.startsWith("Échec des statistiques : "));

    const QDateTime now = QDateTime::currentDateTime();
    // The entry counts 12, 9 and 15 all differ, so a comparison of the wrong pair gives a
    // different number.
    const std::string a = make_backup(now.addSecs(-300), 12, "pw");
    const std::string b = make_backup(now.addSecs(-200), 9, "pw");
    const std::string c = make_backup(now.addSecs(-100), 15, "pw");
    browser->on_show();

    // Comparison: A then B on the left and right; a filter change empties
    // the selection.
    browser->compare_switch->setChecked(true);
    EXPECT_EQ(toasts.back(), (std::pair<QString, QString>{"info", "Sélectionne 2 sauvegardes à comparer"}));
    auto index_of = [&](const std::string& name) {
        // The row is searched for at each use, since a filter change rebuilds the list and an
        // index kept from before could be stale. An unknown name gives an invalid index.
        const auto& rows = browser->model()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return browser->model()->index(static_cast<int>(i));
        return QModelIndex();
    };
    browser->model()->setData(index_of(a), Qt::Checked, Qt::CheckStateRole);
    // Switching the filter away and back shows the same rows again, but the tick on the first
    // backup must be gone.
    browser->reason_filter->setCurrentIndex(1);
    browser->reason_filter->setCurrentIndex(0);
    browser->model()->setData(index_of(c), Qt::Checked, Qt::CheckStateRole);
    // Had the earlier tick survived, this would be the second one and the window would already be
    // open.
    EXPECT_TRUE(browser->last_window.isNull());
    browser->model()->setData(index_of(b), Qt::Checked, Qt::CheckStateRole);
    auto* window = qobject_cast<vault::BackupCompareWindow*>(browser->last_window.data());
    ASSERT_NE(window, nullptr);
    // The order of ticking decides the sign: the backup with 15 entries was ticked first and the
    // one with 9 second, so 9 - 15 = -6.
    EXPECT_EQ(window->difference_label()->text(), "Différence d’entrées : -6");
    window->close();
    // Leaves comparison mode before the delete checks.
    browser->compare_switch->setChecked(false);

    // Delete: the whole name in the question; "No" keeps it.
    prompts.yes_no_answers = {false};
    browser->delete_backup(a);
    EXPECT_EQ(prompts.texts("yes_no").back(),
              QString::fromStdString("Supprimer définitivement la sauvegarde " + a +
                                     " ?\n\nCette action est irréversible."));
    // The question names the file in full, and refusing it leaves the file on disk.
    EXPECT_TRUE(fs::exists(backup_dir() / a));
    prompts.yes_no_answers = {true};
    browser->delete_backup(a);
    EXPECT_FALSE(fs::exists(backup_dir() / a));
    EXPECT_EQ(toasts.back(), (std::pair<QString, QString>{"success", "Sauvegarde supprimée"}));
    // Two of the three backups remain, which shows that the list was refreshed by the deletion
    // itself.
    EXPECT_EQ(listed_names().size(), 2);

    // A file that cannot be removed is not reported as deleted.
    vault_files_test::Immutable frozen(backup_dir() / b);
    // Not every system or user may make a file immutable; where that fails, the check is skipped
    // rather than failed.
    if (frozen.ok()) {
        prompts.yes_no_answers = {true};
        browser->delete_backup(b);
        EXPECT_TRUE(toasts.back().second.startsWith("Échec de la suppression : "));
    }

    browser->show_statistics();
    // The same request that failed at the start now opens a window, since the backups have been
    // listed.
    EXPECT_NE(qobject_cast<vault::BackupStatsWindow*>(browser->last_window.data()), nullptr);
    browser->show_details(c);
    EXPECT_NE(qobject_cast<vault::BackupDetailsWindow*>(browser->last_window.data()), nullptr);
}

TEST_F(BackupBrowserTest, TheKeyboardReachesEachRowsActionsWhichAreNamedButtons)
{
    const QDateTime now = QDateTime::currentDateTime();
    const std::string older = make_backup(now.addSecs(-200), 3, "pw");
    const std::string newer = make_backup(now.addSecs(-100), 5, "pw");
    // Large enough for the row buttons to be laid out and visible, which is checked further down.
    browser->resize(1100, 600);
    browser->show();
    QApplication::setActiveWindow(browser.get());
    // Keyboard focus works only in an active window, so without this wait the focus checks could
    // fail at random.
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser.get()));
    browser->on_show();
    QListView* list = browser->list_view;
    list->setFocus();
    ASSERT_EQ(list->currentIndex().row(), 0) << "the list starts on its newest backup";

    // The current row holds the three actions as real buttons, named with
    // their text and the backup they act on; the arrows move them along.
    auto buttons_on = [&](int row) -> std::vector<QPushButton*> {
        // The buttons sit in a widget placed on the row, so a row without one gives an empty
        // result. With one, there are always three pointers, any of them null if the button is
        // missing, which is why the pointers are tested as well as the size.
        QWidget* bar = list->indexWidget(browser->model()->index(row));
        if (!bar) return {};
        return {bar->findChild<QPushButton*>("btn_row_restore"), bar->findChild<QPushButton*>("btn_row_details"),
                bar->findChild<QPushButton*>("btn_row_delete")};
    };
    ASSERT_EQ(buttons_on(0).size(), 3u);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    // Only the current row carries buttons, so moving down takes them off the first row.
    EXPECT_TRUE(buttons_on(0).empty());
    std::vector<QPushButton*> row = buttons_on(1);
    ASSERT_EQ(row.size(), 3u);
    const QStringList names = {QString::fromUtf8("↩️ Restaurer"), QString::fromUtf8("ℹ️ Détails"),
                               QString::fromUtf8("🗑️ Supprimer")};
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Stops before a null button is used below.
        ASSERT_NE(row[i], nullptr);
        EXPECT_EQ(row[i]->text(), names[static_cast<int>(i)]);
        EXPECT_EQ(row[i]->accessibleName(), names[static_cast<int>(i)]);
        // The visible text is the same on every row, so the description has to say which backup
        // the button acts on.
        EXPECT_TRUE(row[i]->accessibleDescription().endsWith(QString::fromStdString(older)))
            << row[i]->accessibleDescription().toStdString();
        EXPECT_TRUE(row[i]->isVisible());
    }
    // The row's own accessible text must include the entry count, which a screen reader could not
    // get from a painted row.
    EXPECT_TRUE(browser->model()
                    ->index(1)
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .contains(QString::fromUtf8("📝 3 entries")));

    // Tab walks from the list to Restore, Details and Delete; Shift+Tab back.
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys go to whichever widget has the focus, so each press starts where the one before
        // left off, as for a real user.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), row[0]);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), row[1]);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), row[2]);
    // Two steps back from Delete, past Details, to Restore.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), row[0]);

    // Up and Down on a row's button go to the same button of the row above
    // or below (and stop at the ends); the row is drawn as the current one.
    press(Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 0);
    ASSERT_EQ(buttons_on(0).size(), 3u);
    // The buttons now belong to the other row, so the focus is compared with newly fetched ones
    // and not with the earlier pointers.
    EXPECT_EQ(QApplication::focusWidget(), buttons_on(0)[0]);
    press(Qt::Key_Up);
    // Already on the first row: neither the row nor the focus moves or wraps around.
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(QApplication::focusWidget(), buttons_on(0)[0]);
    press(Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    // Fetched again, because the buttons seen earlier on this row were taken away when the current
    // row changed.
    row = buttons_on(1);
    ASSERT_EQ(row.size(), 3u);
    ASSERT_EQ(QApplication::focusWidget(), row[0]);
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), row[0]) << "the last row";

    // Return on Restore asks about this row's backup (the vault is locked:
    // refused after the question).
    prompts.yes_no_answers = {true};
    press(Qt::Key_Return);
    ASSERT_EQ(prompts.texts("yes_no").size(), 1);
    // The question uses the short form of the older backup's name, which shows that the button
    // acts on its own row and not on the first one.
    EXPECT_TRUE(prompts.texts("yes_no")[0].startsWith("Restaurer la sauvegarde du " +
                                                      vault::short_backup_name(older) + " ?"));
    // The question carries the warning icon, since a restore replaces the current vault.
    EXPECT_EQ(prompts.shown.back().icon, QMessageBox::Warning);
    EXPECT_EQ(toasts.back(), (std::pair<QString, QString>{"error", "Déverrouille d’abord le coffre"}));

    // Space on Details opens this backup's details.
    row[1]->setFocus();
    // Space presses the focused button, just as Return does.
    press(Qt::Key_Space);
    auto* details = qobject_cast<vault::BackupDetailsWindow*>(browser->last_window.data());
    ASSERT_NE(details, nullptr);
    // Closed so that it does not keep the keyboard from the browser in the next steps.
    details->close();

    // Return on Delete asks, deletes this backup, and the keyboard is back
    // on the rebuilt list.
    QApplication::setActiveWindow(browser.get());
    // The details window may have taken the activation, so the browser is made active before its
    // button gets the focus.
    row[2]->setFocus();
    prompts.shown.clear();
    prompts.yes_no_answers = {true};
    press(Qt::Key_Return);
    EXPECT_EQ(prompts.texts("yes_no"),
              QStringList{QString::fromStdString("Supprimer définitivement la sauvegarde " + older +
                                                 " ?\n\nCette action est irréversible.")});
    EXPECT_EQ(prompts.shown.back().icon, QMessageBox::Warning);
    EXPECT_FALSE(fs::exists(backup_dir() / older));
    EXPECT_TRUE(fs::exists(backup_dir() / newer));
    // The deleted row is gone without an explicit refresh, leaving the newer backup alone.
    EXPECT_EQ(listed_names(), QStringList{QString::fromStdString(newer)});
    // The focused button vanished with its row, so the focus must be handed back to the list or
    // the next key would have no proper target.
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentIndex().row(), 0);

    // The Delete key on the list asks about the current backup; "No" keeps it.
    prompts.shown.clear();
    prompts.yes_no_answers = {false};
    // Works because the list has the focus again, with its one remaining row current.
    press(Qt::Key_Delete);
    ASSERT_EQ(prompts.texts("yes_no").size(), 1);
    EXPECT_TRUE(prompts.texts("yes_no")[0].contains(QString::fromStdString(newer)));
    EXPECT_TRUE(fs::exists(backup_dir() / newer));

    // In comparison mode the rows hold their tick boxes, no buttons.
    browser->compare_switch->setChecked(true);
    // The current row loses its buttons as soon as the mode is switched on, without a key press or
    // a new listing.
    EXPECT_TRUE(buttons_on(0).empty());
}
