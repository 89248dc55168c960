/*
 * Drives the code display and the setup dialog through their own methods, without waiting for a
 * timer. The display shows a placeholder until it is started, then a grouped code and the seconds
 * left. The dialog reports its result through an optional answer: unset means nothing was decided,
 * an empty text means the secret is to be removed, and other text is the secret to store.
 */
#include "totp_test_support.h"
#include "vault/totp_manager.h"
#include "vault/totp_setup_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qf::vault;

using namespace qf::vault::test;

TEST(TotpWidget, ShowsGroupedCodeAndCountdownAndCopiesIt)
{
    ClockGuard guard;
    // Second 59 is the last of the period from 30 to 59, hence the countdown of 1s.
    set_unix_time(59);
    QWidget parent;
    parent.setLayout(new QVBoxLayout);
    TOTPWidget widget(&parent, kRfcSecret);
    EXPECT_EQ(widget.code_text(), "------");
    widget.start();
    EXPECT_EQ(widget.code_text(), "287 082");
    EXPECT_EQ(widget.countdown_text(), "1s");
    QApplication::clipboard()->setText("before");
    widget.copy_code();
    // The copied text keeps the space between the two groups.
    EXPECT_EQ(QApplication::clipboard()->text(), "287 082");
    EXPECT_EQ(widget.copy_button()->text(), "Copied!");
    widget.stop();
    EXPECT_FALSE(widget.running());
}

TEST(TotpWidget, InvalidSecretShowsErrorAndCopiesNothing)
{
    QWidget parent;
    parent.setLayout(new QVBoxLayout);
    // The digit 1 is not in the base32 alphabet, so no code can be computed, and copying must
    // leave the clipboard alone instead of putting ERROR there.
    TOTPWidget widget(&parent, "ABCDEFG1");
    widget.start();
    EXPECT_EQ(widget.code_text(), "ERROR");
    QApplication::clipboard()->setText("unchanged");
    widget.copy_code();
    EXPECT_EQ(QApplication::clipboard()->text(), "unchanged");
    widget.destroy();
    EXPECT_EQ(widget.frame(), nullptr);
}

TEST(TotpSetupDialog, SaveRemoveAndCancelAnswers)
{
    {
        TotpSetupDialog d(nullptr, "");
        // Without a stored secret there is nothing to remove, so the button is not created and
        // callers must expect null.
        EXPECT_EQ(d.remove_button(), nullptr);
        d.on_save();  // empty field: removal
        ASSERT_TRUE(d.answer().has_value());
        EXPECT_EQ(*d.answer(), "");
    }
    {
        TotpSetupDialog d(nullptr, "JBSWY3DPEHPK3PXP");
        EXPECT_EQ(d.status_label()->text(), "Valid secret");
        // Six digits and the space between the groups.
        EXPECT_EQ(d.preview_label()->text().size(), 7);
        d.field()->setText("  ABCDEFG1 ");
        d.check_secret();
        EXPECT_EQ(d.status_label()->text(), "Invalid: Invalid base32 secret");
        d.on_save();
        // A refused save leaves the answer unset, so the caller cannot mistake it for a removal.
        EXPECT_FALSE(d.answer().has_value());
        EXPECT_EQ(d.status_label()->text(), "Cannot save: Invalid base32 secret");
        d.field()->setText("  jbsw y3dp ");
        d.on_save();
        // Outer spaces are trimmed, while the inner space and the lower case are kept as typed.
        EXPECT_EQ(d.answer().value(), "jbsw y3dp");
    }
    {
        TotpSetupDialog d(nullptr, "JBSWY3DPEHPK3PXP");
        ASSERT_NE(d.remove_button(), nullptr);
        d.on_remove();
        EXPECT_EQ(d.answer().value(), "");
    }
    {
        TotpSetupDialog d(nullptr, "JBSWY3DPEHPK3PXP");
        d.field()->setText("ZZZZ");
        d.cancel_button()->click();
        EXPECT_FALSE(d.answer().has_value());
    }
}
