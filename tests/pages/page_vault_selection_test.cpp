// The vault page's selection across every road that replaces or changes the
// open document: the selected record is found again by its id (or the
// selection is cleared when it is gone), and the table, the detail pane,
// Copy, Show, Edit and Delete all act on the record the table shows
// selected.
#include "support/widgets.h"
#include "page_vault_files_support.h"

#include "components/imported_entry.h"
#include "core/backup_manager.h"
#include "pages/page_backup_browser.h"
#include "pages/page_vault_table_model.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace qf;
using qf::testing::VaultFilesTest;
namespace fs = std::filesystem;

namespace {

const char* const kServices[] = {"Alpha", "Beta", "Gamma", "Delta"};

Json record(const QString& service, const QString& password, const QString& updated = "2026-01-01T10:00:00")
{
    return Json{{"id", "id-" + service.toLower().toStdString()},
                {"service", service.toStdString()},
                {"username", service.toLower().toStdString() + "@example.org"},
                {"password", password.toStdString()},
                {"note", "note of " + service.toStdString()},
                {"created", "2026-01-01T10:00:00"},
                {"updated", updated.toStdString()}};
}

}  // namespace

class VaultSelectionTest : public VaultFilesTest {
protected:
    // The open vault holds Alpha, Beta, Gamma and Delta (password
    // "pw-<service>"); the page is on screen, so rows are clicked.
    void SetUp() override
    {
        VaultFilesTest::SetUp();
        make_hosted_page();
        page->resize(1280, 820);
        page->show();
        create_open_vault("secret1");
        for (const char* s : kServices) entries().push_back(record(s, QString("pw-") + s));
        page->save_vault();
        page->refresh_table();
        prompts.shown.clear();
    }

    QTableView* table() const { return qf::testing::child<QTableView>(*page, "vaultTable"); }
    const pages::VaultTableModel* model() const
    {
        return static_cast<const pages::VaultTableModel*>(qf::testing::child<QTableView>(*page, "vaultTable")->model());
    }
    // The service shown in the service column of a table row (after its icon).
    QString row_service(int row) const
    {
        QString text = model()->cells_at(row)[0];
        if (text.startsWith("* ")) text = text.mid(2);
        return text.section(' ', 1);
    }
    int row_of(const QString& service) const
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (row_service(r) == service) return r;
        return -1;
    }
    // A mouse click on the row showing `service`.
    void click_row(const QString& service)
    {
        const int r = row_of(service);
        ASSERT_GE(r, 0) << service.toStdString();
        table()->scrollTo(model()->index(r, 0));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, table()->visualRect(model()->index(r, 0)).center());
        ASSERT_EQ(highlighted(), service);
    }
    // The service of the row the table shows selected, or empty.
    QString highlighted() const
    {
        const QModelIndexList rows = table()->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : row_service(rows.first().row());
    }
    QString detail_title() const { return qf::testing::child<QLabel>(*page, "detailTitle")->text(); }

    // The table shows `service` selected and every action of the detail
    // pane takes that record: its title, Copy, Show, Edit (the form opens on
    // it; cancelled) and Delete (the question names it; answered No).
    void expect_everything_on(const QString& service, const QString& password)
    {
        SCOPED_TRACE(service.toStdString());
        EXPECT_EQ(highlighted(), service);
        EXPECT_TRUE(detail_title().endsWith(" " + service)) << detail_title().toStdString();
        EXPECT_TRUE(qf::testing::child<QLabel>(*page, "detailMeta")->text().contains(service.toLower() + "@example.org"))
            << qf::testing::child<QLabel>(*page, "detailMeta")->text().toStdString();

        ASSERT_TRUE(qf::testing::child<QPushButton>(*page, "detailCopy")->isEnabled());
        host.copies.clear();
        QTest::mouseClick(qf::testing::child<QPushButton>(*page, "detailCopy"), Qt::LeftButton);
        ASSERT_EQ(host.copies.size(), 1u);
        EXPECT_EQ(QString::fromStdString(host.copies[0].text), password);

        QTest::mouseClick(qf::testing::child<QPushButton>(*page, "detailReveal"), Qt::LeftButton);
        EXPECT_TRUE(qf::testing::child<QLabel>(*page, "detailPassword")->text().endsWith(" " + password)) << qf::testing::child<QLabel>(*page, "detailPassword")->text().toStdString();
        page->_hide_password();

        QString edited_service;
        QTimer::singleShot(0, [&] {
            auto* d = qf::testing::shown_child<vault::VaultEntryDialog>(*page, "vaultEntryDialog");
            ASSERT_NE(d, nullptr);
            edited_service = qf::testing::field(*d, "entryService")->text();
            d->_on_cancel();
        });
        QTest::mouseClick(qf::testing::child<QPushButton>(*page, "detailEdit"), Qt::LeftButton);
        EXPECT_EQ(edited_service, service);

        prompts.shown.clear();
        prompts.yes_no_answers = {false};
        QTest::mouseClick(qf::testing::child<QPushButton>(*page, "detailDelete"), Qt::LeftButton);
        EXPECT_EQ(prompts.texts("yes_no"), QStringList{"Supprimer l'entrée '" + service + "' ?"});
    }

    // Nothing is selected and nothing acts on a record.
    void expect_nothing_selected()
    {
        EXPECT_EQ(highlighted(), QString());
        EXPECT_EQ(detail_title(), "Aucune entrée sélectionnée");
        EXPECT_FALSE(page->selected_entry.has_value());
        for (QPushButton* b : {qf::testing::child<QPushButton>(*page, "detailCopy"), qf::testing::child<QPushButton>(*page, "detailReveal"), qf::testing::child<QPushButton>(*page, "detailEdit"), qf::testing::child<QPushButton>(*page, "detailDelete")})
            EXPECT_FALSE(b->isEnabled());
        host.copies.clear();
        page->copy_password();
        EXPECT_TRUE(host.copies.empty());
    }

    // Deletes the record shown as `service` through the page.
    void delete_through_page(const QString& service)
    {
        click_row(service);
        prompts.yes_no_answers = {true};
        QTest::mouseClick(qf::testing::child<QPushButton>(*page, "detailDelete"), Qt::LeftButton);
        ASSERT_EQ(row_of(service), -1);
    }

    // A manual backup of the vault as it is now; its file.
    fs::path backup_now()
    {
        page->create_backup();
        fs::path newest;
        for (const auto& [name, info] : core::BackupManager(backup_dir()).list_backups("date")) {
            if (info.value("reason", "") == "manual") return backup_dir() / name;
        }
        ADD_FAILURE() << "no manual backup";
        return newest;
    }
};

