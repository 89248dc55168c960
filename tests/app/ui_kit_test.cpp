// UI kit and helpers: toasts, tooltips placement, friendly errors, buttons,
// separators, reveal, logo.
#include "app/ui_kit.h"

#include "common/errors.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace qf::app {
namespace {

TEST(Toast, KindsAndPlacement)
{
    EXPECT_EQ(Toast::style_for("success").first, "#22c55e");
    EXPECT_EQ(Toast::style_for("error").first, "#ef4444");
    EXPECT_EQ(Toast::style_for("warning").first, "#f59e0b");
    // Every kind outside the three above, the empty one included, takes the info colour.
    for (const char* other : {"info", "danger", ""}) EXPECT_EQ(Toast::style_for(other).first, "#3b82f6") << other;
    // The toast sits 20 px from the right edge and 70 px from the bottom: 1920 - 300 - 20 = 1600
    // and 1080 - 60 - 70 = 950.
    EXPECT_EQ(Toast::corner_position(QRect(0, 0, 1920, 1080), QSize(300, 60)), QPoint(1600, 950));
}

TEST(Toast, FadesInThenClosesByItself)
{
    // Timers run late on a loaded machine: the toast is waited for with
    // generous deadlines, and its close is checked not to come before its
    // duration and the fade-out.
    constexpr int duration = 2000;
    QWidget parent;
    QElapsedTimer clock;
    // Started before the toast exists, so the measured time can never be shorter than the toast's
    // life.
    clock.start();
    // The toast deletes itself, so it is held in a QPointer that turns null at that moment.
    // "danger" is no toast kind and is stored as "info".
    QPointer<Toast> toast = Toast::show(&parent, QString("Coffre verrouillé"), "danger", duration);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->kind(), "info");
    EXPECT_TRUE(toast->isVisible());
    // No event has been processed since show(), so the fade-in has not advanced yet.
    EXPECT_DOUBLE_EQ(toast->windowOpacity(), 0.0) << "it fades in from transparent";
    // Full opacity after its 200 ms fade-in, well before its duration ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toast || toast->windowOpacity() == 1.0; }, 10000));
    ASSERT_TRUE(toast) << "closed before it was fully shown";
    EXPECT_DOUBLE_EQ(toast->windowOpacity(), 1.0);
    // The wait ends as soon as the pointer is null; the 22 seconds are only the deadline.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toast; }, duration + 20000));
    EXPECT_FALSE(toast);
    // Its timers are coarse ones, which may run up to 5% early.
    EXPECT_GE(clock.elapsed(), (duration + 220) * 95 / 100)
        << "closed by itself after its duration and the 220 ms fade-out";
}

TEST(Toast, ANewToastStacksAboveTheOpenOnesAndTheStackFollowsWhenOneCloses)
{
    QWidget parent;
    const QRect screen = parent.screen()->geometry();
    // Ten seconds is far longer than the test takes, so toasts close here only when the test
    // deletes them.
    QPointer<Toast> first = Toast::show(&parent, QString("Coffre verrouillé"), "success", 10000);
    QPointer<Toast> second = Toast::show(&parent, QString("Mot de passe copié\nIl sera effacé dans 30 s"), "info", 10000);
    QPointer<Toast> third = Toast::show(&parent, QString("Sauvegarde créée"), "warning", 10000);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->pos(), Toast::corner_position(screen, first->size()));
    // QRect::bottom() is top + height - 1, so 1 is added to get the true lower edge before the gap
    // is counted.
    EXPECT_EQ(second->geometry().bottom() + 1 + Toast::STACK_GAP, first->geometry().top());
    EXPECT_EQ(third->geometry().bottom() + 1 + Toast::STACK_GAP, second->geometry().top());
    EXPECT_EQ(second->geometry().right(), first->geometry().right()) << "right edges line up";

    // The middle one closes: the newest moves down onto the oldest.
    delete second.data();
    // Lets the event loop run so the remaining toasts can take their new places before they are
    // measured.
    QTest::qWait(20);
    EXPECT_EQ(third->geometry().bottom() + 1 + Toast::STACK_GAP, first->geometry().top());
    // The oldest closes: the newest takes the corner.
    delete first.data();
    QTest::qWait(20);
    EXPECT_EQ(third->pos(), Toast::corner_position(screen, third->size()));
    delete third.data();
}

