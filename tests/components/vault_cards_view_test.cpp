// The cards view: grid positions (also while cards are built as they scroll
// into view), the badges and their colours, missing keys, a card that fails
// to build, and each button reaching its callback with the right record.
#include "components/vault_cards_view.h"

#include "vault/vault_files_support.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace qf::components {
namespace {

using vault_files_test::ScopedLogCapture;
using Action = VaultCard::Action;

// Keys in extra replace the defaults or add to them. There is no security_score unless extra
// brings one. Equal arguments give equal records, so a test can also use the result as the
// expected value.
Json entry(int i, Json extra = Json::object())
{
    Json e = {{"id", "id-" + std::to_string(i)}, {"service", "svc" + std::to_string(i)}, {"password", "pw"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) e[it.key()] = it.value();
    return e;
}

// The ids run from id-0 to id-(n-1), so the number in an id is also the position in the list.
Json list_of(int n)
{
    Json entries = Json::array();
    for (int i = 0; i < n; ++i) entries.push_back(entry(i));
    return entries;
}

// Row and column of a card in its view's grid.
std::pair<int, int> grid_cell(VaultCardsView& view, VaultCard* card)
{
    // Needs a view that holds entries, since a view without any has no cards container. The row
    // and column start at -1, which is no cell of a grid.
    auto* grid = static_cast<QGridLayout*>(view.cards_container()->layout());
    int row = -1, col = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(card), &row, &col, &rs, &cs);
    return {row, col};
}

// Colour painted in the middle of a label's left edge.
QColor fill_of(QLabel* label)
{
    // Style sheets are applied when a widget is polished, so this comes before the picture is
    // taken. The label does not have to be on screen for grab().
    label->ensurePolished();
    const QImage image = label->grab().toImage();
    // One pixel in from the left and at half height lies before the text and away from the
    // corners, so the background is read and not a letter.
    return image.pixelColor(1, image.height() / 2);
}

TEST(VaultCardsView, SevenEntriesFillTwoRowsAndPutTheSeventhAloneInColumnZero)
{
    VaultCardsView view(nullptr, list_of(7));
    // Cards are otherwise built as they come into view. This builds the rest at once, so every
    // index can be checked without showing a window.
    view.build_all();
    EXPECT_EQ(view.columns(), 3);
    ASSERT_EQ(view.cards().size(), 7u);
    // With three columns, entry i belongs in row i / 3 and column i % 3, so the seventh (i = 6)
    // gets row 2, column 0.
    const std::pair<int, int> cells[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}};
    for (int i = 0; i < 7; ++i) {
        VaultCard* card = view.card(i);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->entry_data()["id"], "id-" + std::to_string(i));
        EXPECT_EQ(grid_cell(view, card), cells[i]) << i;
    }
    view.set_columns(2);
    view.build_all();
    // The same entry with two columns: 6 / 2 gives row 3 and 6 % 2 gives column 0.
    EXPECT_EQ(grid_cell(view, view.card(6)), std::make_pair(3, 0));
    view.set_columns(0);  // at least one column
    EXPECT_EQ(view.columns(), 1);
}

TEST(VaultCardsView, ALargeVaultBuildsItsCardsAsTheyScrollIntoViewInTheirOwnCells)
{
    QWidget window;
    window.resize(1100, 700);
    // Owned by the window, which deletes it at the end of the test.
    auto* view = new VaultCardsView(&window, list_of(600));
    view->resize(1100, 700);
    window.show();
    QApplication::processEvents();
    const std::size_t first = view->cards().size();
    EXPECT_GT(first, 0u);
    // A loose bound: the exact number depends on the height of a card, but it must stay far below
    // 600.
    EXPECT_LT(first, 100u);
    EXPECT_EQ(view->card(599), nullptr);
    // The scroll range covers every row before its cards exist.
    const int row_height = view->card(0)->height();
    // The maximum of the scroll bar plus the visible height is the full height of the content. 600
    // entries in three columns make 200 rows.
    EXPECT_GE(view->verticalScrollBar()->maximum() + view->viewport()->height(), 200 * row_height);

    // Jumps to the end in one step, so the rows in between never come into view and card 300 must
    // still be missing below.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QApplication::processEvents();
    VaultCard* last = view->card(599);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(grid_cell(*view, last), std::make_pair(199, 2));
    EXPECT_EQ(last->entry_data()["id"], "id-599");
    // The scroll bar's value is the top of the visible part, measured in the container's
    // coordinates. The card's geometry uses the same ones, so the two can be compared.
    const QRect on_screen(QPoint(0, view->verticalScrollBar()->value()), view->viewport()->size());
    EXPECT_TRUE(last->geometry().intersects(on_screen));
    EXPECT_EQ(view->card(300), nullptr);  // the middle was never on screen
    EXPECT_LT(view->cards().size(), 200u);
}

