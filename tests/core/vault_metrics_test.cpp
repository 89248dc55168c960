/*
 * Builds lists of password entries, turns them into metrics with analyze_vault_entries and into a
 * score from 0 to 100 with score_vault, and compares both, so a wrong score can be traced to a
 * wrong count. Points come off for weak, reused, empty and old passwords and for clipboard use,
 * while a panic flag caps the result. Ages depend on the current time, so the fixture pins a
 * shared clock before each of its tests and releases it afterwards.
 */
#include "common/errors.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/password_score.h"
#include "core/vault_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qf::core;
using qf::Json;

class VaultScore : public ::testing::Test {
protected:
    // Ages count back from this instant, which keeps the day boundaries below stable. The clock is
    // static state, so TearDown must release it or later tests in the same process would see this
    // date.
    void SetUp() override { Clock::set_fixed(QDateTime(QDate(2026, 3, 12), QTime(12, 0, 0))); }
    void TearDown() override { Clock::reset(); }

    static std::string strong(int i) { return "aZ3!kQ9#mX2$pW7%" + std::to_string(i); }
    static std::string weak(int i) { return "x" + std::to_string(i); }
    // Negative days give a future date; extra_hours reaches further back, for ages that are not
    // whole days.
    static std::string days_ago(int days, int extra_hours = 0)
    {
        return now_local().add_days(-days).add_seconds(-3600.0 * extra_hours).isoformat_seconds();
    }
    static Json entry(const std::string& pwd, const std::string& updated = "")
    {
        Json e = {{"id", "x"}, {"service", "s"}, {"password", pwd}};
        if (!updated.empty()) e["updated"] = updated;
        return e;
    }
    // `n_weak` weak and `n_strong` strong distinct fresh passwords.
    static Json vault(int n_weak, int n_strong)
    {
        Json list = Json::array();
        for (int i = 0; i < n_weak; ++i) list.push_back(entry(weak(i), days_ago(1)));
        for (int i = 0; i < n_strong; ++i) list.push_back(entry(strong(i), days_ago(1)));
        return list;
    }
};

TEST_F(VaultScore, EmptyAndNonEntryLists)
{
    EXPECT_EQ(score_vault(Json::array()), 0);
    EXPECT_EQ(score_vault(nullptr), 0);
    // With no entries the metadata is not carried over: panic is set here, yet the result equals a
    // default VaultMetrics.
    EXPECT_EQ(analyze_vault_entries(Json::array(), {{"panic_triggered", true}}), VaultMetrics{});

    const VaultMetrics one_empty = analyze_vault_entries(Json::array({{{"password", ""}}}));
    EXPECT_EQ(one_empty.total, 1);
    EXPECT_EQ(one_empty.empty_pwd, 1);
    EXPECT_EQ(one_empty.weak_pct, 0.0);
    // The braces are, from the inside out, a key with its value, the object and the array's list.
    // One empty password costs 2 points without counting as weak.
    EXPECT_EQ(score_vault(Json::array({{{"password", ""}}})), 98);

    const Json junk = Json::array({1, "text", nullptr});
    // Items that are not objects count in the total but in no category, so nothing is deducted:
    // 100, not the 0 of an empty list.
    const VaultMetrics m = analyze_vault_entries(junk);
    EXPECT_EQ(m.total, 3);
    EXPECT_EQ(m.weak + m.strong + m.empty_pwd, 0);
    EXPECT_EQ(score_vault(junk), 100);
}

TEST_F(VaultScore, WeakShareBandsOnTheRoundedShare)
{
    struct Case {
        int n_weak, n_strong;
        double pct;
        int score;
    };
    // The share keeps one decimal: 122 of 490 is 24.898 %, held as 24.9, just under the step at
    // 25. From 25, 50 and 75 % the deduction is 25, 40 and 50 points; below 25 it grows with the
    // share, from none at 1.2 to 10 at 12.5 and 19 at 24.9.
    const Case cases[] = {
        {1, 3, 25.0, 75},     {122, 368, 24.9, 81}, {1, 7, 12.5, 90}, {1, 82, 1.2, 100},
        {1, 1, 50.0, 60},     {3, 1, 75.0, 50},     {1, 2, 33.3, 75}, {2, 1, 66.7, 60},
        {0, 3, 0.0, 100},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pct);
        const Json list = vault(k.n_weak, k.n_strong);
        const VaultMetrics m = analyze_vault_entries(list);
        EXPECT_EQ(m.weak, k.n_weak);
        EXPECT_EQ(m.strong, k.n_strong);
        EXPECT_EQ(m.weak_pct, k.pct);
        EXPECT_EQ(score_vault(list), k.score);
    }
}