TEST(Toast, MessageWrapsAt350PixelsOnly)
{
    QWidget parent;
    struct Case {
        QString message;
        bool one_line;
    };
    // One message that fits on a line, one a little too long for it, and one of sixty words that
    // needs several.
    const Case cases[] = {
        {"Entry 'Banque Populaire Pro' added.", true},
        {QString::fromUtf8("⚠ 'Banque Populaire' avec ce mot de passe existe déjà dans le vault."), false},
        {QString("word ").repeated(60).trimmed(), false},
    };
    for (const Case& c : cases) {
        QPointer<Toast> toast = Toast::show(&parent, c.message, "info", 50);
        auto* label = toast->findChild<QLabel*>("qf_toast_message");
        ASSERT_NE(label, nullptr);
        // Measured with the label's own font, so the expected widths hold whatever font the
        // machine gives it.
        const QFontMetrics fm(label->font());
        const int natural = fm.horizontalAdvance(c.message);
        EXPECT_LE(label->width(), Toast::WRAP_WIDTH) << c.message.toStdString();
        // A short message must get at least its natural width and stay under two lines high, so it
        // is not wrapped early. A long one must use the full wrap width and be at least two lines
        // high.
        if (c.one_line) {
            EXPECT_GE(label->width(), natural) << c.message.toStdString();
            EXPECT_LT(label->height(), 2 * fm.lineSpacing()) << c.message.toStdString();
        } else {
            EXPECT_EQ(label->width(), Toast::WRAP_WIDTH) << c.message.toStdString();
            EXPECT_GE(label->height(), 2 * fm.lineSpacing()) << c.message.toStdString();
        }
        // Deleted at once instead of waiting out its 50 ms, so the next case starts without an
        // open toast.
        delete toast.data();
    }
}

TEST(LoadingSpinner, PaintNowShowsItOpaqueBeforeTheCallerBlocks)
{
    QWidget parent;
    LoadingSpinner spinner(&parent, "Déverrouillage du coffre...");
    ASSERT_TRUE(spinner.window);
    // Called with no event loop turn before the checks, as a caller about to block would do: the
    // window must be visible and opaque on return.
    spinner.paint_now();
    EXPECT_TRUE(spinner.window->isVisible());
    EXPECT_DOUBLE_EQ(spinner.window->windowOpacity(), 1.0);
    EXPECT_EQ(spinner.label->text(), "Déverrouillage du coffre...");
    // The cancelled fade-in does not dim it afterwards.
    QTest::qWait(200);
    EXPECT_DOUBLE_EQ(spinner.window->windowOpacity(), 1.0);
    // A separate QPointer watches the window itself, so the last check does not depend on what
    // close() does to the spinner's own member.
    QPointer<QWidget> window = spinner.window;
    spinner.close();
    // Closing is not checked at once: the window gets 250 ms of event loop time to go away.
    QTest::qWait(250);
    EXPECT_FALSE(window);
}

