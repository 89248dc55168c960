/*
 * Checks what PasswordAnalytics derives from a vault document: weak, reused and old passwords,
 * strength, weekly changes, the activity heatmap, and the one suggestion chosen from them. Each
 * test builds a Json document, mostly with entry and doc_with, and queries an analytics object
 * made from it. Results that depend on age or on the day are tested under a FixedClock, so the
 * expected numbers stay true on any date. Several methods read the same field by different rules,
 * above all the update time, and the tests hold those differences in place.
 */
#include "analysis/password_analytics.h"

#include "analysis/analysis_test_support.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qf::analysis;
using qf::Json;
using qf::testing::FixedClock;
using qf::testing::entry;

namespace {

// Leaves metadata out, so tests that need a timeline build the whole document themselves.
Json doc_with(Json entries) { return Json{{"version", 1}, {"entries", std::move(entries)}}; }

}  // namespace

TEST(PasswordAnalytics, EmptyDocumentGivesEmptyResultsAndAllGood)
{
    // Pins now to a Sunday at noon. The heatmap's window ends on this day, so its dates and day
    // names can be written out below.
    FixedClock clock("2025-06-15T12:00:00");
    const Json doc = Json::object();  // not even an entry list
    const PasswordAnalytics a(doc);
    EXPECT_TRUE(a.entries().empty());
    EXPECT_TRUE(a.get_password_reuse().empty());
    EXPECT_TRUE(a.get_weak_passwords_details().empty());
    EXPECT_TRUE(a.get_reused_passwords_details().empty());
    EXPECT_TRUE(a.get_old_passwords().empty());
    EXPECT_TRUE(a.get_old_passwords_details().empty());
    EXPECT_EQ(a.get_weekly_changes(), 0);
    EXPECT_EQ(a.get_strength_distribution(), (StrengthDistribution{0, 0, 0}));

    const Suggestion s = a.get_top_suggestion();
    EXPECT_EQ(s.type, "all_good");
    EXPECT_EQ(s.priority, "low");
    EXPECT_EQ(s.message, "All passwords are healthy! OK");
    EXPECT_EQ(s.action, "");
    // With nothing to fix, the suggestion carries no data, so callers must check which alternative
    // is held before reading it.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(s.data));

    const SummaryStats sum = a.get_summary_stats();
    EXPECT_EQ(sum.total_entries, 0);
    EXPECT_EQ(sum.weak_count + sum.reused_count + sum.old_passwords_90 + sum.old_passwords_365, 0);
    EXPECT_TRUE(sum.categories.empty());

    const ActivityHeatmap heat = a.get_activity_heatmap();
    // Days without events are still listed with a count of 0, oldest first and today last: 9 June
    // to 15 June.
    ASSERT_EQ(heat.size(), 7u);
    EXPECT_EQ(heat.front().first, "2025-06-09");
    EXPECT_EQ(heat.back().first, "2025-06-15");
    EXPECT_EQ(heat.back().second, (ActivityDay{0, "Sun"}));
    EXPECT_EQ(heat.front().second.day_name, "Mon");
}

TEST(PasswordAnalytics, WeakReasonsFollowLengthClassesAndCommonWords)
{
    struct Case {
        const char* password;
        std::vector<std::string> reasons;  // empty: not weak
    };
    // Six characters or fewer here are "too_short", 8 and 11 are "short", and 12 is enough. Fewer
    // than three character classes is "low_complexity". The reasons add up in a fixed order, so
    // "Password" collects three. Non-ASCII characters count as symbols: "éléphants1234" reaches
    // three classes and isn't weak, while the same kind of word without digits is.
    const Case cases[] = {
        {"abcdefgh1234", {"low_complexity"}},
        {"Password", {"short", "low_complexity", "common_word"}},
        {"ADMIN", {"too_short", "low_complexity", "common_word"}},  // common words match in any case
        {"admin1", {"too_short", "low_complexity"}},                 // ... but only when spelt exactly
        {"Ab1!", {"too_short"}},
        {"Abcdefgh123", {"short"}},
        {"Abcdefgh1234", {}},
        {"éléphantsroses", {"low_complexity"}},  // lower + accented letters counted as symbols: 2 classes
        {"éléphants1234", {}},                   // lower, digit, accented "symbols"
        {"٣٣٣٣٣٣٣٣abcd", {}},                    // Arabic-Indic digits: a digit and a non-ASCII character
    };
    Json entries = Json::array();
    // The password doubles as the service name, so each result can be traced back to its case.
    for (const Case& c : cases) entries.push_back(entry(c.password, c.password, {{"username", "u"}}));
    // An entry without a password is no weak password; it must not turn up in the results.
    entries.push_back(entry("no password", ""));
    const Json doc = doc_with(entries);
    const auto weak = PasswordAnalytics(doc).get_weak_passwords_details();

    // Position in the weak list. It advances for weak cases only, so the loop also proves that
    // results keep the order of the document.
    std::size_t at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        if (c.reasons.empty()) {
            for (const auto& w : weak) EXPECT_NE(w.service, c.password);
            continue;
        }
        ASSERT_LT(at, weak.size());
        EXPECT_EQ(weak[at].service, c.password);
        EXPECT_EQ(weak[at].reasons, c.reasons);
        EXPECT_EQ(weak[at].username, "u");
        EXPECT_EQ(weak[at].category, "Other");
        ++at;
    }
    // Each result must have been matched by a case, which catches extra rows such as one for the
    // entry without a password.
    EXPECT_EQ(at, weak.size());
    EXPECT_EQ(weak[1].length, 8);
}