// The reported case: Alpha is deleted after the backup and Delta selected;
// the restore brings Alpha back in front of it. Delta stays the selected
// record everywhere; a record the backup lacks loses the selection.
TEST_F(VaultSelectionTest, RestoreFromTheBackupBrowserKeepsTheSelectedRecord)
{
    const fs::path backup = backup_now();
    pages::PageBackupBrowser browser(nullptr, &host);
    browser.set_vault_page(page.get());
    host.page_map["vlt"] = page.get();

    delete_through_page("Alpha");
    click_row("Delta");
    browser.on_show();
    prompts.yes_no_answers = {true};
    browser.restore_backup(backup.filename().string());
    ASSERT_EQ(toasts.back().second, "Sauvegarde restaurée avec succès !");
    ASSERT_EQ(entries().size(), 4u);
    expect_everything_on("Delta", "pw-Delta");

    // A record made after the backup is not in it: nothing stays selected.
    entries().push_back(record("Epsilon", "pw-Epsilon"));
    page->save_vault();
    page->refresh_table();
    click_row("Epsilon");
    browser.on_show();
    prompts.yes_no_answers = {true};
    browser.restore_backup(backup.filename().string());
    ASSERT_EQ(entries().size(), 4u);
    expect_nothing_selected();
}

TEST_F(VaultSelectionTest, RestoreFromAFileKeepsTheSelectedRecord)
{
    const fs::path backup = backup_now();
    delete_through_page("Alpha");
    click_row("Delta");
    prompts.yes_no_answers = {true, true};
    prompts.file_answers = {QString::fromStdString(backup.string())};
    prompts.string_answers = {QString("secret1")};
    QTest::mouseClick(qf::testing::child<QPushButton>(*page, "vaultRestore"), Qt::LeftButton);
    ASSERT_EQ(toasts.back().second, "Backup restored successfully!");
    ASSERT_EQ(entries().size(), 4u);
    expect_everything_on("Delta", "pw-Delta");
}

TEST_F(VaultSelectionTest, MasterPasswordChangeKeepsTheSelectedRecord)
{
    click_row("Gamma");
    prompts.string_answers = {QString("secret1"), QString("secret2")};
    prompts.yes_no_answers = {false};  // the older backups are left as they are
    QTest::mouseClick(qf::testing::button_with_text(*page, "Changer MDP maître"), Qt::LeftButton);
    ASSERT_EQ(page->master_password.value(), "secret2");
    expect_everything_on("Gamma", "pw-Gamma");
}

// A merge takes over the newer fields of a record it matches: the selected
// record shows and copies what it holds now.
TEST_F(VaultSelectionTest, MergeKeepsTheSelectedRecordAndShowsWhatItNowHolds)
{
    click_row("Delta");
    QTest::mouseClick(qf::testing::child<QPushButton>(*page, "detailReveal"), Qt::LeftButton);  // the old password on screen
    const fs::path source = data_dir() / "other.json";
    Json other = Json::object();
    other["entries"] = Json::array({record("Zeta", "pw-Zeta"), record("Delta", "pw-Delta-2", "2026-02-01T10:00:00")});
    other["entries"][1]["id"] = "another-id";
    core::write_file_atomic(source, other.dump());
    prompts.file_answers = {QString::fromStdString(source.string())};
    QTest::mouseClick(qf::testing::child<QPushButton>(*page, "vaultImportMerge"), Qt::LeftButton);
    ASSERT_EQ(entries().size(), 5u);
    EXPECT_FALSE(qf::testing::child<QLabel>(*page, "detailPassword")->text().contains("pw-Delta")) << "the old password stayed on screen";
    expect_everything_on("Delta", "pw-Delta-2");
}

TEST_F(VaultSelectionTest, ImportHandOffKeepsTheSelectedRecord)
{
    click_row("Beta");
    const std::vector<components::ImportedEntry> records = {
        {"Omega", "", "omega@example.org", "pw-Omega", "", "Imported", "", false}};
    page->on_import_complete(records, page->vault_generation);
    ASSERT_EQ(entries().size(), 5u);
    expect_everything_on("Beta", "pw-Beta");
}

TEST_F(VaultSelectionTest, UnlockStartsWithoutSelectionAndActsOnTheNextClick)
{
    click_row("Delta");
    QTest::mouseClick(qf::testing::child<QPushButton>(*page, "vaultLock"), Qt::LeftButton);
    expect_nothing_selected();
    prompts.string_answers = {QString("secret1")};
    QTest::mouseClick(qf::testing::child<QPushButton>(*page, "vaultUnlock"), Qt::LeftButton);
    ASSERT_TRUE(page->unlocked);
    expect_nothing_selected();
    click_row("Gamma");
    expect_everything_on("Gamma", "pw-Gamma");
}