TEST(EnhancedTooltip, PlacementAboveBelowAndInsideTheScreen)
{
    // Traced for the first case: the widget's centre is x = 550, so a 200 px tooltip starts at
    // 450, and its top is 500 - 40 - 10 = 450. In the second, the top above would be 5 - 50 = -45,
    // so it goes below, at 5 + 30 + 10 = 45.
    const QSize screen(1920, 1080);
    // Room above: bottom edge 10 px above the widget, centred.
    EXPECT_EQ(EnhancedTooltip::place(QRect(500, 500, 100, 30), QSize(200, 40), screen), QPoint(450, 450));
    // At the top of the screen: below the widget.
    EXPECT_EQ(EnhancedTooltip::place(QRect(500, 5, 100, 30), QSize(200, 40), screen), QPoint(450, 45));
    // Near the edges: kept 10 px inside.
    EXPECT_EQ(EnhancedTooltip::place(QRect(1880, 500, 40, 30), QSize(200, 40), screen).x(), 1710);
    // Centring would give 20 - 100 = -80, so the left limit of 10 applies. On the right, 1800 is
    // pulled back to 1920 - 200 - 10 = 1710.
    EXPECT_EQ(EnhancedTooltip::place(QRect(0, 500, 40, 30), QSize(200, 40), screen).x(), 10);
}

TEST(EnhancedTooltip, LeavingBeforeTheDelayShowsNothing)
{
    QWidget w;
    auto* tip = add_tooltip(&w, "Aide", 50);
    tip->on_enter();
    tip->on_leave();
    // Twice the 50 ms delay, so a timer that on_leave() had failed to stop would have fired by
    // now.
    QTest::qWait(100);
    EXPECT_FALSE(tip->tooltip_window);
    tip->on_enter();
    QTest::qWait(120);
    EXPECT_TRUE(tip->tooltip_window);
    tip->on_leave();
    // Checked with no wait: leaving drops an open tooltip within the call itself.
    EXPECT_FALSE(tip->tooltip_window);
}

TEST(FriendlyErrors, TableOrderKindsAndDefault)
{
    EXPECT_EQ(ERROR_TRANSLATIONS().size(), 16u);
    struct Case {
        std::string kind, text, expected_prefix;
    };
    // The first two rows share a text: ValueError is answered by its kind, while RuntimeError
    // falls through to the rule for the text. Reordering the table could change which message
    // wins.
    const Case cases[] = {
        {"ValueError", "invalid literal for int() with base 10: 'x'", "Valeur invalide."},
        {"RuntimeError", "invalid literal for int() with base 10: 'x'", "Veuillez entrer un nombre valide."},
        {"FileNotFoundError", "Coffre introuvable : /x", "Fichier introuvable."},
        {"InvalidTag", "", "Mot de passe incorrect. Le coffre ne peut pas être déverrouillé."},
        {"KeyError", "'salt_b64'", "Donnée manquante."},
        {"JSONDecodeError", "Expecting value", "Format de fichier invalide."},
        {"TimeoutError", "timed out", "Délai d'attente dépassé."},
        {"RuntimeError", "MAC check failed", "Mot de passe incorrect. Le coffre est protégé."},
    };
    // rfind() with position 0 can match only at the start, so this means "begins with" and leaves
    // the rest of the message free.
    for (const Case& c : cases)
        EXPECT_EQ(get_user_friendly_error(c.kind, c.text).rfind(c.expected_prefix, 0), 0u) << c.kind << " " << c.text;
    // With no matching rule the general message carries the error's kind as its technical detail;
    // the text "old" does not appear.
    EXPECT_EQ(get_user_friendly_error("LegacyVaultFormat", "old"),
              "Une erreur est survenue. Si le problème persiste, contactez le support.\n\n"
              "Détails techniques : LegacyVaultFormat");
    // From real error objects.
    EXPECT_EQ(get_user_friendly_error(qf::InvalidTag("whatever")),
              "Mot de passe incorrect. Le coffre ne peut pas être déverrouillé.");
    EXPECT_EQ(get_user_friendly_error(qf::PermissionError("denied")).rfind("Accès refusé.", 0), 0u);
    try {
        throw qf::KeyError("salt_b64");
    } catch (...) {
        // The function takes no argument and works on the exception being handled, so it has to be
        // called inside the catch block.
        EXPECT_EQ(get_user_friendly_error_current().rfind("Donnée manquante.", 0), 0u);
    }
}

