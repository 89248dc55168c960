/*
 * Drives the batch password page through its public widgets and methods, with a fake host and
 * scripted dialogs recording what reaches them. Each test fills in the form or the result text,
 * calls a page method, then reads back the text, the history records, the copies, the exported
 * file or the toasts. Dialog answers are queued before the call that asks for them. Messages are
 * compared whole, so a change of wording in the page has to be made here too.
 */
#include "pages/page_batch.h"

#include "app/ui_kit.h"
#include "core/atomic_file.h"
#include "support/fake_page_host.h"
#include "support/scripted_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qf::pages {
namespace {

// A new page per test. Members are destroyed in reverse order, so the host and the prompts are
// already gone when area deletes the page; the page's destructor cannot rely on either.
class BatchPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // toasts() searches below main_window, so the host has to point there before a page method
        // shows a toast.
        host.window = &main_window;
        page = new PageBatch(&area, &host);
    }
    // Gives each toast as "kind:message". Callers take last() for the newest one, which relies on
    // the newest toast standing last among the window's children.
    QStringList toasts()
    {
        QStringList out;
        for (auto* t : main_window.findChildren<app::Toast*>()) out << t->kind() + ":" + t->message();
        return out;
    }
    // split() keeps empty parts: an empty result still counts as one line, and a trailing line
    // break would add one.
    QStringList lines() const { return page->txt_result->toPlainText().split('\n'); }

    QWidget main_window;
    QWidget area;
    testing::FakePageHost host;
    testing::ScriptedPrompts prompts;
    PageBatch* page = nullptr;  // owned by area
};

TEST_F(BatchPage, StartState)
{
    EXPECT_EQ(page->menu_type->currentText(), "Aléatoire");
    EXPECT_EQ(page->menu_role->currentText(), "Technicien");
    EXPECT_EQ(page->entry_count->text(), "10");
    EXPECT_EQ(page->entry_length->text(), "16");
    EXPECT_TRUE(page->entry_length->isReadOnly());
    EXPECT_TRUE(page->chk_avoid_ambiguous->isChecked());
}

TEST_F(BatchPage, CountsAcceptedAndRefused)
{
    struct Case {
        QString text;
        int count;  // 0: refused
        QString message;
    };
    // Outer blanks and a plus sign are accepted. Text that is no integer and an integer out of
    // range get different messages; the last case has twenty digits, more than 64 bits hold, and
    // still has to be reported as out of range.
    const Case cases[] = {
        {" 12 ", 12, {}},
        {"+5", 5, {}},
        {"1000", 1000, {}},
        {"abc", 0, "Le nombre doit être un entier."},
        {"5.0", 0, "Le nombre doit être un entier."},
        {"0", 0, "Le nombre doit être compris entre 1 et 1000."},
        {"-3", 0, "Le nombre doit être compris entre 1 et 1000."},
        {"1001", 0, "Le nombre doit être compris entre 1 et 1000."},
        {"99999999999999999999", 0, "Le nombre doit être compris entre 1 et 1000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // One page and one host serve all the cases, so the traces of the case before are wiped.
        // The "previous" text shows whether a refused count leaves the result alone.
        page->txt_result->setPlainText("previous");
        prompts.shown.clear();
        host.records.clear();
        host.history_batches = 0;
        page->entry_count->setText(c.text);
        page->generate_batch();
        if (c.count == 0) {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].title, "Valeur invalide");
            EXPECT_EQ(prompts.shown[0].text, c.message);
            EXPECT_EQ(page->txt_result->toPlainText(), "previous");
            EXPECT_TRUE(host.records.empty());
        } else {
            EXPECT_TRUE(prompts.shown.empty());
            EXPECT_EQ(lines().size(), c.count);
            EXPECT_FALSE(page->txt_result->toPlainText().endsWith('\n'));
            // One record per password, handed over in one go.
            EXPECT_EQ(host.records.size(), static_cast<std::size_t>(c.count));
            EXPECT_EQ(host.history_batches, 1);
        }
    }
}