TEST(PasswordAnalytics, ReuseMapAndDetailsNameTheOtherServices)
{
    FixedClock clock("2025-06-15T12:00:00");
    Json entries = Json::array({
        entry("Mail", "Shared#Secret1", {{"category", "Email"}, {"username", "ann"}, {"security_score", 72}}),
        entry("Bank", "Unique#Secret22", {{"category", "Finance"}}),
        entry("Shop", "Shared#Secret1"),
        entry("", "Other#Secret333"),
        entry("Forum", "Other#Secret333"),
    });
    // Entry 4 is Forum. Entry 3 has an empty service name, so the same group shows both
    // treatments.
    entries[4].erase("service");  // missing service reads "Unknown"; an empty one stays empty
    const Json doc = doc_with(entries);
    const PasswordAnalytics a(doc);

    const ReuseMap reuse = a.get_password_reuse();
    // Bank's password is used once and so has no group. Groups stand in order of first use in the
    // document, not sorted by password.
    ASSERT_EQ(reuse.size(), 2u);
    EXPECT_EQ(reuse[0].password, "Shared#Secret1");
    EXPECT_EQ(reuse[0].entries, (std::vector<ServiceRef>{{"Mail", "Email"}, {"Shop", "Other"}}));
    EXPECT_EQ(reuse[1].entries, (std::vector<ServiceRef>{{"", "Other"}, {"Unknown", "Other"}}));

    const auto details = a.get_reused_passwords_details();
    // One row for each entry in a group, group after group: Mail, Shop, the empty name, Unknown.
    ASSERT_EQ(details.size(), 4u);
    EXPECT_EQ(details[0].service, "Mail");
    EXPECT_EQ(details[0].username, "ann");
    EXPECT_EQ(details[0].security_score, 72);
    EXPECT_EQ(details[0].reused_with, std::vector<std::string>{"Shop"});
    // Counts the whole group including the entry itself, so it is one more than the names in
    // reused_with.
    EXPECT_EQ(details[0].reuse_count, 2);
    EXPECT_EQ(details[1].service, "Shop");
    EXPECT_EQ(details[1].reused_with, std::vector<std::string>{"Mail"});
    EXPECT_EQ(details[3].reused_with, std::vector<std::string>{""});

    const Suggestion s = a.get_top_suggestion();
    EXPECT_EQ(s.type, "reused_passwords");
    // The 2 is the number of distinct passwords in reuse, not of the four entries that use them.
    EXPECT_EQ(s.message, "Fix 2 reused passwords");
    EXPECT_EQ(s.action, "fix_reuse");
    ASSERT_TRUE(std::holds_alternative<ReuseSuggestionData>(s.data));
    EXPECT_EQ(std::get<ReuseSuggestionData>(s.data).count, 2);
}

TEST(PasswordAnalytics, IdenticalRecordsAreLeftOutOfEachOthersReuseList)
{
    // The two twins are equal in each field, so a comparison by content can't tell them apart.
    const Json twin = entry("Twin", "Same#Password1");
    const Json doc = doc_with(Json::array({twin, twin, entry("Third", "Same#Password1")}));
    const auto details = PasswordAnalytics(doc).get_reused_passwords_details();
    ASSERT_EQ(details.size(), 3u);
    // The other twin is missing because records equal to the entry itself are left out, not just
    // the entry's own position. The count still covers all three, and Third, which differs from
    // both, lists "Twin" twice.
    EXPECT_EQ(details[0].reused_with, std::vector<std::string>{"Third"});
    EXPECT_EQ(details[0].reuse_count, 3);
    EXPECT_EQ(details[2].reused_with, (std::vector<std::string>{"Twin", "Twin"}));
}

