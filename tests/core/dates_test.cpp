/*
 * Checks how text, JSON values and date parts become a DateTime, and how one is printed, shifted
 * and compared. A table drives the text parser: each row gives an input and the ISO text expected
 * back, or null where nothing may be read. The other tests build dates from parts and check week
 * numbers, day counts and values before 1970. The last one replaces the process-wide clock and has
 * to reset it before it returns.
 */
#include "core/clock.h"
#include "core/dates.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

using namespace qf::core;

struct ParseCase {
    const char* input;
    const char* expected_iso;  // nullptr: nothing
};

class ParseDt : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDt, ReadsTolerantly)
{
    const ParseCase& c = GetParam();
    const auto got = parse_dt(std::string_view(c.input));
    if (c.expected_iso == nullptr) {
        // The message reads the value behind got, which works because gtest evaluates it on
        // failure alone, when a value is present.
        EXPECT_FALSE(got.has_value()) << c.input << " -> " << got->isoformat();
    } else {
        ASSERT_TRUE(got.has_value()) << c.input;
        EXPECT_EQ(got->isoformat(), c.expected_iso) << c.input;
    }
}

// The rows pin two layouts. With a "T", minutes and seconds may be missing but outer spaces are
// refused; with a space, outer blanks and single digits pass but seconds are required. An offset
// written +02:00 or Z is dropped and the wall time kept, whereas +0200 or -05 is kept and printed
// with a colon. Extra fraction digits are cut, not rounded: .1234567 gives .123456.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, ParseDt,
    ::testing::Values(
        ParseCase{"2026-03-12T17:07:35", "2026-03-12T17:07:35"},
        ParseCase{"2026-03-12T17:07:35.986381", "2026-03-12T17:07:35.986381"},
        ParseCase{"2026-03-12T17:07:35+02:00", "2026-03-12T17:07:35"},
        ParseCase{"2026-03-12T17:07:35-05:00", "2026-03-12T17:07:35"},
        ParseCase{"2026-03-12T17:07:35Z", "2026-03-12T17:07:35"},
        ParseCase{"2026-03-12T17:07", "2026-03-12T17:07:00"},
        ParseCase{"2026-03-12T17", "2026-03-12T17:00:00"},
        ParseCase{"2026-03-12 17:07:35", "2026-03-12T17:07:35"},
        ParseCase{"  2026-03-12 17:07:35 \n", "2026-03-12T17:07:35"},
        ParseCase{"2026-3-2 7:07:35", "2026-03-02T07:07:35"},
        ParseCase{"2026-03-12T17:07:35+0200", "2026-03-12T17:07:35+02:00"},
        ParseCase{"2026-03-12T17:07:35-05", "2026-03-12T17:07:35-05:00"},
        ParseCase{"2026-03-12T17:07:35.1234567", "2026-03-12T17:07:35.123456"},
        ParseCase{"2026-03-12T17:07:35.5", "2026-03-12T17:07:35.500000"},
        ParseCase{"2026-03-12T17:07:35.000000", "2026-03-12T17:07:35"},
        ParseCase{"2026-03-12", nullptr},
        ParseCase{"2026-03-12 17:07", nullptr},
        ParseCase{" 2026-03-12T17:07:35", nullptr},
        ParseCase{"2026-03-12T17:07:35 ", nullptr},
        ParseCase{"", nullptr},
        ParseCase{"not a date", nullptr},
        ParseCase{"2026-02-30T10:00:00", nullptr},
        ParseCase{"2026-03-12T24:00:00", nullptr},
        ParseCase{"2026-03-12T17:07:35+2500", nullptr},
        ParseCase{"2026-03-12 17:07:60", nullptr},
        ParseCase{"T", nullptr}));

TEST(Dates, AbsentValueGivesNothing)
{
    EXPECT_FALSE(parse_dt(std::optional<std::string>{}).has_value());
    EXPECT_TRUE(parse_dt(std::optional<std::string>{"2026-03-12T17:07:35"}).has_value());
    EXPECT_FALSE(parse_dt(qf::Json(nullptr)).has_value());
    // A JSON number is refused even when its digits look like a date.
    EXPECT_FALSE(parse_dt(qf::Json(20260312)).has_value());
    EXPECT_EQ(parse_dt(qf::Json("2026-03-12 17:07:35"))->isoformat(), "2026-03-12T17:07:35");
    const auto dt = *DateTime::from_parts(2026, 3, 12, 1, 2, 3, 4);
    EXPECT_EQ(parse_dt(dt), dt);
    EXPECT_TRUE(parse_dt("2026-03-12T17:07").has_value());
    EXPECT_TRUE(parse_dt(std::string("2026-03-12T17:07")).has_value());
}

