// The expiry window names the vault's records: it never outlives the unlock
// it was made for.
#include "page_vault_support.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>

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
