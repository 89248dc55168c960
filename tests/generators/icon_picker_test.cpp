/*
 * Drives the icon picker window through real clicks and key presses, after first pinning down the
 * icon table it is built from. Opening a picker hands it a current icon and a callback. Choosing
 * an icon changes just the selection, and the callback runs once the choice is confirmed. The
 * fixture collects what the callback receives, so an unwanted or missing answer shows in that
 * list.
 */
#include "generators/icon_picker.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qf::generators {
namespace {

TEST(IconTable, CategoriesAndCounts)
{
    ASSERT_EQ(ICONS.size(), 17u);
    // The seventeen sizes add up to the 150 checked below, and at() throws for a category that is
    // not listed here.
    const std::map<std::string, std::size_t> sizes = {
        {"Work & Business", 10}, {"Security", 8},  {"Finance", 9},       {"Technology", 10}, {"Communication", 10},
        {"Social", 8},           {"Entertainment", 10}, {"Home & Life", 9}, {"Travel", 10},  {"Food", 9},
        {"Education", 9},        {"Health", 7},    {"Nature", 8},        {"Weather", 8},     {"Symbols", 10},
        {"Flags", 5},            {"Other", 10}};
    std::size_t total = 0, empty = 0;
    for (const auto& [category, labels] : ICONS) {
        EXPECT_EQ(labels.size(), sizes.at(category)) << category;
        total += labels.size();
        // A bool adds 0 or 1, so this counts the labels that are empty strings.
        for (const auto& label : labels) empty += label.empty();
    }
    EXPECT_EQ(total, 150u);
    EXPECT_EQ(empty, 5u);
    EXPECT_EQ(ICONS.front().first, "Work & Business");
    EXPECT_EQ(ICONS.back().first, "Other");
    const auto& other = ICONS.back().second;
    // One label occurs twice in the same category, so a label does not identify a button; place in
    // the table does.
    EXPECT_EQ(std::count(other.begin(), other.end(), "Search"), 2);
    EXPECT_EQ(ICONS[1].second[4], "Warning:");
}

class IconPickerTest : public ::testing::Test {
protected:
    // Pickers are opened as children of this widget, so one left open by a test is destroyed along
    // with it.
    QWidget parent;
    std::vector<QString> answers;

