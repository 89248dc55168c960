// The expiry window names the vault's records: it never outlives the unlock
// it was made for.
#include "page_vault_support.h"

#include "app/palette.h"
#include "pages/page_vault_expiry_list.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTest>

using namespace qf;
using qf::testing::VaultPageTest;

namespace {

// Counts the expiry windows the user can see. Deletions that are still pending are carried out
// first, so a window already given up for deletion is neither counted nor touched.
int expiry_windows()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "expiryDialog" && w->isVisible()) ++n;
    return n;
}

// Gives the first visible expiry window, or null if there is none, so callers assert on the result
// before using it.
QDialog* expiry_window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "expiryDialog" && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Looks for one pixel of exactly this colour. The area is clipped to the image first, since
// reading a pixel outside it is not valid; an area that lies wholly outside gives false. Blended
// pixels at the edges of letters don't match, so a fully coloured one is needed.
bool has_colour(const QImage& image, const QRect& area, const QColor& colour)
{
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

// Waits while handling events. A plain sleep would block the event loop, and the delayed window
// would never get its turn to open.
void wait_ms(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

TEST_F(VaultPageTest, ALockClosesTheExpiryWindowAndOneDueAfterTheLockNeverOpens)
{
    create_open_vault();
    entries().push_back(
        {{"id", "1"}, {"service", "Mail"}, {"expiry_date", QDate::currentDate().addDays(3).toString(Qt::ISODate).toStdString()}});

    page->_check_expiry_on_unlock();
    // 700 ms is beyond the 500 ms delay of the window, with some margin.
    wait_ms(700);
    ASSERT_EQ(expiry_windows(), 1);
    page->lock_vault(true);
    EXPECT_EQ(expiry_windows(), 0);

    // Unlocked again: the window is due 500 ms after the check, the vault is
    // locked before.
    prompts.string_answers = {"secret1"};
    ASSERT_TRUE(page->ensure_unlocked());
    entries().push_back(
        {{"id", "2"}, {"service", "Bank"}, {"expiry_date", QDate::currentDate().toString(Qt::ISODate).toStdString()}});
    page->_check_expiry_on_unlock();
    // The lock comes while the window is still pending. Waiting past its due time then shows that
    // the lock cancelled it and did not merely close what was open.
    page->lock_vault(true);
    wait_ms(700);
    EXPECT_EQ(expiry_windows(), 0);
}

TEST_F(VaultPageTest, ExpiryRowsTakeTheColoursOfTheirState)
{
    create_open_vault();
    // One item for each state, given as entry index, days left and service. The window is opened
    // directly, so the days are taken as they are and no dates are involved.
    page->_show_expiry_dialog({{0, -3, "Old"}, {1, 0, "Today"}, {2, 5, "Soon"}, {3, 20, "Later"}});
    QDialog* win = expiry_window();
    ASSERT_NE(win, nullptr);
    QApplication::processEvents();
    auto* list = win->findChild<QListView*>("expiryList");
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 4);
    const struct {
        const char* status;
        pages::ExpiryState state;
        const char* fg;
        const char* bg;
    } expected[] = {
        {"EXPIRED 3 days ago", pages::ExpiryState::Expired, app::palette::ACCENT_ERROR, app::palette::EXPIRED_ROW},
        {"Expires TODAY", pages::ExpiryState::Today, app::palette::ORANGE_500, app::palette::TODAY_ROW},
        {"Expires in 5 day(s)", pages::ExpiryState::Soon, app::palette::ACCENT_WARNING, app::palette::SOON_ROW},
        {"Expires in 20 days", pages::ExpiryState::Later, app::palette::TEXT_TERTIARY, app::palette::NIGHT_ROW},
    };
    // Taken after the events above have run, so the rows are laid out and painted as the user
    // would see them.
    const QImage image = list->viewport()->grab().toImage();
    for (int i = 0; i < 4; ++i) {
        const QModelIndex index = model->index(i, 0);
        EXPECT_EQ(index.data(pages::ExpiryListModel::StatusRole).toString(), expected[i].status);
        EXPECT_EQ(index.data(pages::ExpiryListModel::StateRole).toInt(), static_cast<int>(expected[i].state));
        // The row's background, just inside its border (the first pixel off
        // the list's background from the left).
        const QRect item = list->visualRect(index);
        const int y = item.center().y();
        // Walks right along the middle of the row until the colour is no longer the list's
        // background, which is where the border begins. Three pixels further in lies the row's own
        // fill. The width check ends the walk if no row was painted.
        int x = 0;
        while (x < image.width() && image.pixelColor(x, y) == QColor(app::palette::NIGHT_LIST)) ++x;
        EXPECT_EQ(image.pixelColor(x + 3, y), QColor(expected[i].bg)) << expected[i].status;
        // The status, at the right, in its colour.
        EXPECT_TRUE(has_colour(image, QRect(image.width() / 2, item.top(), image.width() / 2, item.height()),
                               QColor(expected[i].fg)))
            << expected[i].status;
    }
    win->close();
}

TEST_F(VaultPageTest, ALongServiceNameScrollsTheExpiryListSidewaysRatherThanHidingItsStatus)
{
    create_open_vault();
    page->_show_expiry_dialog({{0, -3, "A service whose name is far longer than the expiry window is wide"}});
    QDialog* win = expiry_window();
    ASSERT_NE(win, nullptr);
    QApplication::processEvents();
    auto* list = win->findChild<QListView*>("expiryList");
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = list->horizontalScrollBar();
    // A maximum of 0 would mean that there is nothing to scroll, so the name would have been cut
    // or would have pushed the status out of reach.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const QImage image = list->viewport()->grab().toImage();
    // Scrolled fully to the right, the status must be in view; its error colour anywhere in the
    // viewport is taken as the sign.
    EXPECT_TRUE(has_colour(image, image.rect(), QColor(app::palette::ACCENT_ERROR)));
    win->close();
}

TEST_F(VaultPageTest, ExpiryRowsAreReadNotChosenKeysScrollThemAndEscapeClosesTheWindow)
{
    create_open_vault();
    std::vector<pages::PageVault::ExpiryItem> items;
    for (int i = 0; i < 20; ++i) items.push_back({i, i, QString("Service %1").arg(i)});
    page->_show_expiry_dialog(items);
    QDialog* win = expiry_window();
    ASSERT_NE(win, nullptr);
    QApplication::processEvents();
    auto* list = win->findChild<QListView*>("expiryList");
    ASSERT_NE(list, nullptr);
    // The focus is set before the first picture is taken, so a change of focus can't be the
    // difference between the two pictures.
    list->setFocus();
    QScrollBar* bar = list->verticalScrollBar();
    // The list must be longer than one extra page, otherwise the page key below would stop at the
    // end and the sums would not hold.
    ASSERT_GT(bar->maximum(), bar->pageStep());

    // A click on a row draws no selection and no focus.
    const QImage before = list->viewport()->grab().toImage();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QApplication::processEvents();
    EXPECT_EQ(list->viewport()->grab().toImage(), before);

    // Keys scroll as in a scroll area: an arrow by a step, a page key by a page.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(bar->value(), bar->singleStep());
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->singleStep() + bar->pageStep());
    // One step down, one page down and one step up cancel to exactly one page.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(bar->value(), bar->pageStep());

    // The key is sent to the list, not to the window, so the list must let Escape through for the
    // window to close.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(expiry_windows(), 0);
}