// Green starts at 80 and amber at 60, and everything below is red. The warning has its own border
// at 50, so scores from 50 to 59 are red without being called weak.
TEST(VaultCard, ScoreBadgeColoursAndTheWeakWarning)
{
    struct Case {
        Json score;
        QString badge;
        QColor colour;
        bool weak;
    };
    const QColor green("#22c55e"), amber("#f59e0b"), red("#ef4444");
    const Case cases[] = {
        {100, " 100", green, false}, {80, " 80", green, false}, {79, " 79", amber, false}, {60, " 60", amber, false},
        {59, " 59", red, false},     {50, " 50", red, false},   {49, " 49", red, true},    {nullptr, " 0", red, true},
        {"85", " 0", red, true},  // a stored score that is not a number counts as none
    };
    for (const Case& c : cases) {
        Json e = entry(1);
        // A null score in the table stands for an entry without the key, which must behave like a
        // score of 0.
        if (!c.score.is_null()) e["security_score"] = c.score;
        VaultCard card(nullptr, e);
        EXPECT_EQ(card.score_badge()->text(), c.badge) << c.score;
        EXPECT_EQ(fill_of(card.score_badge()), c.colour) << c.score;
        // Checks the colour function apart from the painted badge, with the same fallback: "85" is
        // text and not a number, so it is looked up as 0.
        EXPECT_EQ(card_score_colour(c.score.is_number() ? c.score.get<double>() : 0.0), c.colour.name()) << c.score;
        EXPECT_EQ(card.weak_label() != nullptr, c.weak) << c.score;
        if (c.weak) {
            EXPECT_EQ(card.weak_label()->text(), "⚠ Weak password");
        }
    }
}

TEST(VaultCard, ShowsWhatTheEntryHoldsAndDefaultsForMissingKeys)
{
    VaultCard full(nullptr, entry(1, {{"favorite", true},
                                      {"totp_secret", "JBFHX9CSUMMI2IFV"},
                                      {"security_score", 90},
                                      {"username", "bob@example.org"},
                                      {"category", "Work"},
                                      {"updated", "2025-01-31 14:05:09"}}));
    ASSERT_NE(full.star_label(), nullptr);
    EXPECT_EQ(full.star_label()->text(), "*");
    EXPECT_EQ(full.service_label()->text(), "svc1");
    ASSERT_NE(full.totp_badge(), nullptr);
    EXPECT_EQ(full.totp_badge()->text(), "2FA");
    EXPECT_EQ(fill_of(full.totp_badge()), QColor("#0e7490"));
    ASSERT_NE(full.username_label(), nullptr);
    EXPECT_EQ(full.username_label()->text(), "bob@example.org");
    EXPECT_EQ(full.category_label()->text(), "🏷️ Work");
    ASSERT_NE(full.date_label(), nullptr);
    EXPECT_EQ(full.date_label()->text(), "📅 2025-01-31");
    EXPECT_EQ(full.button(Action::Show)->text(), "👁");
    EXPECT_EQ(full.button(Action::Copy)->text(), "📋");
    EXPECT_EQ(full.button(Action::Edit)->text(), "📝");
    EXPECT_EQ(full.button(Action::Delete)->text(), "🗑 Delete");
    // Outer edge inwards: the 2FA badge, then the score.
    full.resize(320, full.sizeHint().height());
    full.show();
    QApplication::processEvents();
    EXPECT_GT(full.totp_badge()->x(), full.score_badge()->x());
    EXPECT_GT(full.score_badge()->x(), full.service_label()->x());

    // Missing keys differ from the empty strings tested next: a missing category is shown as
    // Other, while an empty one stays empty.
    VaultCard bare(nullptr, Json{{"password", "x"}});
    EXPECT_EQ(bare.star_label(), nullptr);
    EXPECT_EQ(bare.service_label()->text(), "Unknown");
    EXPECT_EQ(bare.totp_badge(), nullptr);
    EXPECT_EQ(bare.username_label(), nullptr);
    EXPECT_EQ(bare.category_label()->text(), "🏷️ Other");
    EXPECT_EQ(bare.date_label(), nullptr);

    // The date is cut at the space, so "2025-01-31 14:05:09" became the day alone above. This form
    // has a T and no space, and is shown whole.
    VaultCard iso(nullptr, entry(2, {{"updated", "2025-01-31T14:05:09"}, {"favorite", false}, {"totp_secret", ""},
                                     {"username", ""}, {"category", ""}}));
    EXPECT_EQ(iso.date_label()->text(), "📅 2025-01-31T14:05:09");
    EXPECT_EQ(iso.star_label(), nullptr);
    EXPECT_EQ(iso.totp_badge(), nullptr);
    EXPECT_EQ(iso.username_label(), nullptr);
    EXPECT_EQ(iso.category_label()->text(), "🏷️ ");

    ScopedLogCapture log;
    // The date is a number here. The failure is logged and costs only the date label, and the card
    // is still built.
    VaultCard odd(nullptr, entry(3, {{"updated", 20250131}}));
    EXPECT_EQ(odd.date_label(), nullptr);
    EXPECT_TRUE(log.capture->contains("[ERROR vault_card.operation] "));
}