TEST_F(VaultScore, ReuseAndItsCap)
{
    // `reused` counts distinct passwords that occur more than once, not surplus copies, so a third
    // copy leaves it at 1 and the score at 95.
    Json two = Json::array({entry(strong(1), days_ago(1)), entry(strong(1), days_ago(1))});
    EXPECT_EQ(analyze_vault_entries(two).reused, 1);
    EXPECT_EQ(analyze_vault_entries(two).reused_pct, 50.0);
    EXPECT_EQ(score_vault(two), 95);
    two.push_back(entry(strong(1), days_ago(1)));
    EXPECT_EQ(analyze_vault_entries(two).reused, 1);
    EXPECT_EQ(score_vault(two), 95);

    // Six reused passwords at 5 points each would cost 30, but the deduction stops at 25.
    Json six = Json::array();
    for (int i = 0; i < 6; ++i) {
        six.push_back(entry(strong(i), days_ago(1)));
        six.push_back(entry(strong(i), days_ago(1)));
    }
    EXPECT_EQ(analyze_vault_entries(six).reused, 6);
    EXPECT_EQ(score_vault(six), 75);
}

TEST_F(VaultScore, AgeBoundariesAndDates)
{
    struct Case {
        std::string updated;
        int old_90, old_365;
    };
    // Age is in whole days: 91 to 365 counts in old_90 and 366 or more in old_365, not in both.
    // Unreadable text gives no age.
    const Case cases[] = {
        {days_ago(90, 23), 0, 0},   // 90 days and 23 hours: 90
        {days_ago(91), 1, 0},
        {days_ago(365), 1, 0},
        {days_ago(366), 0, 1},
        {days_ago(-1), 0, 0},       // in the future
        {"2020-01-01T10:00:00+0200", 0, 0},   // offset kept by the reader: not aged
        {"2020-01-01T10:00:00+02:00", 0, 1},  // offset dropped
        {"2020-01-01T10:00:00Z", 0, 1},
        {"2020-01-01 10:00:00", 0, 1},
        {"not a date", 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.updated);
        const VaultMetrics m = analyze_vault_entries(Json::array({entry(strong(1), k.updated)}));
        EXPECT_EQ(m.old_90, k.old_90);
        EXPECT_EQ(m.old_365, k.old_365);
    }
    // `updated` wins over `created`; `created` serves when `updated` is empty.
    Json e = entry(strong(1), days_ago(7));
    e["created"] = days_ago(2000);
    EXPECT_EQ(analyze_vault_entries(Json::array({e})).old_365, 0);
    e["updated"] = "";
    EXPECT_EQ(analyze_vault_entries(Json::array({e})).old_365, 1);
    // Empty passwords are never aged.
    EXPECT_EQ(analyze_vault_entries(Json::array({entry("", days_ago(2000))})).old_365, 0);

    Json seven = Json::array();
    for (int i = 0; i < 7; ++i) seven.push_back(entry(strong(i), days_ago(400)));
    EXPECT_EQ(score_vault(seven), 80);
    Json twenty = Json::array();
    for (int i = 0; i < 20; ++i) twenty.push_back(entry(strong(i), days_ago(200)));
    EXPECT_EQ(score_vault(twenty), 80);
}

