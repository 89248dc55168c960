/*
 * Exercises the page that builds a password from a personal word, a site and a system code. Key
 * releases, presets and Generate draw a new preview, and Generate also puts that preview into the
 * result field, so most tests compare these two fields. Digits and symbols are random, hence
 * patterns rather than fixed texts. The system codes live in a list shared by the whole program,
 * which the fixture saves and puts back, and an unlocked vault page supplies the passwords for the
 * similarity warning.
 */
#include "pages/page_coherent.h"

#include "app/ui_kit.h"
#include "core/password_tools.h"
#include "generators/coherent_template_dialogs.h"
#include "support/fake_page_host.h"
#include "support/scripted_prompts.h"
#include "app/app_test_support.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace qf::pages {
namespace {

class CoherentPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the page is built and restored in TearDown(), because the dialog test
        // replaces this global list and later tests expect the default codes.
        systems = core::SYSTEM_LIST;
        host.window = &main_window;
        // The host calls this when a page is asked for by key. Keys other than "vlt" give null, so
        // a test sees a vault page only after something has loaded it.
        host.make_page = [this](const std::string& key) -> app::Page* {
            if (key != "vlt" || !vault_available) return nullptr;
            return new test::FakeVaultPage(&area, &host, key);
        };
        page = new PageCoherent(&area, &host);
    }
    void TearDown() override { core::SYSTEM_LIST = systems; }

    // Loads the fake vault through the host, so that the page under test finds the same object in
    // the host's map, then opens it with the given entries. vault_available must be true, since
    // the loaded page is used at once.
    test::FakeVaultPage* open_vault(const qf::Json& entries)
    {
        auto* vault = static_cast<test::FakeVaultPage*>(host.ensure_page_loaded("vlt"));
        vault->unlocked = true;
        vault->document = {{"entries", entries}};
        return vault;
    }
    // Types into an entry the way a user does: the text, then a key release.
    void type(QLineEdit* entry, const QString& text)
    {
        // setText() sends no key event, so the release below is what makes the page redraw its
        // preview. A release inserts no character, so the text stays exactly as given.
        entry->setText(text);
        QTest::keyRelease(entry, Qt::Key_A);
    }
    QStringList toasts()
    {
        QStringList out;
        for (auto* t : main_window.findChildren<app::Toast*>()) out << t->kind() + ":" + t->message();
        return out;
    }
    std::string preview() const { return page->entry_preview->text().toStdString(); }

    std::vector<std::string> systems;
    QWidget main_window;
    QWidget area;
    testing::FakePageHost host;
    testing::ScriptedPrompts prompts;
    bool vault_available = true;
    PageCoherent* page = nullptr;  // owned by area
};

TEST_F(CoherentPage, StartsWithTheEmptySitePreviewAfterItsFirstRun)
{
    EXPECT_EQ(page->combo_system->currentText(), "SYS");
    EXPECT_EQ(page->menu_format->currentText(), "A");
    EXPECT_EQ(page->menu_validity->currentText(), "365");
    EXPECT_TRUE(page->entry_personal->text().isEmpty());
    // isHidden() reads the panel's own flag. isVisible() would be false in any case here, because
    // the page is never shown.
    EXPECT_TRUE(page->explain_panel->isHidden());
    EXPECT_EQ(page->lbl_score->text(), " Strength: --/100");
    // The first preview comes from a delayed call, so the event loop has to run before the hint
    // text is there.
    QTest::qWait(150);
    EXPECT_EQ(page->entry_preview->text(), "← Enter a site name to see preview");
    EXPECT_EQ(page->lbl_legend->text(),
              "A : PersonalWord + 2 digits + symbol + SITE_SYS   |   B : SITE_SYS + 2 digits + symbol   |   "
              "C : PersonalWord + SITE + 2 digits + symbol + SYS");
}

TEST_F(CoherentPage, PreviewFollowsKeyReleasesAndMenus)
{
    page->combo_system->setCurrentText("WIN");
    type(page->entry_site, "gmail");
    // Empty personal word, format A: digits, symbol, "Gma_WIN", then the
    // policy's two characters.
    const QRegularExpression format_a("^[0-9]{2}[!@#$%&*?]Gma_WIN..$");
    // "gmail" is cut to its first three letters and capitalised, giving "Gma".
    EXPECT_TRUE(format_a.match(page->entry_preview->text()).hasMatch()) << preview();
    // Scoring the shown text again ties the label to this very draw; a score left from an earlier
    // preview would differ in most cases. endsWith() leaves room for a mark in front.
    const int score = PageCoherent::_calculate_strength(preview());
    EXPECT_TRUE(page->lbl_score->text().endsWith(QString(" Strength: %1/100").arg(score)))
        << page->lbl_score->text().toStdString();

    // Format B with a lower-case system; each run draws afresh.
    page->combo_system->setCurrentText("linux");
    page->menu_format->setCurrentText("B");
    page->update_preview();
    // "linux" becomes "LIN": upper case, cut to three letters. The pattern has no end anchor
    // because further characters may follow the symbol.
    EXPECT_TRUE(QRegularExpression("^Gma_LIN[0-9]{2}[!@#$%&*?]").match(page->entry_preview->text()).hasMatch())
        << preview();

    // A site of blanks counts as empty.
    type(page->entry_site, "   ");
    EXPECT_EQ(page->entry_preview->text(), "← Enter a site name to see preview");
    EXPECT_EQ(page->lbl_score->text(), " Strength: --/100");
}