TEST(PasswordAnalytics, StrengthScaleAndDistribution)
{
    struct Case {
        const char* password;
        int strength;
    };
    // The numbers fit 15 points for each character class plus 20, 30 or 40 for reaching 8, 12 or
    // 16 characters. "Abcdefgh1234" gets 3 × 15 + 30 = 75. The accented letter in the last case
    // counts as a symbol, which adds 15 and gives 90.
    const Case cases[] = {
        {"", 0},
        {"abc", 15},
        {"aaaaaaaaaaaaaaaa", 55},  // 16 lower-case letters: medium
        {"abcdefgh", 35},
        {"Abcdefgh1234", 75},
        {"Abcdefgh1234!xyz", 100},
        {"Abcdefgh1234é", 90},
    };
    Json entries = Json::array();
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordAnalytics::_calculate_strength(c.password), c.strength) << c.password;
        entries.push_back(entry("s", c.password));
    }
    const Json doc = doc_with(entries);
    // Seven entries but six counted: the empty password is left out. 15 and 35 are weak, 55 and 75
    // medium, 90 and 100 strong.
    EXPECT_EQ(PasswordAnalytics(doc).get_strength_distribution(), (StrengthDistribution{2, 2, 2}));
}

TEST(PasswordAnalytics, WeeklyChangesCountTheLastSevenDaysBoundaryIncluded)
{
    FixedClock clock("2025-06-15T12:00:00");
    // Entries a and b count. Entry c is seven whole days old too, so its exclusion shows that
    // exact times are compared, not whole days. Entry d would count if created stood in for an
    // empty updated. The last two must not stop the count.
    const Json doc = doc_with(Json::array({
        entry("a", "x", {{"updated", "2025-06-08T12:01:00"}}),  // 6 days 23 hours ago
        entry("b", "x", {{"updated", "2025-06-08T12:00:00"}}),  // exactly 7 days
        entry("c", "x", {{"updated", "2025-06-08T11:59:00"}}),  // 7 days and one minute
        entry("d", "x", {{"updated", ""}, {"created", "2025-06-15T10:00:00"}}),  // only `updated` counts
        entry("e", "x", {{"updated", "2025-06-14T10:00:00Z"}}),  // a zone: logged and skipped
        entry("f", "x", {{"updated", "yesterday"}}),             // unreadable: logged and skipped
    }));
    EXPECT_EQ(PasswordAnalytics(doc).get_weekly_changes(), 2);
}

TEST(PasswordAnalytics, OldPasswordsUseUpdatedOrCreatedOnlyWhenUpdatedIsAbsent)
{
    FixedClock clock("2025-06-15T12:00:00");
    // Ages are measured from 15 June at noon. An updated key that is present but empty blocks the
    // fallback to created, so the first entry has no age at all, despite its date in 2020. Exactly
    // 90 days is not yet old.
    Json entries = Json::array({
        entry("empty updated", "p1", {{"updated", ""}, {"created", "2020-01-01T00:00:00"}}),
        entry("no updated", "p2", {{"created", "2025-03-01T12:00:00"}}),
        entry("exactly 90", "p3", {{"updated", "2025-03-17T12:00:00"}}),
        entry("91 days", "p4", {{"updated", "2025-03-16T11:00:00"}, {"category", "Work"}}),
        entry("zoned", "p5", {{"updated", "2020-01-01T00:00:00+02:00"}}),
    });
    const Json doc = doc_with(entries);
    const PasswordAnalytics a(doc);

    // The strict reading skips the zoned timestamp although it is years old; compare the details
    // below.
    EXPECT_EQ(a.get_old_passwords(), (std::vector<OldItem>{{"no updated", "Other", 106}, {"91 days", "Work", 91}}));

    // The tolerant reading cuts the offset off and keeps the entry.
    const auto details = a.get_old_passwords_details(100);
    // The limit of 100 drops the entry of 91 days. The order is that of the document, not of age:
    // 106 days comes before 1992.
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].service, "no updated");
    EXPECT_EQ(details[1].service, "zoned");
    EXPECT_EQ(details[1].last_updated, "2020-01-01T00:00:00+02:00");
    // 1827 days to 1 January 2025 and 165 more to 15 June; the half day left over is dropped.
    EXPECT_EQ(details[1].days_old, 1992);

    const SummaryStats s = a.get_summary_stats();
    // The summary follows the strict reading: the zoned entry adds to neither count, so nothing is
    // over 365 days.
    EXPECT_EQ(s.old_passwords_90, 2);
    EXPECT_EQ(s.old_passwords_365, 0);
    EXPECT_EQ(s.total_entries, 5);
    EXPECT_EQ(s.categories, (CategoryCounts{{"Other", 4}, {"Work", 1}}));

    const Suggestion top = a.get_top_suggestion();
    // These short passwords are weak as well, so this also shows that age above 90 days outranks
    // weakness. No entry passes a year by the strict reading, which keeps the priority at medium.
    EXPECT_EQ(top.type, "old_passwords");
    EXPECT_EQ(top.priority, "medium");
    EXPECT_EQ(top.message, "Update 2 passwords (> 90 days)");
    EXPECT_EQ(top.action, "update_old");
}

