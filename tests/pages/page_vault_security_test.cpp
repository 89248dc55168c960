// The vault page's security side: the audit dispatch and its notices, the
// report window over the open document (text export recorded, kept after a
// lock), the entry popup, the toolbar PDF report, and panic (clipboard
// first, the flag saved while open, nothing written while locked, always
// locked at the end).
#include "support/widgets.h"
#include "analysis/audit_report_window.h"
#include "analysis/entry_audit_popup.h"
#include "analysis/pdf_export_dialog.h"
#include "analysis/security_audit.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "pages/page_vault_support.h"
#include "support/fake_page_host.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qf;

namespace {

// Collects the top-level widgets that are a W, or derive from it, and are visible at the moment of
// the call. qobject_cast gives null for the others. A closed window that still waits for its
// deletion is hidden, so it no longer counts.
template <typename W>
std::vector<W*> open_windows()
{
    std::vector<W*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* typed = qobject_cast<W*>(w); typed && typed->isVisible()) out.push_back(typed);
    return out;
}

// topLevelWidgets returns its own list, so closing windows does not disturb the loop. A window set
// to delete itself on close only posts that deletion; sending the DeferredDelete events, with a
// null receiver for all objects, carries it out before the next test counts windows.
void close_all_windows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Binary mode keeps line endings as they are on disk, so comparisons are byte for byte. A file
// that cannot be opened gives an empty string.
std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class VaultSecurityTest : public qf::testing::VaultPageTest {
protected:
    // Windows are closed before the base class tears down, while the page and the fake host still
    // stand.
    void TearDown() override
    {
        close_all_windows();
        VaultPageTest::TearDown();
    }
    // With the fake host attached, clipboard copies and activity records land in host.copies and
    // host.records, where the tests read them. The fixture owns the page; the returned pointer is
    // only borrowed.
    pages::PageVault* make_hosted_page()
    {
        page = std::make_unique<pages::PageVault>(nullptr, &host);
        return page.get();
    }
    // An open vault holding `records`, shown in the table.
    void open_with(const Json& records)
    {
        // The page must already exist. Tests that unlock again or read the file back must give
        // this same password.
        create_open_vault("pw-123456");
        // The records go straight into the open document, past the page's own form. The save is
        // therefore needed for a later unlock or file read to find them, and the refresh for the
        // table to have rows to select.
        for (const Json& r : records) entries().push_back(r);
        page->save_vault();
        page->refresh_table();
    }
    // Joins kind and message, as in "warning: Please select an entry first.", so that one list
    // comparison checks kind, wording, order and number of toasts.
    QStringList toast_kinds_texts() const
    {
        QStringList out;
        for (const auto& [k, m] : toasts) out << k + ": " + m;
        return out;
    }
    qf::testing::FakePageHost host;
};

// The tests search for these passwords in what is displayed: "Tr0ub4dor" must be missing from the
// popup's labels and "abc" from the report. Mail comes first and is the record that
// select_entry_at(0) yields.
const Json kTwoEntries = Json::array({
    {{"id", "a"}, {"service", "Mail"}, {"username", "ann"}, {"password", "Tr0ub4dor&3xyz"}, {"note", "n"}},
    {{"id", "b"}, {"service", "Bank"}, {"username", "ANN"}, {"password", "abc"}},
});

TEST_F(VaultSecurityTest, AuditsRefuseALockedOrEmptyVaultOrAMissingSelection)
{
    make_page();
    page->show_security_audit();
    page->audit_selected_password();
    EXPECT_EQ(prompts.texts("warning"), (QStringList{"Unlock the vault first to run the audit.", "Unlock the vault first."}));

    create_open_vault();
    // Drops the two warnings of the locked half, so the checks below see only what the empty vault
    // produced.
    prompts.shown.clear();
    toasts.clear();
    page->_audit_smart();  // nothing selected: the whole vault, here empty
    page->audit_selected_password();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(toast_kinds_texts(), (QStringList{"success: Vault is empty, no passwords to analyze.",
                                                "warning: Please select an entry first."}));
    EXPECT_TRUE(open_windows<analysis::AuditReportWindow>().empty());
}

