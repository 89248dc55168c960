// The password analysis page draws the analysis of its field: the summary
// in the level's colour, length, types, compliance and advice; the
// clipboard's text is trimmed into the field and never cleared; warnings
// leave the previous results shown.
#include "app/shell/page_registry.h"
#include "pages/page_analyse.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace qf;

namespace {

// Gives each test a fresh page without a parent or host, and scripted prompts that record the
// warnings instead of showing them.
class PageAnalyseTest : public ::testing::Test {
protected:
    void SetUp() override { page = std::make_unique<pages::PageAnalyse>(nullptr, nullptr); }
    // The clipboard belongs to the whole application, so text left there would leak into the next
    // test.
    void TearDown() override { QApplication::clipboard()->clear(); }

    QStringList warnings() const { return prompts.texts("warning"); }
    QStringList warning_titles() const
    {
        QStringList out;
        // Titles are gathered in the order shown, so they can be compared position by position
        // with the messages.
        for (const auto& s : prompts.shown)
            if (s.kind == "warning") out << s.title;
        return out;
    }

    // Declared before the page, so it exists when SetUp builds the page and is destroyed after it.
    qf::testing::ScriptedPrompts prompts;
    std::unique_ptr<pages::PageAnalyse> page;
};

TEST_F(PageAnalyseTest, DrawsTheAnalysisOfTheTypedText)
{
    // One typed text and what the page must show for it. An empty summary means the exact score is
    // not pinned, only that a score is drawn.
    struct Case {
        QString typed;
        QString summary;
        QString length;
        QString types;
        QString compliance;
        QString compliance_colour;
        QString advice;
    };
    const QString length = "• Augmente la longueur (≥ 12 caractères)\n";
    const QString mix = "• Mélange majuscules et minuscules\n";
    const QString digits = "• Ajoute des chiffres\n";
    const QString symbols = "• Ajoute des symboles\n";
    const QString not_compliant = "⚠️ Non conforme à la politique recommandée";
    // Length and character types are judged apart. Twelve euro signs meet the length rule but
    // match none of the four types, so the length advice goes and the rest stays. The last text is
    // 23 characters long and rated strong, yet has only two of the three types required, so it is
    // still not compliant.
    const Case cases[] = {
        {"abc", "", "Longueur : 3 caractères", "Types détectés : lowercase", not_compliant, "#ef4444",
         length + mix + digits + symbols},
        {QString(12, QChar(0x20AC)), "", "Longueur : 12 caractères", "Types détectés : aucun", not_compliant,
         "#ef4444", mix + digits + symbols},
        // Typed text keeps its blanks.
        {"  abc  ", "", "Longueur : 7 caractères", "Types détectés : lowercase", not_compliant, "#ef4444",
         length + mix + digits + symbols},
        // A score of exactly 70 adds the strong line, without a bullet.
        {"k3v9x2m8p4z7r1t6n5b0hwj", "Score: 70/100  •  Niveau: strong", "Longueur : 23 caractères",
         "Types détectés : lowercase, digits", not_compliant, "#ef4444",
         mix + symbols + "OK Mot de passe globalement robuste\n"},
    };
    // One page serves all the cases in turn, so results left over from the case before would make
    // the next one fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        page->password_entry->setText(c.typed);
        QTest::keyClick(page->password_entry, Qt::Key_Return);  // Return in the field analyses
        if (!c.summary.isEmpty()) {
            EXPECT_EQ(page->summary_label->text(), c.summary);
        }
        EXPECT_TRUE(page->summary_label->text().startsWith("Score: "));
        EXPECT_EQ(page->length_label->text(), c.length);
        EXPECT_EQ(page->types_label->text(), c.types);
        EXPECT_EQ(page->compliance_label->text(), c.compliance);
        EXPECT_TRUE(page->compliance_label->styleSheet().contains(c.compliance_colour));
        // Compared as a whole: advice that was appended to the previous analysis instead of
        // replacing it would not match.
        EXPECT_EQ(page->_get_output_widget()->toPlainText(), c.advice);  // each line once per analysis
    }
    // Checks the last case, the only one known to be rated strong, so this has to follow the loop.
    EXPECT_TRUE(page->summary_label->styleSheet().contains("#22c55e"));  // "strong" in its colour
    EXPECT_TRUE(warnings().isEmpty());
    EXPECT_EQ(page->policy_label->text(),
              "Politique recommandée :\n- Longueur ≥ 12 caractères\n"
              "- Au moins 3 types parmi : minuscules, majuscules, chiffres, symboles");
}