TEST(Dates, StrftimeWeeksAndNames)
{
    // 2026-01-01 is a Thursday: the days before the first Monday (Jan 5)
    // form week 00.
    struct Case {
        int y, m, d;
        // 2024 and 2018 both start on a Monday, so their week 01 begins on January 1. December 31,
        // 2024 lies 365 days later, which is 52 full weeks and a day, hence week 53.
        const char* week;
    } cases[] = {{2026, 1, 1, "2026-W00"}, {2026, 1, 4, "2026-W00"}, {2026, 1, 5, "2026-W01"},
                 {2026, 3, 12, "2026-W10"}, {2024, 12, 31, "2024-W53"}, {2018, 1, 1, "2018-W01"}};
    for (const auto& c : cases) {
        const auto dt = DateTime::from_parts(c.y, c.m, c.d);
        ASSERT_TRUE(dt);
        EXPECT_EQ(dt->strftime("%Y-W%W"), c.week) << c.y << "-" << c.m << "-" << c.d;
    }
    const auto dt = DateTime::from_parts(2026, 3, 12, 17, 7, 35, 482113);
    ASSERT_TRUE(dt);
    EXPECT_EQ(dt->strftime("%Y-%m-%d_%H-%M-%S"), "2026-03-12_17-07-35");
    // %j is the day of the year on three digits: 31 + 28 + 12 = 71 for March 12, 2026.
    EXPECT_EQ(dt->strftime("%Y%m%d_%H%M%S %f %j %a %b %%"), "20260312_170735 482113 071 Thu Mar %");
    EXPECT_EQ(dt->isoformat(), "2026-03-12T17:07:35.482113");
    EXPECT_EQ(dt->isoformat_seconds(), "2026-03-12T17:07:35");
}

TEST(Dates, ArithmeticAndAgesOnTheWallClock)
{
    const auto a = *DateTime::from_parts(2026, 3, 12, 17, 0, 0);
    // The span is 90 days and 23 hours, and the started day does not count.
    EXPECT_EQ(whole_days_between(a.add_days(-90).add_seconds(-23 * 3600), a), 90);
    // Negative spans round down, not towards zero: two hours in the future is -1 day, so it cannot
    // be mistaken for an age of 0.
    EXPECT_EQ(whole_days_between(a.add_seconds(2 * 3600), a), -1);
    EXPECT_DOUBLE_EQ(seconds_between(a, a.add_seconds(1.5)), 1.5);
    EXPECT_EQ(a.add_days(20).isoformat(), "2026-04-01T17:00:00");
    EXPECT_LT(a, a.add_micros(1));
    // This moment is 0.75 s before 1970. The fraction must still print as .250000, which needs
    // division that rounds down. Weekdays count from Monday = 0.
    const auto before_epoch = *DateTime::from_parts(1969, 12, 31, 23, 59, 59, 250000);
    EXPECT_EQ(before_epoch.isoformat(), "1969-12-31T23:59:59.250000");
    EXPECT_EQ(before_epoch.weekday(), 2);  // Wednesday
}

TEST(Dates, NowFollowsTheSettableClock)
{
    const QDateTime when(QDate(2026, 3, 12), QTime(17, 7, 35));
    // The source returns microseconds since the epoch, so the milliseconds are scaled by 1000
    // before the fraction is added. The lambda refers to the local variable when, so it must be
    // replaced before the test ends.
    Clock::set_source([&] { return when.toMSecsSinceEpoch() * 1000 + 482113; });
    EXPECT_EQ(now_iso(), "2026-03-12T17:07:35.482113");
    EXPECT_EQ(now_iso_seconds(), "2026-03-12T17:07:35");
    Clock::set_fixed(when);
    EXPECT_EQ(now_iso(), "2026-03-12T17:07:35");
    EXPECT_EQ(now_local().to_qdatetime(), when);
    EXPECT_EQ(DateTime::from_qdatetime(when).isoformat(), "2026-03-12T17:07:35");
    Clock::reset();
}

}  // namespace