TEST_F(BatchPage, RoleSetsLengthAndClassesWithoutPolicy)
{
    // The call also moves the menu and fills the read-only length field, so the role alone decides
    // the length.
    page->on_role_change("Utilisateur");
    EXPECT_EQ(page->menu_role->currentText(), "Utilisateur");
    EXPECT_EQ(page->entry_length->text(), "12");
    page->entry_count->setText("50");
    page->generate_batch();
    for (const QString& pwd : lines()) {
        EXPECT_EQ(pwd.size(), 12);
        // This pattern bars symbols as well as 0 and 1; the next one adds the letters O, l and I.
        EXPECT_TRUE(pwd.contains(QRegularExpression("^[a-zA-Z2-9]+$"))) << pwd.toStdString();
        EXPECT_FALSE(pwd.contains(QRegularExpression("[0O1lI]"))) << pwd.toStdString();
    }
    ASSERT_FALSE(host.records.empty());
    EXPECT_EQ(host.records[0].origin, "Batch");
    // The record carries the short role key "user", not the label "Utilisateur" that the menu
    // shows.
    EXPECT_EQ(host.records[0].details, "type=Aléatoire, profil=user, longueur=12");
    EXPECT_EQ(host.records[0].tag, "");
    EXPECT_EQ(toasts().last(), "success:50 mots de passe générés OK");

    // Look-alikes allowed once the option is off (500 x 24 draws: near certain).
    page->on_role_change("Infra");
    page->chk_avoid_ambiguous->setChecked(false);
    page->entry_count->setText("500");
    page->generate_batch();
    EXPECT_EQ(lines()[0].size(), 24);
    EXPECT_TRUE(page->txt_result->toPlainText().contains(QRegularExpression("[0O1lI]")));
    EXPECT_TRUE(page->txt_result->toPlainText().contains(QRegularExpression("[!@#$%&*?+=_:-]")));
}

TEST_F(BatchPage, CsvExportBytesThroughThePage)
{
    page->export_csv();
    EXPECT_EQ(prompts.texts("warning"), QStringList{"Générez d'abord un lot."});

    QTemporaryDir dir;
    // Five lines after the split, two of them blank, so three passwords: one with a comma, one
    // with quotes and one plain.
    page->txt_result->setPlainText("  a,b \n\nsay \"hi\"\nplain\n");
    // Masked.
    prompts.yes_no_answers = {true};
    // The name has no extension; the page adds ".csv", as the path read back below shows.
    prompts.file_answers = {dir.filePath("masked")};
    page->export_csv();
    EXPECT_EQ(core::read_file_bytes(dir.filePath("masked.csv").toStdString()),
              "index,password\r\n1,***\r\n2,***\r\n3,***\r\n");
    EXPECT_EQ(toasts().last(), "success:3 mots de passe exportés (masqués).");
    // In clear: blanks trimmed, blank lines dropped, quoting where needed.
    prompts.yes_no_answers = {false};
    prompts.file_answers = {dir.filePath("clear.csv")};
    page->export_csv();
    // Compared as bytes so that the CRLF line ends count. The comma forces quotes around a,b, and
    // the quotes inside the second password are doubled. Numbering runs 1 to 3 with no gap for the
    // dropped blank line.
    EXPECT_EQ(core::read_file_bytes(dir.filePath("clear.csv").toStdString()),
              "index,password\r\n1,\"a,b\"\r\n2,\"say \"\"hi\"\"\"\r\n3,plain\r\n");
    EXPECT_EQ(toasts().last(), "success:3 mots de passe exportés (en clair).");
    // Cancelled save dialog: nothing.
    const auto count = toasts().size();
    prompts.file_answers = {};
    page->export_csv();
    EXPECT_EQ(toasts().size(), count);
    // A write failure: error box.
    prompts.file_answers = {dir.filePath("missing/folder/x.csv")};
    // The folder in this path does not exist, so the file cannot be created.
    page->export_csv();
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_EQ(prompts.shown.back().title, "Erreur");
}

TEST_F(BatchPage, CopyAllSkipsTheHistory)
{
    // With an empty result nothing is copied and no toast appears; the single toast expected at
    // the end confirms it.
    page->copy_all();
    EXPECT_TRUE(host.unrecorded_copies.empty());
    page->txt_result->setPlainText("\n one\n\ntwo \n");
    page->copy_all();
    // The text is trimmed at its outer ends only: the blank line between the two passwords stays,
    // unlike in the CSV export.
    EXPECT_EQ(host.unrecorded_copies, std::vector<std::string>{"one\n\ntwo"});
    EXPECT_TRUE(host.copies.empty());
    EXPECT_TRUE(host.records.empty());
    EXPECT_EQ(toasts(), QStringList{"success:Tous les mots de passe copiés."});
}

}  // namespace
}  // namespace qf::pages
