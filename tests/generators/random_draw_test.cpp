/*
 * Checks the two steps behind a random password: joining the chosen character classes, minus any
 * excluded characters, into a set, and drawing a text of the asked length from that set.
 */
#include "generators/random_draw.h"

#include <gtest/gtest.h>

#include <map>

namespace qf::generators {
namespace {

TEST(RandomDraw, CharsetsByClassAndLookAlikes)
{
    EXPECT_EQ(build_charset(true, true, true, true).size(), 26u + 26 + 10 + 13);
    EXPECT_EQ(build_charset(true, true, true, true, "0O1lI").size(), 25u + 24 + 8 + 13);
    EXPECT_EQ(build_charset(false, false, true, false), "0123456789");
    EXPECT_EQ(build_charset(false, false, true, false, "0O1lI"), "23456789");
    EXPECT_EQ(build_charset(false, false, false, true), "!@#$%&*?+-=_:");
    EXPECT_EQ(build_charset(false, false, false, false), "");
    const std::string all = build_charset(true, true, true, true);
    EXPECT_EQ(all.substr(0, 3), "abc");
    EXPECT_EQ(all.substr(all.size() - 3), "=_:");
}

TEST(RandomDraw, DrawsOnlyFromTheSetAtTheLength)
{
    EXPECT_EQ(draw_password("", 10), "");
    EXPECT_EQ(draw_password("ab", 0), "");
    const std::string set = "23456789";
    const std::string pwd = draw_password(set, 32);
    ASSERT_EQ(pwd.size(), 32u);
    for (char c : pwd) EXPECT_NE(set.find(c), std::string::npos);
}

}  // namespace
}  // namespace qf::generators
