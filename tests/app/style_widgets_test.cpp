/*
 * Checks the shared widget builders by reading back what they produce: geometry, style sheet
 * colours, font sizes and parentage. Each test builds its widgets under a parent on the stack,
 * which deletes them when the test ends. Nothing is shown, so sizes and fonts are those set by the
 * builders.
 */
#include "app/style_widgets.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace {

TEST(CoreStyleWidgets, CenterWindowUsesHalfTheDifferencesRoundedDown)
{
    QWidget window;
    qf::core::center_window(&window, 561, 421);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.size(), QSize(561, 421));
    // Integer division drops the half pixel: a 1920x1080 screen gives 1359 / 2 = 679 and 659 / 2 =
    // 329.
    EXPECT_EQ(window.pos(), QPoint((screen.width() - 561) / 2, (screen.height() - 421) / 2));
    qf::core::center_window(nullptr, 10, 10);  // ignored
}

TEST(CoreStyleWidgets, ButtonKindsTakeTheirPairAndUnknownKindsThePrimaryOne)
{
    QWidget parent;
    int clicks = 0;
    auto* primary = qf::core::ui_button(&parent, "Go", [&] { ++clicks; });
    auto* unknown = qf::core::ui_button(&parent, "Go", {}, "weird", 90);
    auto* danger = qf::core::ui_button(&parent, "Del", {}, "danger");
    EXPECT_EQ(primary->width(), qf::core::UI.BTN_W);
    EXPECT_EQ(unknown->width(), 90);
    EXPECT_TRUE(primary->styleSheet().contains("#22d3ee"));
    // An unknown kind changes only the colours it falls back to; the explicit width of 90 is still
    // kept.
    EXPECT_TRUE(unknown->styleSheet().contains("#22d3ee"));
    EXPECT_TRUE(danger->styleSheet().contains("#b91c1c"));
    primary->click();
    EXPECT_EQ(clicks, 1);
}

TEST(CoreStyleWidgets, TitleCardAndHintUseTheTableFonts)
{
    QWidget parent;
    auto* title = qf::core::ui_title(&parent, "Titre", "Sous-titre");
    const auto labels = title->findChildren<QLabel*>();
    // Asserted, not expected, because both labels are indexed below: the title first, then the
    // subtitle.
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->font().pointSize(), 22);
    EXPECT_TRUE(labels[0]->font().bold());
    EXPECT_EQ(labels[1]->font().pointSize(), 11);
    auto [card, body] = qf::core::ui_card(&parent, "Carte");
    EXPECT_EQ(body->parentWidget(), card);
    EXPECT_TRUE(card->styleSheet().contains("#0f172a"));
    EXPECT_EQ(qf::core::ui_hint(&parent, "h")->font().pointSize(), 11);
    EXPECT_EQ(qf::core::ui_section(&parent, "s")->font().pointSize(), 13);
}

}  // namespace