TEST_F(VaultScore, ClipboardPanicAndFloor)
{
    const Json list = vault(0, 2);
    // Fewer than 5 copies cost nothing, 5 to 9 cost 3 points, 10 or more cost 5. Numeric text is
    // converted and null counts as none.
    const std::pair<Json, int> clip[] = {{4, 100}, {5, 97}, {9, 97}, {10, 95}, {"12", 95}, {7.9, 97}, {nullptr, 100}};
    for (const auto& [count, score] : clip) {
        EXPECT_EQ(score_vault(list, {{"clipboard_copies_24h", count}}), score) << count.dump();
    }
    EXPECT_THROW(score_vault(list, {{"clipboard_copies_24h", "many"}}), qf::ValueError);
    EXPECT_THROW(score_vault(Json::array({{{"password", 42}}})), qf::TypeError);

    Json reused = vault(0, 1);
    reused.push_back(reused[0]);
    // Panic is a ceiling, not a deduction: 95 drops to 60, while the 60 of the next vault does not
    // move.
    EXPECT_EQ(score_vault(reused, {{"panic_triggered", true}}), 60);
    EXPECT_EQ(score_vault(vault(2, 1), {{"panic_triggered", 1}}), 60);   // 60 stays 60
    EXPECT_EQ(score_vault(vault(1, 1), {{"panic_triggered", ""}}), 60);  // empty text is false
    EXPECT_FALSE(analyze_vault_entries(list, {{"panic_triggered", 0}}).panic);

    // Everything wrong at once.
    Json bad = Json::array();
    for (int i = 0; i < 6; ++i) {
        bad.push_back(entry(weak(i), days_ago(500)));
        bad.push_back(entry(weak(i), days_ago(500)));
    }
    for (int i = 0; i < 4; ++i) bad.push_back(entry(""));   // 12 weak of 16: 75 %
    // Weak share takes 50, reuse 25, age 20 and clipboard use 5, already 100 in all. The empty
    // passwords push the sum beyond that, so the floor at 0 is what shows.
    EXPECT_EQ(score_vault(bad, {{"clipboard_copies_24h", 10}}), 0);
}

TEST_F(VaultScore, ScoresHandedOverGiveTheSameMetricsAndScore)
{
    Json list = vault(3, 4);
    list.push_back(list[0]);
    list.push_back(list[5]);
    list.push_back(entry(""));
    list.push_back(entry(strong(9), days_ago(400)));
    list.push_back(entry(strong(8), days_ago(120)));
    const Json metadata = {{"clipboard_copies_24h", 6}};

    std::vector<std::string> asked;
    const PasswordScoreFn score_of = [&asked](const std::string& password) {
        asked.push_back(password);
        return score_single_password(password).score;
    };
    const VaultMetrics own = analyze_vault_entries(list, metadata);
    EXPECT_EQ(analyze_vault_entries(list, metadata, score_of), own);
    // Twelve entries less the empty one; duplicates are asked for again. This check has to precede
    // the score_vault call that also receives score_of and could lengthen the list.
    EXPECT_EQ(asked.size(), 11U);  // every non-empty password, the empty one never
    EXPECT_EQ(score_vault(list, metadata, score_of), score_vault(list, metadata));
    EXPECT_EQ(score_from_metrics(own), score_vault(list, metadata));
    EXPECT_EQ(score_from_metrics(VaultMetrics{}), 0);

    // The scores given are the ones counted: rating everything 0 makes every
    // non-empty password weak.
    const VaultMetrics all_weak = analyze_vault_entries(list, metadata, [](const std::string&) { return 0; });
    EXPECT_EQ(all_weak.weak, 11);
    EXPECT_EQ(all_weak.strong, 0);
    EXPECT_EQ(all_weak.avg_pwd_score, 0);
}

// Edges belong to the upper band: 85 is already excellent and 50 already moyen. Nothing here
// depends on time, so the fixture is not needed.
TEST(VaultScoreLevels, LevelAndColourTables)
{
    EXPECT_EQ(score_to_level(85).first, "excellent");
    EXPECT_EQ(score_to_level(84).second, "Bon");
    EXPECT_EQ(score_to_level(50).first, "moyen");
    EXPECT_EQ(score_to_level(49).second, "Faible");
    EXPECT_EQ(score_to_color(85), "#22c55e");
    EXPECT_EQ(score_to_color(70), "#84cc16");
    EXPECT_EQ(score_to_color(50), "#eab308");
    EXPECT_EQ(score_to_color(30), "#f97316");
    EXPECT_EQ(score_to_color(29), "#ef4444");
}

}  // namespace
