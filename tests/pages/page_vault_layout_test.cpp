// The vault page's layout on a common laptop screen: the table keeps its six
// columns on screen, the buttons show their whole labels, the detail bar
// wraps instead of widening the card, the selected row stays readable.
#include "page_vault_support.h"

#include "app/flow_layout.h"

#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

using namespace qf;
using qf::testing::child;
using qf::testing::field;
using qf::testing::VaultPageTest;

namespace {

class VaultLayoutTest : public VaultPageTest {
protected:
    // The page as it sits in a window of `window_width` (the sidebar takes
    // 200 pixels), with 20 records.
    void show_at(int window_width, int window_height)
    {
        create_open_vault();
        for (int i = 0; i < 20; ++i) {
            entries().push_back(Json{{"id", "id-" + std::to_string(i)},
                                     {"service", "Microsoft Outlook " + std::to_string(i)},
                                     {"category", i % 2 ? "Streaming / Média" : "Work"},
                                     {"username", "user" + std::to_string(i) + "@example.org"},
                                     {"tag", "work, bank"},
                                     {"password", "pw"},
                                     {"updated", "2024-06-01T10:00:00"}});
        }
        page->resize(window_width - 200, window_height);
        page->show();
        page->refresh_table();
        QApplication::processEvents();
    }
};

}  // namespace

TEST_F(VaultLayoutTest, SixColumnsOnScreenAndThreeToTwoSplit)
{
    for (const QSize window : {QSize(1280, 820), QSize(1600, 1000), QSize(900, 580)}) {
        page.reset();
        show_at(window.width(), window.height());
        const QTableView* tree = child<QTableView>(*page, "vaultTable");
        int sum = 0;
        for (int c = 0; c < 6; ++c) {
            EXPECT_GE(tree->columnWidth(c), 40) << window.width() << " column " << c;
            sum += tree->columnWidth(c);
        }
        EXPECT_LE(sum, tree->viewport()->width()) << window.width();
        EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0) << window.width();
        // The table takes (at least) three fifths of the main area.
        const int both = child<QFrame>(*page, "vaultTableFrame")->width() + child<QFrame>(*page, "vaultDetailCard")->width();
        EXPECT_GE(child<QFrame>(*page, "vaultTableFrame")->width() * 5, both * 3 - 10) << window.width();
    }
}

TEST_F(VaultLayoutTest, ButtonsShowTheirWholeLabelsAndTheDetailBarWraps)
{
    show_at(1280, 820);
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (!b->isVisible()) continue;
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
    EXPECT_GE(qf::testing::button_with_text(*page, "Changer MDP maître")->width(), 110);
    EXPECT_GE(qf::testing::button_with_text(*page, "!! PANIC !!")->width(), 95);
    // The detail bar fits the card in at most two rows; the toolbars keep one.
    const int inner = child<QFrame>(*page, "vaultDetailCard")->contentsRect().width() - 28;
    EXPECT_LE(static_cast<app::FlowLayout*>(child<QLayout>(*page, "detailBar"))->row_count(inner), 2);
    EXPECT_LE(static_cast<app::FlowLayout*>(child<QLayout>(*page, "detailBar"))->geometry().right(), child<QFrame>(*page, "vaultDetailCard")->contentsRect().right());
    ASSERT_EQ(page->findChildren<QLayout*>("vaultToolbarRow").size(), 2);
    for (QLayout* layout : page->findChildren<QLayout*>("vaultToolbarRow")) {
        auto* row = static_cast<app::FlowLayout*>(layout);
        EXPECT_EQ(row->row_count(row->geometry().width()), 1);
    }
    EXPECT_TRUE(child<QTableView>(*page, "vaultTable")->styleSheet().contains("selection-color: #e5e7eb"));
    EXPECT_TRUE(child<QTableView>(*page, "vaultTable")->styleSheet().contains("selection-background-color: #0f172a"));
}

TEST(FlowLayout, WrapsWhenTheWidthRunsOut)
{
    QWidget host;
    auto* flow = new app::FlowLayout(&host, 4);
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton("Button", &host);
        b->setFixedSize(100, 30);
        flow->addWidget(b);
    }
    EXPECT_EQ(flow->row_count(600), 1);
    EXPECT_EQ(flow->row_count(516), 1);  // 5 x 100 + 4 x 4
    EXPECT_EQ(flow->row_count(515), 2);
    EXPECT_EQ(flow->row_count(50), 5);  // one item per row, never lost
    EXPECT_EQ(flow->heightForWidth(515), 30 + 4 + 30);
    EXPECT_EQ(flow->minimumSize().width(), 100);
}
