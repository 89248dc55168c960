#include "core/password_score.h"

#include <gtest/gtest.h>

namespace {

using namespace qf::core;

TEST(PasswordScore, ScoresAndLevelsOfTheRule)
{
    struct Case {
        const char* pwd;
        int score;
        const char* level;
    };
    const Case cases[] = {
        {"", 0, "very_weak"},
        {"password", 0, "very_weak"},          // 16 + 10 - 40 - 30, clamped
        {"123456", 0, "very_weak"},            // 12 + 10 - 40 - 20
        {"P@ssw0rd", 0, "very_weak"},          // upper case does not escape the list
        {"q", 12, "very_weak"},
        {"qq", 14, "very_weak"},               // 1 distinct is not below half of 2
        {"qqq", 1, "very_weak"},               // 6 + 10 - 15
        {"zqmxwpkr", 26, "very_weak"},         // 8 distinct lower-case letters
        {"aZ3kQ9mX2pW7", 54, "medium"},        // 12 distinct, 3 classes, entropy 43 bits
        {"aZ3!kQ9#mX2$pW7", 75, "strong"},     // 15 distinct, 4 classes, +5 entropy
        {"aZ3!kQ9#mX2$pW7%", 93, "very_strong"},
        {"aZ3!kQ9#mX2$pW7%bY4&", 100, "very_strong"},   // 103 before clamping
        {"dragonZX!9", 35, "weak"},            // list word inside: -25, not -40
        {"Élan😀vital", 50, "medium"},         // 10 code points, emoji is "other"
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pwd);
        const PasswordScore s = score_single_password(k.pwd);
        EXPECT_EQ(s.score, k.score);
        EXPECT_EQ(s.level, k.level);
        EXPECT_EQ(estimate_password_strength(k.pwd), s);
        EXPECT_EQ(score_password(k.pwd), s);
    }
}

TEST(PasswordScore, CaseCountsForRepetitionAndEntropyOnly)
{
    // "aAaAaA": two distinct characters of six is below half: -15.
    EXPECT_EQ(score_single_password("aAaAaA").score, 12 + 20 - 15);
    // "qwerty" in upper case still loses the list and the run.
    EXPECT_EQ(score_single_password("QWERTY").score, 0);
    // Title-case and caseless letters are in no class but count as alphanumeric.
    EXPECT_EQ(score_single_password("漢").score, 2);
    EXPECT_EQ(score_single_password("²").score, 12);   // superscript two is a digit
}

TEST(PasswordScore, LevelBoundariesAndWeakTest)
{
    const std::pair<int, const char*> bounds[] = {{100, "very_strong"}, {85, "very_strong"}, {84, "strong"},
                                                  {70, "strong"},       {69, "medium"},      {50, "medium"},
                                                  {49, "weak"},         {30, "weak"},        {29, "very_weak"},
                                                  {0, "very_weak"}};
    for (const auto& [score, level] : bounds) EXPECT_EQ(level_for_score(score), level) << score;

    EXPECT_TRUE(is_weak_password(""));
    EXPECT_TRUE(is_weak_password("zqmxwpkr"));
    EXPECT_FALSE(is_weak_password("aZ3kQ9mX2pW7"));   // 54
    // Exactly 50: 13 distinct lower/upper characters with a run... use 3 classes, 10 chars:
    // "aZ3kQ9mX2p" = 20 + 30 = 50.
    EXPECT_EQ(score_single_password("aZ3kQ9mX2p").score, 50);
    EXPECT_FALSE(is_weak_password("aZ3kQ9mX2p"));
}

TEST(PasswordScore, LevelColours)
{
    EXPECT_EQ(get_level_color("very_weak"), "#ef4444");
    EXPECT_EQ(get_level_color("weak"), "#f97316");
    EXPECT_EQ(get_level_color("medium"), "#eab308");
    EXPECT_EQ(get_level_color("strong"), "#22c55e");
    EXPECT_EQ(get_level_color("very_strong"), "#22c55e");
    EXPECT_EQ(get_level_color(""), "#9ca3af");
    EXPECT_EQ(get_level_color("Strong"), "#9ca3af");
}

}  // namespace