TEST(PasswordAnalytics, OldestEntryAboveAYearTopsTheSuggestions)
{
    FixedClock clock("2025-06-15T12:00:00");
    // All three share the password "p", so a reuse suggestion is available too; the entry older
    // than a year must win over it. Router and NAS are equally old, and the earlier one in the
    // document is named.
    const Json doc = doc_with(Json::array({
        entry("Recent", "p", {{"updated", "2025-06-01T00:00:00"}}),
        entry("Router", "p", {{"updated", "2024-05-11T12:00:00"}, {"category", "Network"}}),  // 400 days
        entry("NAS", "p", {{"updated", "2024-05-11T12:00:00"}}),                            // same age, later
    }));
    const Suggestion s = PasswordAnalytics(doc).get_top_suggestion();
    EXPECT_EQ(s.type, "old_password");
    EXPECT_EQ(s.priority, "high");
    EXPECT_EQ(s.message, "Change \"Router\" (400 days old)");
    EXPECT_EQ(s.action, "change_password");
    ASSERT_TRUE(std::holds_alternative<OldItem>(s.data));
    // 365 days to 11 May 2025 and 35 more to 15 June make 400.
    EXPECT_EQ(std::get<OldItem>(s.data), (OldItem{"Router", "Network", 400}));
}

TEST(PasswordAnalytics, HeatmapCountsTimelineEventsOfTheWindow)
{
    FixedClock clock("2025-06-15T09:00:00");
    // The window covers calendar days, 9 to 15 June, not seven times 24 hours. The event late on 9
    // June is in it and the one on 8 June is not. A timestamp that isn't text and an item that
    // isn't a map are passed over.
    const Json doc = {{"entries", Json::array()},
                      {"metadata",
                       {{"timeline", Json::array({
                                         {{"timestamp", "2025-06-15T08:59:00.123456"}},
                                         {{"timestamp", "2025-06-15T00:00:00"}},
                                         {{"timestamp", "2025-06-09T23:59:59"}},
                                         {{"timestamp", "2025-06-08T12:00:00"}},  // before the window
                                         {{"timestamp", 42}},
                                         "not an event",
                                     })}}}};
    const ActivityHeatmap heat = PasswordAnalytics(doc).get_activity_heatmap();
    ASSERT_EQ(heat.size(), 7u);
    EXPECT_EQ(heat[0], (std::pair<std::string, ActivityDay>{"2025-06-09", {1, "Mon"}}));
    EXPECT_EQ(heat[6], (std::pair<std::string, ActivityDay>{"2025-06-15", {2, "Sun"}}));
    long long total = 0;
    for (const auto& [day, activity] : heat) total += activity.count;
    // Summing all days shows that the skipped events were not counted under another date.
    EXPECT_EQ(total, 3);
    // The length counts today, so three days start on the 13th.
    EXPECT_EQ(PasswordAnalytics(doc).get_activity_heatmap(3).front().first, "2025-06-13");
}

TEST(PasswordAnalytics, WrongKindsOfEntriesOrMetadataFail)
{
    // Present but of the wrong kind is an error, unlike a missing entry list, which reads as
    // empty.
    const Json bad_entries = {{"entries", "oops"}};
    EXPECT_THROW(PasswordAnalytics(bad_entries).get_summary_stats(), qf::TypeError);
    const Json bad_meta = {{"entries", Json::array()}, {"metadata", Json::array()}};
    EXPECT_THROW(PasswordAnalytics(bad_meta).get_activity_heatmap(), qf::TypeError);
    // The same document works as long as metadata isn't needed, so the error above comes from the
    // heatmap and not from constructing the object.
    EXPECT_NO_THROW(PasswordAnalytics(bad_meta).get_summary_stats());
}
