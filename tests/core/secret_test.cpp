// Passwords in memory: moved not copied, copied only on purpose, typed text
// wiped once taken, compared in constant time.
#include "core/secret.h"

#include <gtest/gtest.h>

#include <utility>

using qf::core::Secret;

TEST(Secret, MovesLeaveNothingBehindAndClonesAreIndependent)
{
    Secret a("correct horse");
    const char* bytes = a.view().data();
    Secret b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.view().size(), 0u);
    EXPECT_EQ(b.view().data(), bytes);  // the same block moved, no copy left
    EXPECT_EQ(b, "correct horse");

    Secret c = b.clone();
    EXPECT_NE(c.view().data(), b.view().data());
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c, "correct horse");

    Secret d("other");
    d = std::move(c);
    EXPECT_EQ(d, "correct horse");
    EXPECT_TRUE(c.empty());
}

TEST(Secret, TakingTypedTextWipesIt)
{
    QString typed = QString::fromUtf8("pässwörd 🔑");
    Secret s = Secret::take(typed);
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_EQ(s.view(), "pässwörd 🔑");
    EXPECT_EQ(s.to_qstring(), QString::fromUtf8("pässwörd 🔑"));
    QString empty;
    EXPECT_TRUE(Secret::take(empty).empty());
}

TEST(Secret, ComparesByContent)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {{"abc", "abc", true}, {"abc", "abd", false}, {"abc", "abcd", false}, {"", "", true}, {"", "a", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Secret(c.a) == Secret(c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(Secret(c.a) == std::string_view(c.b), c.equal) << c.a << " / " << c.b;
    }
}