TEST_F(VaultSecurityTest, SelectedRowAsksWhichAuditAndYesOpensTheEntryPopup)
{
    make_page();
    open_with(kTwoEntries);
    page->select_entry_at(0);

    // Answers are queued before the click, because the question is asked and answered while the
    // click is being handled.
    prompts.yes_no_answers = {true};
    qf::testing::child<QPushButton>(*page, "detailAudit")->click();
    ASSERT_EQ(prompts.shown.back().kind, "yes_no");
    EXPECT_EQ(prompts.shown.back().title, "Security Audit");
    EXPECT_EQ(prompts.shown.back().text.toStdString(), analysis::AUDIT_SCOPE_QUESTION);
    auto popups = open_windows<analysis::EntryAuditPopup>();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->heading->text(), "🔐 Mail");
    for (QLabel* label : popups[0]->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("Tr0ub4dor")) << label->text().toStdString();
    EXPECT_TRUE(open_windows<analysis::AuditReportWindow>().empty());
    popups[0]->close();

    prompts.yes_no_answers = {false};  // No: the whole vault
    qf::testing::child<QPushButton>(*page, "detailAudit")->click();
    EXPECT_EQ(open_windows<analysis::AuditReportWindow>().size(), 1u);
}

TEST_F(VaultSecurityTest, ReportWindowShowsTheVaultReportRecordsItsExportAndOutlivesTheLock)
{
    make_hosted_page();
    open_with(kTwoEntries);
    // Built while the vault is still open: the same string is compared with the window now and
    // with the exported file after the lock.
    const std::string expected = analysis::build_vault_audit(page->vault_data, "PRO").text();
    page->show_security_audit();
    auto windows = open_windows<analysis::AuditReportWindow>();
    ASSERT_EQ(windows.size(), 1u);
    analysis::AuditReportWindow* window = windows[0];
    EXPECT_EQ(window->text_box->toPlainText().toStdString(), expected);
    EXPECT_TRUE(window->text_box->toPlainText().startsWith("Profil audité : PRO\nTotal entries : 2\n"));
    EXPECT_FALSE(window->text_box->toPlainText().contains("abc"));

    // Locking before the export shows that the window works from the text it already holds, not
    // from the open document.
    page->lock_vault(true);
    ASSERT_FALSE(open_windows<analysis::AuditReportWindow>().empty());  // independent of the vault
    const QString path = dir.path() + "/report.txt";
    prompts.file_answers = {path};
    window->export_button->click();
    EXPECT_EQ(file_bytes(path.toStdString()), expected);
    EXPECT_EQ(prompts.texts("info"), QStringList{"Rapport exporté avec succès."});
    // The record names the file alone, without its directory.
    EXPECT_EQ(host.records.back().details, "Action coffre — report.txt");
}

TEST_F(VaultSecurityTest, ToolbarPdfReportUnlocksFirstThenAsksForItsOptions)
{
    make_page();
    open_with(kTwoEntries);
    page->lock_vault(true);
    prompts.string_answers = {std::nullopt};  // the unlock is cancelled
    qf::testing::child<QPushButton>(*page, "vaultPdfReport")->click();
    EXPECT_TRUE(open_windows<analysis::PdfExportDialog>().empty());

    prompts.string_answers = {QString("pw-123456")};
    // One click both unlocks and goes on to the options dialog, with no second click needed.
    qf::testing::child<QPushButton>(*page, "vaultPdfReport")->click();
    EXPECT_TRUE(page->unlocked);
    EXPECT_EQ(open_windows<analysis::PdfExportDialog>().size(), 1u);
}

TEST_F(VaultSecurityTest, PanicClearsTheClipboardFirstSavesTheFlagThenLocks)
{
    make_hosted_page();
    open_with(kTwoEntries);
    // What the clipboard had seen when the flag was written.
    std::vector<std::size_t> copies_at_save;
    // Connected after open_with, so the save made there is not counted. The slot runs inside the
    // save: a count of 1 means the clipboard was cleared before it, 0 would mean after.
    QObject::connect(&page->session(), &vault::VaultSession::saved,
                     [&](const QString&) { copies_at_save.push_back(host.copies.size()); });
    toasts.clear();

    qf::testing::button_with_text(*page, "!! PANIC !!")->click();

    ASSERT_EQ(host.copies.size(), 1u);
    EXPECT_EQ(host.copies[0].text, "");
    EXPECT_EQ(host.copies[0].source, "panic");
    ASSERT_FALSE(copies_at_save.empty());
    EXPECT_EQ(copies_at_save.front(), 1u);
    EXPECT_FALSE(page->unlocked);
    EXPECT_FALSE(page->master_password.has_value());
    EXPECT_EQ(page->visible_row_count(), 0);

    // The page is locked by now, so the flag and the entries are read from the file itself with
    // the password.
    const Json saved = page->session().read_vault_file(core::Secret(std::string("pw-123456")));
    EXPECT_EQ(saved["metadata"]["panic_triggered"], true);
    EXPECT_EQ(saved["entries"].size(), 2u);

    // Guards the index below: with fewer than two records, size() - 2 would wrap around. The lock
    // is recorded before the panic.
    ASSERT_GE(host.records.size(), 2u);
    EXPECT_EQ(host.records[host.records.size() - 2].details, "Coffre verrouillé — profile=PRO");
    EXPECT_EQ(host.records.back().details, "Mode PANIC activé");
    EXPECT_EQ(toast_kinds_texts(), QStringList{"warning: 🚨 PANIC MODE: Vault locked & clipboard cleared"});
}