TEST(VaultCardsView, ACardThatFailsLeavesItsCellEmptyAndTheOthersKeepTheirs)
{
    ScopedLogCapture log;
    // The second element is a string in place of a record, so building card 1 fails while its
    // index stays taken.
    const Json entries = Json::array({entry(0), "not a map", entry(2), entry(3)});
    VaultCardsView view(nullptr, entries);
    view.build_all();
    EXPECT_EQ(view.card(1), nullptr);
    ASSERT_EQ(view.cards().size(), 3u);
    // The cell comes from the index in the list, not from the number of cards built. Otherwise
    // card 2 would move up into the gap at (0, 1).
    EXPECT_EQ(grid_cell(view, view.card(2)), std::make_pair(0, 2));
    EXPECT_EQ(grid_cell(view, view.card(3)), std::make_pair(1, 0));
    EXPECT_TRUE(log.capture->contains("[ERROR VaultCardsView] Failed to create card 1: "));
    EXPECT_TRUE(log.capture->contains("[DEBUG VaultCardsView] Card 3 created successfully"));
}

TEST(VaultCardsView, WithoutEntriesShowsOnlyTheEmptyText)
{
    // A value that is not a list, here null or a text, is treated like an empty list.
    for (const Json& entries : {Json::array(), Json(nullptr), Json("text")}) {
        VaultCardsView view(nullptr, entries);
        EXPECT_EQ(view.cards_container(), nullptr);
        ASSERT_NE(view.empty_label(), nullptr);
        EXPECT_EQ(view.empty_label()->text(), "No entries yet\nAdd your first password to get started!");
        EXPECT_TRUE(view.cards().empty());
    }
    VaultCardsView view(nullptr, Json::array());
    // Going from no entries to some replaces the empty text with a container, and the two cards
    // are there without a call to build_all().
    view.update_entries(list_of(2));
    EXPECT_EQ(view.empty_label(), nullptr);
    ASSERT_NE(view.cards_container(), nullptr);
    EXPECT_EQ(view.cards().size(), 2u);
}

TEST(VaultCardsView, EachButtonHandsItsCardsCopyToItsOwnCallback)
{
    std::vector<std::pair<std::string, Json>> calls;
    // The inner function keeps name by value, since the outer call is over when a button is
    // pressed. It refers to calls, which is declared before the view and so outlives it.
    auto record = [&calls](const char* name) { return [&calls, name](const Json& e) { calls.emplace_back(name, e); }; };
    Json entries = list_of(4);
    // The callbacks are matched by position: show, copy, edit, delete. Two of them swapped would
    // compile and be caught only by the names compared below.
    VaultCardsView view(nullptr, entries, {record("show"), record("copy"), record("edit"), record("delete")});
    view.build_all();
    // Later changes of the vault's list never reach the cards.
    entries[2]["service"] = "changed";

    const std::pair<Action, const char*> presses[] = {
        {Action::Show, "show"}, {Action::Copy, "copy"}, {Action::Edit, "edit"}, {Action::Delete, "delete"}};
    for (const auto& [action, name] : presses) {
        // Cleared before each press, so a button that also reached a second callback would give a
        // count other than one.
        calls.clear();
        QTest::mouseClick(view.card(2)->button(action), Qt::LeftButton);
        ASSERT_EQ(calls.size(), 1u) << name;
        EXPECT_EQ(calls[0].first, name);
        // Compares the whole record. It still has the service svc2, although the list was changed
        // to "changed" after the cards were built.
        EXPECT_EQ(calls[0].second, entry(2));
    }
    calls.clear();
    QTest::mouseClick(view.card(3)->button(Action::Copy), Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second["id"], "id-3");
}

TEST(VaultCard, AFailingOrMissingCallbackIsLoggedAndGoesNoFurther)
{
    ScopedLogCapture log;
    // Only the second slot, the copy callback, is filled. Its exception must end inside the card,
    // or it would travel out through Qt's event handling.
    VaultCard failing(nullptr, entry(1), {{}, [](const Json&) { throw std::runtime_error("clipboard gone"); }, {}, {}});
    QTest::mouseClick(failing.button(Action::Copy), Qt::LeftButton);
    EXPECT_TRUE(log.capture->contains("[DEBUG VaultCard] Copy clicked for svc1"));
    EXPECT_TRUE(log.capture->contains("[ERROR VaultCard] Copy callback failed: clipboard gone"));

    VaultCard silent(nullptr, entry(2));
    QTest::mouseClick(silent.button(Action::Delete), Qt::LeftButton);
    EXPECT_TRUE(log.capture->contains("[DEBUG VaultCard] Delete clicked for svc2"));
    // With no callback set, the click is logged and nothing is called, so there is no failure to
    // report.
    EXPECT_FALSE(log.capture->contains("Delete callback failed"));
}

}  // namespace
}  // namespace qf::components