TEST_F(CoherentPage, GenerateTakesThePreviewOrAsksForASite)
{
    // A marker that shows whether the refused Generate touches the result.
    page->entry_out->setText("kept");
    page->generate();
    EXPECT_EQ(page->entry_out->text(), "kept");
    EXPECT_EQ(page->lbl_info->text(), "Warning: Renseigne un site (ex: gmail, proxmox, intranet…)");

    // No key release follows, so generate() has to compute the preview from the fields itself.
    page->entry_site->setText("proxmox");
    page->menu_format->setCurrentText("C");
    page->generate();
    const QString first = page->entry_out->text();
    EXPECT_EQ(first, page->entry_preview->text());
    EXPECT_EQ(page->lbl_info->text(), QString("OK Généré (Profil C) — %1 caractères").arg(first.size()));

    // The explanation follows Generate while it is open.
    page->_toggle_explain_panel();
    EXPECT_FALSE(page->explain_panel->isHidden());
    EXPECT_EQ(page->btn_explain->text(), "Masquer l'explication");
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        // The digits alone allow 100 pairs, so five equal passwords in a row are next to
        // impossible. The length line is checked in each round, so the open explanation has to
        // follow the latest password.
        page->generate();
        seen << page->entry_out->text();
        EXPECT_TRUE(page->txt_explain->toPlainText().contains(
            QString("- Length: %1 characters").arg(page->entry_out->text().size())));
    }
    seen.removeDuplicates();
    EXPECT_GT(seen.size(), 1);  // new digits and symbol on each press
    page->_toggle_explain_panel();
    EXPECT_TRUE(page->explain_panel->isHidden());
    EXPECT_EQ(page->btn_explain->text(), "Comprendre ce mot de passe");
}

TEST_F(CoherentPage, ReturnLeavesThePreviewAndTheResultEqualAsTheButtonDoes)
{
    page->combo_system->setCurrentText("WIN");
    type(page->entry_site, "gmail");
    // Every place where Return generates, with both Return keys, pressed and
    // released as a keyboard does.
    const std::pair<const char*, QWidget*> places[] = {
        {"personal word", page->entry_personal}, {"site", page->entry_site},   {"tag", page->entry_tag},
        {"system", page->combo_system->lineEdit()}, {"result", page->entry_out},
    };
    for (const auto& [name, widget] : places) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(name) + (key == Qt::Key_Return ? " Return" : " Enter"));
            // Emptied first, so a result left from the previous key cannot satisfy the checks.
            page->entry_out->clear();
            // keyClick() sends a press and a release. Other releases draw a new preview; if the
            // release of Return did so too, the preview would no longer match the password just
            // generated.
            QTest::keyClick(widget, key);
            EXPECT_FALSE(page->entry_out->text().isEmpty());
            EXPECT_EQ(page->entry_out->text(), page->entry_preview->text());
            EXPECT_EQ(page->lbl_info->text(),
                      QString("OK Généré (Profil A) — %1 caractères").arg(page->entry_out->text().size()));
        }
    }
    // Any other key still draws a new preview on its release.
    const QString result = page->entry_out->text();
    QStringList previews;
    for (int i = 0; i < 4; ++i) {
        // Shift changes no text, so differences between the previews come from the new draw alone.
        QTest::keyClick(page->entry_site, Qt::Key_Shift);
        previews << page->entry_preview->text();
    }
    previews.removeDuplicates();
    EXPECT_GT(previews.size(), 1);
    EXPECT_EQ(page->entry_out->text(), result);
}

TEST_F(CoherentPage, SimilarityWarningOnlyAgainstAnOpenVault)
{
    page->entry_site->setText("gmail");
    page->combo_system->setCurrentText("WIN");
    page->update_preview();
    EXPECT_TRUE(page->lbl_similarity->text().isEmpty());  // no vault page: none is created
    EXPECT_TRUE(host.page_map.empty());

    // An open vault holding the very preview password: red warning.
    auto* vault = open_vault(qf::Json::array({{{"service", "Mail"}, {"password", preview()}}}));
    // Called directly, because update_preview() would draw another password and lose the exact
    // match.
    page->_check_similarity(preview());
    EXPECT_EQ(page->lbl_similarity->text(),
              "Warning: 100% similar to 'Mail' password. Consider changing Personal Word or Format.");
    EXPECT_TRUE(page->lbl_similarity->styleSheet().contains("#ef4444"));

    // Locking has to clear the warning already on screen, not just prevent new ones.
    vault->unlocked = false;
    page->_check_similarity(preview());
    EXPECT_TRUE(page->lbl_similarity->text().isEmpty());
}