// The flag's save seals the whole vault (a key derivation): by the time it
// runs, nothing of the vault is on screen any more, and the key is still
// there for it.
TEST_F(VaultSecurityTest, PanicHidesEverySecretBeforeItsSaveAndWipesTheKeyAfterIt)
{
    make_hosted_page();
    page->show();
    open_with(kTwoEntries);
    page->select_entry_at(0);
    QTest::mouseClick(qf::testing::child<QPushButton>(*page, "detailReveal"), Qt::LeftButton);
    // The password must really be on screen first, or its absence during the save would prove
    // nothing.
    ASSERT_TRUE(qf::testing::child<QLabel>(*page, "detailPassword")->text().contains("Tr0ub4dor&3xyz"));
    // A snapshot taken inside the save. The state after the panic could not tell whether hiding
    // came before or after it.
    struct AtSave {
        int rows;
        QString title, password_line;
        bool copy_enabled;
        std::size_t clipboard_clears;
        bool key_held;
    };
    std::vector<AtSave> at_save;
    QObject::connect(&page->session(), &vault::VaultSession::saved, [&](const QString&) {
        at_save.push_back({page->visible_row_count(), qf::testing::child<QLabel>(*page, "detailTitle")->text(), qf::testing::child<QLabel>(*page, "detailPassword")->text(),
                           qf::testing::child<QPushButton>(*page, "detailCopy")->isEnabled(), host.copies.size(), page->master_password.has_value()});
    });

    QTest::mouseClick(qf::testing::button_with_text(*page, "!! PANIC !!"), Qt::LeftButton);

    ASSERT_EQ(at_save.size(), 1u);
    EXPECT_EQ(at_save[0].rows, 0);
    EXPECT_EQ(at_save[0].title, "Aucune entrée sélectionnée");
    EXPECT_FALSE(at_save[0].password_line.contains("Tr0ub4dor"));
    EXPECT_FALSE(at_save[0].copy_enabled);
    EXPECT_EQ(at_save[0].clipboard_clears, 1u);
    // The key is present during the save and gone once the panic returns; wiping it earlier would
    // leave the save nothing to seal with.
    EXPECT_TRUE(at_save[0].key_held);
    EXPECT_FALSE(page->master_password.has_value());
    const Json saved = page->session().read_vault_file(core::Secret(std::string("pw-123456")));
    EXPECT_EQ(saved["metadata"]["panic_triggered"], true);
    EXPECT_EQ(saved["entries"].size(), 2u);
}

TEST_F(VaultSecurityTest, PanicWhileLockedWritesNothingAndStaysLocked)
{
    make_hosted_page();
    open_with(kTwoEntries);
    page->lock_vault(true);
    const std::filesystem::path file = core::get_vault_path();
    // Read after the lock, so that any write by the lock itself is not put down to the panic.
    const std::string before = file_bytes(file);
    int saves = 0;
    QObject::connect(&page->session(), &vault::VaultSession::saved, [&](const QString&) { ++saves; });

    page->panic_mode();

    EXPECT_EQ(saves, 0);
    EXPECT_EQ(file_bytes(file), before);
    EXPECT_FALSE(page->unlocked);
    // A locked vault skips only the save: the clipboard is still cleared and the panic still
    // recorded.
    ASSERT_EQ(host.copies.size(), 1u);
    EXPECT_EQ(host.copies[0].source, "panic");
    EXPECT_EQ(host.records.back().details, "Mode PANIC activé");
}

TEST_F(VaultSecurityTest, PanicWithoutAMainWindowEmptiesTheClipboardItself)
{
    make_page();
    create_open_vault();
    // This page was not given the fake host, so the check goes to the application's real
    // clipboard.
    QApplication::clipboard()->setText("copied secret");
    page->panic_mode();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    EXPECT_FALSE(page->unlocked);
}

}  // namespace
