/*
 * Runs the in-memory caches on a frozen clock, so lifetimes can be checked to the microsecond
 * without waiting. LRUCache is tested alone first, then PerformanceCache with its separate caches
 * for searches, entries, statistics and UI, and last the wrappers that store function results in
 * the shared instance from get_cache. Counters and recency build up within a test, so an added or
 * moved read changes later expectations.
 */
#include "core/clock.h"
#include "core/perf_cache.h"

#include <gtest/gtest.h>

namespace {

using namespace qf::core;
using qf::Json;

class Cache : public ::testing::Test {
protected:
    // Time stands still until a test advances it; the reset afterwards keeps the fixed time out of
    // other tests.
    void SetUp() override { Clock::set_fixed(QDateTime(QDate(2026, 3, 12), QTime(12, 0, 0, 123))); }
    void TearDown() override { Clock::reset(); }
    // The cast throws on an empty value or another type, so a missing entry fails the test here.
    static int as_int(const std::any& v) { return std::any_cast<int>(v); }
};

TEST_F(Cache, ExpiresStrictlyAfterItsLifetime)
{
    // The arguments are the largest number of entries and the default lifetime in seconds.
    LRUCache c(10, 60);
    c.set("k", 1);
    Clock::advance_seconds(60);
    ASSERT_TRUE(c.get("k").has_value());   // exactly the lifetime: still there
    Clock::advance_seconds(0.000001);
    EXPECT_FALSE(c.get("k").has_value());
    // One read of an expired entry counts as both an expiration and a miss, and it removes the
    // entry.
    EXPECT_EQ(c.stats.expirations, 1);
    EXPECT_EQ(c.stats.misses, 1);
    EXPECT_EQ(c.size(), 0u);

    // Reading does not renew: read every second, still gone after 60 s.
    c.set("s", 2, 60);
    // The last of these reads happens at an age of exactly 60 s, so a further half second ends the
    // entry despite the constant use.
    for (int i = 0; i < 60; ++i) {
        Clock::advance_seconds(1);
        EXPECT_EQ(as_int(c.get("s")), 2);
    }
    Clock::advance_seconds(0.5);
    EXPECT_FALSE(c.get("s").has_value());

    // Storing again restarts the lifetime; an explicit lifetime wins.
    c.set("t", 3, 5);
    Clock::advance_seconds(4);
    // The second store comes at 4 s. At 8 s the value is only 4 s old, within its 5 s, whereas the
    // first would have expired.
    c.set("t", 4, 5);
    Clock::advance_seconds(4);
    EXPECT_EQ(as_int(c.get("t")), 4);
}

TEST_F(Cache, EvictsTheLeastRecentlyUsed)
{
    LRUCache c(3, 60);
    c.set("a", 1);
    c.set("b", 2);
    c.set("c", 3);
    EXPECT_EQ(as_int(c.get("a")), 1);   // a becomes the most recent
    c.set("b", 22);                      // replacing never evicts
    EXPECT_EQ(c.stats.evictions, 0);
    // Keys are listed from least to most recently used. Reading a gives b, c, a, and replacing b
    // moves it to the end.
    EXPECT_EQ(c.keys(), (std::vector<std::string>{"c", "a", "b"}));
    c.set("d", 4);
    EXPECT_EQ(c.stats.evictions, 1);
    EXPECT_EQ(c.size(), 3u);
    EXPECT_FALSE(c.get("c").has_value());

    // An expired entry stays until read and may be the one evicted.
    LRUCache e(2, 1);
    e.set("old", 1);
    Clock::advance_seconds(5);
    e.set("x", 2);
    EXPECT_EQ(e.size(), 2u);
    e.set("y", 3);
    // "old" had expired but was never read, so it leaves as the least recently used and counts as
    // an eviction.
    EXPECT_EQ(e.stats.evictions, 1);
    EXPECT_EQ(e.stats.expirations, 0);
    EXPECT_EQ(e.keys(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(Cache, StatsPatternsAndClear)
{
    LRUCache c(10, 60);
    // With no reads yet the rate has to be zero and not a division by zero.
    EXPECT_EQ(c.get_stats()["hit_rate"], "0.00%");
    c.set("search:1", 1);
    c.set("search:2", 2);
    c.set("other", 3);
    c.get("search:1");
    c.get("nope");
    c.get("nope2");
    const qf::Json s = c.get_stats();
    // One hit in three reads gives 33.33%. The text comparison also fixes the order of the keys.
    EXPECT_EQ(qf::json_dumps(s),
              R"({"hits": 1, "misses": 2, "evictions": 0, "expirations": 0, "size": 3, "max_size": 10, "hit_rate": "33.33%"})");
    c.invalidate_pattern("entry:");
    EXPECT_EQ(c.size(), 3u);
    c.invalidate_pattern("search:");
    EXPECT_EQ(c.keys(), (std::vector<std::string>{"other"}));
    c.invalidate("other");
    // Removing an absent key does nothing.
    c.invalidate("missing");
    EXPECT_EQ(c.size(), 0u);
    c.set("z", 1);
    c.clear();
    EXPECT_EQ(c.size(), 0u);
    EXPECT_EQ(c.stats.hits, 1);   // counters survive clear
}

TEST_F(Cache, SharedCacheSearchesEntriesAndStatistics)
{
    PerformanceCache pc;
    EXPECT_EQ(PerformanceCache::search_key("abc"), "search:900150983cd24fb0d6963f7d28e17f72");
    // The search text is not folded to one case, so Mail and mail have separate entries.
    EXPECT_NE(PerformanceCache::search_key("Mail"), PerformanceCache::search_key("mail"));

    // An empty result list is still a result: it has to come back as a non-null pointer and count
    // as a hit, while null means a miss.
    auto empty = std::make_shared<const SearchResults>();
    pc.cache_search_results("nothing", empty);
    const SearchResultsPtr got = pc.get_search_results("nothing");
    ASSERT_TRUE(got);
    EXPECT_EQ(got.get(), empty.get());   // the very list, no copy
    EXPECT_EQ(pc.search_cache.stats.hits, 1);

    auto list = std::make_shared<const SearchResults>(SearchResults{{"id1", 0}});
    pc.cache_search_results("mail", list);
    pc.cache_entry("id1", qf::Json{{"id", "id1"}});
    pc.cache_statistics("score", 87);
    EXPECT_EQ(std::any_cast<int>(pc.get_statistics("score")), 87);

    pc.cache_search_results("json", Json::parse(R"([{"id": "x", "position": 2}, {"id": "y"}])"));
    ASSERT_TRUE(pc.get_search_results("json"));
    // The JSON form is converted to SearchResults on storing; "y" has no position and takes the
    // default.
    EXPECT_EQ(*pc.get_search_results("json"), (SearchResults{{"x", 2}, {"y"}}));

    // A vault change drops searches and statistics but keeps cached entries, which need
    // invalidate_entry one by one.
    pc.on_vault_modified();
    EXPECT_EQ(pc.get_search_results("mail"), nullptr);
    EXPECT_FALSE(pc.get_statistics("score").has_value());
    EXPECT_EQ(std::any_cast<qf::Json>(pc.get_entry("id1"))["id"], "id1");
    pc.invalidate_entry("id1");
    EXPECT_FALSE(pc.get_entry("id1").has_value());

    // 501 distinct searches: the oldest goes.
    for (int i = 0; i <= 500; ++i) pc.cache_search_results("q" + std::to_string(i), empty);
    // on_vault_modified had emptied this cache, so 501 stores against a limit of 500 cause exactly
    // one eviction, that of q0.
    EXPECT_EQ(pc.search_cache.size(), 500u);
    EXPECT_EQ(pc.search_cache.stats.evictions, 1);
    EXPECT_EQ(pc.get_search_results("q0"), nullptr);

    // Search entries live 60 s, entries 300 s.
    pc.cache_search_results("t", empty);
    pc.cache_entry("e", 1);
    // 61 s is past the search lifetime but well within that of entries.
    Clock::advance_seconds(61);
    EXPECT_EQ(pc.get_search_results("t"), nullptr);
    EXPECT_TRUE(pc.get_entry("e").has_value());

    const qf::Json all = pc.get_all_stats();
    EXPECT_EQ(all["search_cache"]["max_size"], 500);
    EXPECT_EQ(all["entry_cache"]["max_size"], 1000);
    EXPECT_EQ(all["stats_cache"]["max_size"], 100);
    EXPECT_EQ(all["ui_cache"]["max_size"], 200);
    EXPECT_EQ(&get_cache(), &get_cache());
}

TEST_F(Cache, WrappersKeepResultsAndRecomputeNone)
{
    int calls = 0;
    auto square = cached("square", [&](const qf::Json& args, const qf::Json&) -> std::any {
        ++calls;
        return args[0].get<int>() * args[0].get<int>();
    });
    EXPECT_EQ(std::any_cast<int>(square({3}, nullptr)), 9);
    EXPECT_EQ(std::any_cast<int>(square({3}, nullptr)), 9);
    EXPECT_EQ(calls, 1);
    // The key joins the name, the arguments as a Python tuple, hence the comma after a single 3,
    // and the keyword arguments, where null becomes {}.
    EXPECT_TRUE(get_cache().entry_cache.get("square:(3,):{}").has_value());

    int none_calls = 0;
    auto nothing = cache_ui("nothing", [&](const qf::Json&, const qf::Json&) -> std::any {
        ++none_calls;
        return {};
    });
    nothing({}, nullptr);
    nothing({}, nullptr);
    // An empty result is not stored, so the function runs on both calls.
    EXPECT_EQ(none_calls, 2);

    int other_calls = 0;
    // "bogus" names no cache, so each call goes straight to the function.
    auto uncached = cached("x", [&](const qf::Json&, const qf::Json&) -> std::any { return ++other_calls; }, "bogus");
    uncached({}, nullptr);
    uncached({}, nullptr);
    EXPECT_EQ(other_calls, 2);
    // The shared caches outlive this test; a result left behind could stop a repeated run from
    // calling the function.
    get_cache().entry_cache.clear();
    get_cache().ui_cache.clear();
}

}  // namespace