TEST_F(CoherentPage, SystemsDialogReplacesTheSharedList)
{
    // NAS is missing from the codes saved below, which forces the page to choose another
    // selection.
    page->combo_system->setCurrentText("NAS");
    QDialog* dialog = page->manage_systems();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Manage Systems");
    auto* text = dialog->findChild<QPlainTextEdit*>("systems_text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "SYS\nWIN\nLINUX\nNAS\nROUTER\nSWITCH\nFW\nAPP");

    // Blank lines only: refused, the dialog stays.
    text->setPlainText("  \n\n ");
    dialog->findChild<QPushButton*>("btn_save")->click();
    ASSERT_EQ(prompts.texts("warning"), QStringList{"Please enter at least one system."});
    EXPECT_TRUE(dialog->isVisible());
    // A refused save leaves the shared list at its eight default codes.
    EXPECT_EQ(core::SYSTEM_LIST.size(), 8u);

    // Codes without the current one: the first new code is selected.
    text->setPlainText(" DB \n\nK8S\n");
    // Turns null if the dialog is deleted, so the check below never touches a dangling pointer.
    QPointer<QDialog> guard(dialog);
    dialog->findChild<QPushButton*>("btn_save")->click();
    // Deferred deletes wait for an event loop, and none is running here, so they are flushed by
    // hand. The check accepts a deleted dialog as well as a hidden one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!guard || !guard->isVisible());
    EXPECT_EQ(core::SYSTEM_LIST, (std::vector<std::string>{"DB", "K8S"}));
    EXPECT_EQ(page->combo_system->count(), 2);
    EXPECT_EQ(page->combo_system->currentText(), "DB");
    EXPECT_TRUE(toasts().contains("success:Systems saved successfully!"));

    // The current code stays selected when it is still listed.
    page->combo_system->setCurrentText("K8S");
    // K8S stands second in the new list, so keeping it cannot be mistaken for falling back to the
    // first code.
    EXPECT_TRUE(page->save_systems("A1\nK8S"));
    EXPECT_EQ(page->combo_system->currentText(), "K8S");
}

TEST_F(CoherentPage, CopyGoesThroughTheSecureClipboard)
{
    // An empty result is neither copied nor announced.
    page->copy_pwd();
    EXPECT_TRUE(host.copies.empty());
    EXPECT_TRUE(toasts().isEmpty());

    page->entry_out->setText("  Pw-42!x  ");
    page->copy_pwd();
    ASSERT_EQ(host.copies.size(), 1u);
    // The blanks around the password are dropped before it reaches the clipboard.
    EXPECT_EQ(host.copies[0].text, "Pw-42!x");
    EXPECT_EQ(host.copies[0].source, "coherent");
    EXPECT_EQ(toasts(), QStringList{"success:Password copied to clipboard!"});
}

TEST_F(CoherentPage, PresetValuesFillTheFormAndThePopupOpensFromTheButton)
{
    // Without a site the preview would stay at its hint text, and the preset's effect on it could
    // not be seen.
    page->entry_site->setText("bank");
    page->apply_template({"WIN", "C", "730"});
    EXPECT_EQ(page->combo_system->currentText(), "WIN");
    EXPECT_EQ(page->menu_format->currentText(), "C");
    EXPECT_EQ(page->menu_validity->currentText(), "730");  // not listed, shown all the same
    // Format C with an empty personal word starts straight at the site: "bank" gives "Ban", then
    // two digits, a symbol and WIN. No key was released, so apply_template() redraws the preview
    // itself.
    EXPECT_TRUE(QRegularExpression("^Ban[0-9]{2}[!@#$%&*?]WIN").match(page->entry_preview->text()).hasMatch())
        << preview();

    page->btn_templates->click();
    ASSERT_TRUE(page->templates_popup);
    ASSERT_EQ(page->templates_popup->cards().size(), 3u);
    // "OK Use" on "work" comes back through the page's own apply.
    page->templates_popup->cards()[0].use->click();
    EXPECT_EQ(page->combo_system->currentText(), "WIN");
    EXPECT_EQ(page->menu_format->currentText(), "C");
    // WIN and C were set already, so the validity going from 730 to 90 is what proves that the
    // card's preset was applied.
    EXPECT_EQ(page->menu_validity->currentText(), "90");
    EXPECT_TRUE(toasts().contains("success:OK Template applied!"));
}

}  // namespace
}  // namespace qf::pages