TEST(UiHelpers, ButtonColoursAndWidth)
{
    QWidget parent;
    struct Case {
        const char* kind;
        const char* fg;
    };
    // "warning" and unknown kinds share one red, unlike toasts, where warning has its own colour
    // and unknown kinds become info.
    for (const Case& c : {Case{"primary", "#0ea5e9"}, Case{"neutral", "#1f2937"}, Case{"success", "#22c55e"},
                          Case{"warning", "#b91c1c"}, Case{"anything", "#b91c1c"}}) {
        QPushButton* b = ui_button(&parent, "Go", c.kind);
        // The text colour is read from a property the builder leaves on the button, which spares
        // the test from parsing the style sheet.
        EXPECT_EQ(b->property("qf_fg").toString(), c.fg) << c.kind;
        EXPECT_EQ(b->width(), 120);
    }
    EXPECT_EQ(ui_button_colours("danger").hover, "#991b1b");
    int clicks = 0;
    // The callback comes before the width in the arguments, so a caller wanting only another width
    // still has to pass something for it.
    QPushButton* b = ui_button(&parent, "Go", "primary", [&] { ++clicks; }, 200);
    EXPECT_EQ(b->width(), 200);
    b->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_STREQ(AMBIGUOUS_CHARS, "0O1lI");
}

TEST(UiHelpers, SectionTitleAndSeparatorRows)
{
    QWidget parent;
    auto* grid = new QGridLayout(&parent);
    // Both helpers return the next free row, so calls can be chained down a grid: row 2 gives 3,
    // and row 4 gives 5.
    EXPECT_EQ(ui_section_title(grid, "Titre", 2), 3);
    EXPECT_EQ(ui_separator(&parent, grid, 4), std::optional<int>(5));
    QWidget packed;
    // The layout installs itself on the widget, so the pointer need not be kept. Without a grid
    // there is no row to count, and the separator returns nothing.
    new QVBoxLayout(&packed);
    EXPECT_EQ(ui_separator(&packed), std::nullopt);
}

TEST(UiHelpers, RevealRestartsTheDelayOnASecondCall)
{
    QLineEdit entry;
    entry.setEchoMode(QLineEdit::Password);
    // The delay is in seconds, so 0.2 is 200 ms.
    reveal_entry_temporarily(&entry, 0.2);
    EXPECT_EQ(entry.echoMode(), QLineEdit::Normal);
    QTest::qWait(120);
    reveal_entry_temporarily(&entry, 0.2);
    // The two waits add up to 240 ms, past the first call's 200. The field is still readable only
    // if the second call moved the hiding to about 320 ms.
    QTest::qWait(120);
    EXPECT_EQ(entry.echoMode(), QLineEdit::Normal);  // 240 ms after the first call
    // Brings the total to about 390 ms, past the restarted delay.
    QTest::qWait(150);
    EXPECT_EQ(entry.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(entry.styleSheet().contains("lineedit-password-character: 8226"));
    // A null field is accepted and must not crash.
    reveal_entry_temporarily(nullptr);
}

TEST(UiHelpers, LogoIsSquaredOrMissing)
{
    QTemporaryDir dir;
    // The folder is still empty, so the first lookup has no logo to find and must return nothing
    // instead of failing.
    core::set_resource_dir_for_tests(dir.path().toStdString());
    EXPECT_FALSE(load_logo(96).has_value());
    // Twice as wide as high on purpose: a square result then shows that the logo was squared and
    // not just scaled.
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath("quillforge_logo.png")));
    const auto logo = load_logo();
    ASSERT_TRUE(logo.has_value());
    // 96 is the size used when the caller names none.
    EXPECT_EQ(logo->size(), QSize(96, 96));
    EXPECT_EQ(load_logo(150)->size(), QSize(150, 150));
    // The setting outlives this test while the temporary folder is removed on return, so the path
    // is cleared first.
    core::set_resource_dir_for_tests({});
}

}  // namespace
}  // namespace qf::app
