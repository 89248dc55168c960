/*
 * Checks how a number of days left turns into a status text and a state, with values on both sides
 * of the changes at 0 and after 7.
 */
#include "pages/page_vault_expiry_list.h"

#include <gtest/gtest.h>

using qf::pages::expiry_status;
using qf::pages::ExpiryState;

TEST(ExpiryStatus, DaysLeftGiveTheStatusTextAndState)
{
    const struct {
        qint64 days;
        const char* text;
        ExpiryState state;
    } cases[] = {
        {-30, "EXPIRED 30 days ago", ExpiryState::Expired}, {-1, "EXPIRED 1 days ago", ExpiryState::Expired},
        {0, "Expires TODAY", ExpiryState::Today},           {1, "Expires in 1 day(s)", ExpiryState::Soon},
        {7, "Expires in 7 day(s)", ExpiryState::Soon},      {8, "Expires in 8 days", ExpiryState::Later},
        {30, "Expires in 30 days", ExpiryState::Later},
    };
    for (const auto& c : cases) {
        const auto status = expiry_status(c.days);
        EXPECT_EQ(status.text, c.text) << c.days;
        EXPECT_EQ(status.state, c.state) << c.days;
    }
}