    IconPicker* open(const QString& current)
    {
        IconPicker* picker = IconPicker::show(&parent, current, [this](const QString& s) { answers.push_back(s); });
        // Keyboard focus needs an active window, and the tests that set focus and send keys depend
        // on this.
        QApplication::setActiveWindow(picker);
        return picker;
    }
    // Deletion through deleteLater waits for an event loop, which does not run here. Naming the
    // event type carries out the pending deletions at once.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The picker holds its buttons in one flat list in table order, so the sizes of the earlier
    // categories are added up first. Category 1, place 0 is index 10, because category 0 has ten
    // labels.
    static QPushButton* button(IconPicker* p, std::size_t category, std::size_t place)
    {
        std::size_t index = 0;
        for (std::size_t c = 0; c < category; ++c) index += ICONS[c].second.size();
        return p->icon_buttons()[index + place];
    }
};

TEST_F(IconPickerTest, ShowsEveryLabelInItsGroupTenToARow)
{
    IconPicker* p = open("[BANK]");
    EXPECT_EQ(p->windowTitle(), " Icon Picker");
    EXPECT_FALSE(p->isModal());
    EXPECT_EQ(p->parentWidget(), &parent);
    ASSERT_EQ(p->icon_buttons().size(), 150u);
    EXPECT_EQ(p->preview_label()->text(), "[BANK]");
    // Lets the layout run, since button positions mean nothing before it has.
    QApplication::processEvents();
    // A group of ten fills exactly one row; the next group starts lower.
    const int top = button(p, 0, 0)->y();
    for (std::size_t i = 1; i < 10; ++i) {
        EXPECT_EQ(button(p, 0, i)->y(), top);
        EXPECT_GT(button(p, 0, i)->x(), button(p, 0, i - 1)->x());
    }
    // y() is relative to a button's own parent, so positions in different groups are first mapped
    // to the picker to be comparable.
    EXPECT_GT(button(p, 1, 0)->mapTo(p, QPoint()).y(), button(p, 0, 0)->mapTo(p, QPoint()).y());
    EXPECT_EQ(button(p, 0, 0)->size(), QSize(50, 50));
    // The current label is drawn blue wherever it stands.
    int blue = 0;
    for (QPushButton* b : p->icon_buttons()) blue += b->styleSheet().startsWith("QPushButton { background: #3b82f6");
    EXPECT_EQ(blue, 1);
    p->close();
}

TEST_F(IconPickerTest, WithAnEmptyCurrentIconEveryEmptyButtonStartsBlue)
{
    IconPicker* p = open("");
    int blue = 0;
    for (QPushButton* b : p->icon_buttons()) {
        const bool is_blue = b->styleSheet().startsWith("QPushButton { background: #3b82f6");
        blue += is_blue;
        EXPECT_EQ(is_blue, b->text().isEmpty());
    }
    // The highlight goes by label and not by place, so the five empty labels in the table all
    // match an empty current icon.
    EXPECT_EQ(blue, 5);
    p->close();
}

TEST_F(IconPickerTest, ConfirmingAtOnceHandsBackTheCurrentIconEvenOutsideTheTable)
{
    // The QPointer turns null when the window is destroyed, which shows that confirming also
    // disposes of the picker and does not merely hide it.
    QPointer<IconPicker> p = open("★ custom");
    p->select_button()->click();
    EXPECT_EQ(answers, (std::vector<QString>{"★ custom"}));
    flush();
    EXPECT_TRUE(p.isNull());
}

TEST_F(IconPickerTest, PickingAnEmptyLabelEmptiesTheIcon)
{
    IconPicker* p = open("[BANK]");
    button(p, 0, 3)->click();  // the empty place of "Work & Business"
    EXPECT_EQ(p->preview_label()->text(), "");
    EXPECT_EQ(answers.size(), 0u);  // a click only selects
    p->select_button()->click();
    // An empty string is a real answer that clears the icon, unlike cancelling, which gives no
    // answer.
    EXPECT_EQ(answers, (std::vector<QString>{""}));
}

TEST_F(IconPickerTest, CancelEscapeAndClosingNeverCallBack)
{
    QPointer<IconPicker> a = open("[PC]");
    a->cancel_button()->click();
    QPointer<IconPicker> b = open("[PC]");
    QTest::keyClick(b, Qt::Key_Escape);
    QPointer<IconPicker> c = open("[PC]");
    // Closing the window directly is the third way out, after the button and Escape. Each must
    // delete its picker without calling back.
    c->close();
    flush();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(a.isNull() && b.isNull() && c.isNull());
}

TEST_F(IconPickerTest, Keyboard)
{
    // Space picks the focused icon; Return confirms the selection.
    IconPicker* p = open("");
    QPushButton* car = button(p, 8, 1);
    car->setFocus();
    QTest::keyClick(car, Qt::Key_Space);
    // Space changes the selection without confirming; the answer follows from Return on the select
    // button.
    EXPECT_EQ(p->selected_icon(), "[CAR]");
    p->select_button()->setFocus();
    QTest::keyClick(p->select_button(), Qt::Key_Return);
    EXPECT_EQ(answers, (std::vector<QString>{"[CAR]"}));

    // Return on a focused icon picks it and confirms; arrows move among icons.
    IconPicker* q = open("[SUN]");
    QPushButton* sun = button(q, 13, 0);
    sun->setFocus();
    QApplication::processEvents();
    QTest::keyClick(sun, Qt::Key_Right);
    // The right arrow moves focus to the next button in the table, and Return then confirms that
    // one, not the icon the picker was opened with.
    EXPECT_EQ(QApplication::focusWidget(), button(q, 13, 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(answers.back(), "[CLOUD]");

    // Return on Cancel cancels.
    IconPicker* r = open("[SUN]");
    r->cancel_button()->setFocus();
    QTest::keyClick(r->cancel_button(), Qt::Key_Return);
    // The two answers are those of the earlier pickers, so Return on the cancel button has added
    // none.
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(IconPickerTest, SeveralPickersKeepTheirOwnSelection)
{
    // The second picker reports to its own list, so an answer sent to the wrong callback would
    // show up.
    std::vector<QString> other;
    IconPicker* first = open("[PC]");
    IconPicker* second = IconPicker::show(&parent, "[SUN]", [&other](const QString& s) { other.push_back(s); });
    // The click comes while both windows are open, and they are confirmed in reverse order. A
    // selection shared between pickers would make one of them return the other's icon.
    button(first, 0, 0)->click();
    second->select_button()->click();
    first->select_button()->click();
    EXPECT_EQ(other, (std::vector<QString>{"[SUN]"}));
    EXPECT_EQ(answers, (std::vector<QString>{"[WORK]"}));
}

}  // namespace
}  // namespace qf::generators
