// The expiry window names the vault's records: it never outlives the unlock
// it was made for.
#include "page_vault_support.h"

#include "app/palette.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>

using namespace qf;
using qf::testing::VaultPageTest;

namespace {

int expiry_windows()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "expiryDialog" && w->isVisible()) ++n;
    return n;
}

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
    page->lock_vault(true);
    wait_ms(700);
    EXPECT_EQ(expiry_windows(), 0);
}

TEST_F(VaultPageTest, ExpiryRowsTakeTheColoursOfTheirState)
{
    create_open_vault();
    page->_show_expiry_dialog({{0, -3, "Old"}, {1, 0, "Today"}, {2, 5, "Soon"}, {3, 20, "Later"}});
    QWidget* win = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "expiryDialog" && w->isVisible()) win = w;
    ASSERT_NE(win, nullptr);
    QApplication::processEvents();
    const auto rows = win->findChildren<QFrame*>("expiryRow");
    ASSERT_EQ(rows.size(), 4);
    const struct {
        const char* status;
        const char* fg;
        const char* bg;
    } expected[] = {
        {"EXPIRED 3 days ago", app::palette::ACCENT_ERROR, app::palette::EXPIRED_ROW},
        {"Expires TODAY", app::palette::ORANGE_500, app::palette::TODAY_ROW},
        {"Expires in 5 day(s)", app::palette::ACCENT_WARNING, app::palette::SOON_ROW},
        {"Expires in 20 days", app::palette::TEXT_TERTIARY, app::palette::NIGHT_ROW},
    };
    for (int i = 0; i < 4; ++i) {
        auto* status = rows[i]->findChild<QLabel*>("expiryStatus");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text(), expected[i].status);
        EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(expected[i].fg)) << expected[i].status;
        const QImage image = rows[i]->grab().toImage();
        EXPECT_EQ(image.pixelColor(4, image.height() / 2), QColor(expected[i].bg)) << expected[i].status;
    }
    win->close();
}
