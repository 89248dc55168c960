/*
 * Drives the passphrase page through its own widgets and checks the text it produces. The page
 * generates once as it opens; after that, changing an option leaves the passphrase alone until
 * generate() runs or a template button is clicked. Results are random, so the tests check their
 * shape, with word lists and regular expressions, and not exact text. The passphrase kept in
 * current_passphrase is the reference throughout, and the visible field is a display of it that
 * copying does not read.
 */
#include "pages/page_passphrase.h"

#include "app/ui_kit.h"
#include "generators/passphrase_rules.h"
#include "support/fake_page_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStringList>
#include <gtest/gtest.h>

#include <set>

namespace qf::pages {
namespace {

class PassphrasePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the page is built. Toasts appear as children of this window, which is where
        // the copy test looks for them.
        host.window = &main_window;
        page = new PagePassphrase(&area, &host);
    }
    // Splits on the separator selected now, so it is right only if the passphrase was made with
    // that same choice. It does not suit the "no separator" entry, as splitting on empty text
    // yields single characters.
    QStringList words() const
    {
        return QString::fromStdString(page->current_passphrase).split(page->menu_separator->currentData().toString());
    }

    QWidget main_window;
    QWidget area;
    testing::FakePageHost host;
    PagePassphrase* page = nullptr;  // owned by area
};

TEST_F(PassphrasePage, OpensWithFourCapitalisedFrenchWords)
{
    const auto& pool = generators::passphrase_pool(false);
    const std::set<std::string> french(pool.begin(), pool.end());
    const QStringList w = words();
    ASSERT_EQ(w.size(), 4);
    // A set drops duplicates, so a size of four means that no word was drawn twice.
    EXPECT_EQ(std::set<QString>(w.begin(), w.end()).size(), 4u);
    for (const QString& word : w) {
        EXPECT_TRUE(word[0].isUpper()) << word.toStdString();
        // The pool is in lower case, so the capital has to be undone before the lookup.
        EXPECT_TRUE(french.count(word.toLower().toStdString())) << word.toStdString();
    }
    EXPECT_EQ(page->entry_result->text().toStdString(), page->current_passphrase);
    EXPECT_EQ(page->lbl_words->text(), "4");
    EXPECT_FALSE(page->chk_nums->isChecked() || page->chk_symbols->isChecked());
    EXPECT_EQ(page->lbl_strength->text().toStdString(),
              generators::passphrase_strength(page->current_passphrase).label);
    EXPECT_TRUE(host.records.empty());  // generating writes no history
}

TEST_F(PassphrasePage, OptionsOnlyUpdateTheCountUntilGenerate)
{
    const std::string before = page->current_passphrase;
    page->slider_words->setValue(7);
    page->chk_nums->setChecked(true);
    page->chk_symbols->setChecked(true);
    page->menu_separator->setCurrentIndex(4);  // no separator
    page->menu_language->setCurrentIndex(1);   // English
    EXPECT_EQ(page->lbl_words->text(), "7");
    EXPECT_EQ(page->current_passphrase, before);

    page->generate();
    const QString p = QString::fromStdString(page->current_passphrase);
    // With no separator, the capitals mark where words begin: each group is one capital and its
    // small letters, so {7} counts words. Two digits and one symbol then close the text.
    EXPECT_TRUE(p.contains(QRegularExpression("^([A-Z][a-z]+){7}[0-9]{2}[!@#$%&*]$"))) << p.toStdString();
}

TEST_F(PassphrasePage, TemplatesSetCountCapitalisationAndNumbersOnly)
{
    // Symbols and the separator are set away from their opening values first; otherwise, a
    // template that reset them would go unnoticed.
    page->chk_symbols->setChecked(true);
    page->menu_separator->setCurrentIndex(3);  // "_"
    struct Case {
        int button;
        int words;
        bool caps;
        bool nums;
    };
    const Case cases[] = {{0, 6, true, true}, {1, 4, true, false}, {2, 5, true, true}, {3, 3, false, false}};
    for (const Case& c : cases) {
        page->template_buttons[static_cast<std::size_t>(c.button)]->click();
        EXPECT_EQ(page->slider_words->value(), c.words);
        EXPECT_EQ(page->lbl_words->text(), QString::number(c.words));
        EXPECT_EQ(page->chk_caps->isChecked(), c.caps);
        EXPECT_EQ(page->chk_nums->isChecked(), c.nums);
        EXPECT_TRUE(page->chk_symbols->isChecked());  // kept
        const QString p = QString::fromStdString(page->current_passphrase);
        // The first word stands outside the repeated group, hence words - 1: the first template's
        // 6 words give {5}. The first arg() fills both %1 markers, and the "%&" among the symbols
        // is left alone because no digit follows it.
        const QString pattern = QString("^%1[a-z]+(_%1[a-z]+){%2}%3[!@#$%&*]$")
                                    .arg(c.caps ? "[A-Z]" : "[a-z]")
                                    .arg(c.words - 1)
                                    .arg(c.nums ? "[0-9]{2}" : "");
        EXPECT_TRUE(p.contains(QRegularExpression(pattern))) << p.toStdString() << " vs " << pattern.toStdString();
    }
}

TEST_F(PassphrasePage, MeterEdgesOnThePage)
{
    struct Case {
        int length;
        int fill;
        QString label;
    };
    // Lengths sit on both sides of each step: 14 and 15, 24 and 25, 34 and 35. One repeated letter
    // is enough, since length alone decides the level.
    const Case cases[] = {{9, 30, "Faible"},  {14, 30, "Faible"},  {15, 60, "Correcte"}, {24, 60, "Correcte"},
                          {25, 80, "Solide"}, {34, 80, "Solide"}, {35, 100, "Excellente"}};
    for (const Case& c : cases) {
        page->_update_strength(std::string(static_cast<std::size_t>(c.length), 'x'));
        EXPECT_EQ(page->strength_bar->value(), c.fill) << c.length;
        EXPECT_EQ(page->lbl_strength->text(), c.label) << c.length;
    }
}

TEST_F(PassphrasePage, CopyTakesTheLastPassphraseNotTheField)
{
    page->entry_result->setText("edited by hand");
    page->copy_to_clipboard();
    ASSERT_EQ(host.copies.size(), 1u);
    EXPECT_EQ(host.copies[0].text, page->current_passphrase);
    EXPECT_EQ(host.copies[0].source, "passphrase");
    QStringList shown;
    // Collects every toast in the window, so the comparison also fails if a second message
    // appears.
    for (auto* t : main_window.findChildren<app::Toast*>()) shown << t->kind() + ":" + t->message();
    EXPECT_EQ(shown, QStringList{"success:Copié dans le presse-papiers"});
}

}  // namespace
}  // namespace qf::pages