TEST_F(PageAnalyseTest, ClipboardTextIsTrimmedIntoTheMaskedFieldAndLeftOnTheClipboard)
{
    QApplication::clipboard()->setText("  abc  ");
    page->btn_clipboard->click();
    // The 7 characters on the clipboard become 3 in the field, unlike typed text, whose blanks
    // count.
    EXPECT_EQ(page->password_entry->text(), "abc");
    EXPECT_EQ(page->password_entry->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->length_label->text(), "Longueur : 3 caractères");
    EXPECT_EQ(QApplication::clipboard()->text(), "  abc  ");
}

TEST_F(PageAnalyseTest, WarningsLeaveThePreviousResultsShown)
{
    page->password_entry->setText("abc");
    page->btn_analyse->click();
    // The result for "abc" is on screen now; the three refused attempts that follow must not
    // change it.
    const QString shown = page->length_label->text();

    page->password_entry->clear();
    page->btn_analyse->click();
    QApplication::clipboard()->clear();
    page->analyse_clipboard();
    // Blanks alone are not an empty clipboard: they pass the first check, become empty when
    // trimmed, and get a message of their own under the same title.
    QApplication::clipboard()->setText(" \t ");
    page->analyse_clipboard();

    EXPECT_EQ(warnings(), (QStringList{"Aucun mot de passe à analyser.", "Aucun texte trouvé dans le presse-papiers.",
                                       "Le presse-papiers ne contient pas de mot de passe."}));
    EXPECT_EQ(warning_titles(), (QStringList{"Analyse", "Presse-papiers vide", "Presse-papiers vide"}));
    EXPECT_EQ(page->length_label->text(), shown);
    EXPECT_EQ(page->password_entry->text(), "");  // a refused clipboard text never reaches the field
}

TEST_F(PageAnalyseTest, RevealShowsTheFieldForFiveSecondsThenMasksIt)
{
    page->password_entry->setText("abc");
    ASSERT_EQ(page->password_entry->echoMode(), QLineEdit::Password);
    page->btn_reveal->click();
    EXPECT_EQ(page->password_entry->echoMode(), QLineEdit::Normal);
    // The timer is a named child of the field, which lets the test reach it without waiting five
    // seconds.
    auto* job = page->password_entry->findChild<QTimer*>("_reveal_job");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->interval(), 5000);
    EXPECT_TRUE(job->isActive());
    // Restarting changes the interval to 1 ms and keeps the timer's connections, so the page's own
    // masking code still runs.
    job->start(1);  // the five seconds, shortened
    // No event loop has run since the restart, so the timeout cannot have been handled yet.
    EXPECT_EQ(page->password_entry->echoMode(), QLineEdit::Normal) << "shown until the time is up";
    // A loaded machine may run the timer late: wait for it, not for a fixed time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->password_entry->echoMode() == QLineEdit::Password; }, 10000));
}

TEST(PageAnalyseRegistry, TheAnalysisKeyBuildsTheAnalysisPage)
{
    // Looks the page up by its key, so a missing or wrong registration fails here even though the
    // tests above build the page directly.
    const app::PageFactory factory = app::page_class_for("ana");
    ASSERT_TRUE(factory);
    // The factory returns a bare pointer and no parent is given, so the test takes ownership.
    std::unique_ptr<app::Page> made(factory(nullptr, nullptr));
    EXPECT_NE(dynamic_cast<pages::PageAnalyse*>(made.get()), nullptr);
}

}  // namespace
