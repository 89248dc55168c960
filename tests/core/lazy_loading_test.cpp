/*
 * Exercises the lazy-loading helpers on lists of consecutive integers, where an element's value
 * equals its index, so the first and last value of a span tell which slice was chosen. Window and
 * page tests compare those bounds; chunk and batch tests collect what the callbacks receive in
 * captured vectors and counters. The helpers keep state, so a scroll, page turn or load is judged
 * against what the calls before it left behind, and the order of calls inside a test matters. The
 * last test builds a window and a paginator over JSON entries through the object that owns both.
 */
#include "core/lazy_loading.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace qf::core;

namespace {

// range(45) holds 0 to 44. n must not be negative: the cast would turn it into a huge size.
std::vector<int> range(int n)
{
    std::vector<int> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// An empty window gives {-1, -1}, a pair no range() list can produce, because front() and back()
// on an empty span are undefined.
std::pair<int, int> bounds(std::span<const int> window)
{
    if (window.empty()) return {-1, -1};
    return {window.front(), window.back()};
}

}  // namespace

TEST(VirtualListManager, WindowFollowsScrollOnlyBeyondHalfTheBuffer)
{
    VirtualListManager<int> list(range(45));
    EXPECT_EQ(bounds(list.get_visible_items()), std::make_pair(0, 29));
    EXPECT_EQ(list.get_visible_items().size(), 30u);

    list.on_scroll(3);  // moved by 3: not more than 10 / 2
    EXPECT_EQ(bounds(list.get_visible_items()), std::make_pair(0, 29));
    EXPECT_EQ(list.get_stats().scroll_updates, 0);
    // The position is stored even when the move is too small to rebuild the window, so the two can
    // differ.
    EXPECT_EQ(list.scroll_position, 3);

    // The window starts 10 before the position and would end 30 after it: 20 - 10 = 10, and 50 is
    // cut to the 45 items, which leaves 35.
    list.on_scroll(20);
    EXPECT_EQ(bounds(list.get_visible_items()), std::make_pair(10, 44));
    EXPECT_EQ(list.get_stats().scroll_updates, 1);
    EXPECT_EQ(list.get_stats().rendered_items, 35);

    list.on_scroll(25);  // exactly 5 is not more than 5
    EXPECT_EQ(list.get_stats().scroll_updates, 1);
    list.on_scroll(31);
    EXPECT_EQ(bounds(list.get_visible_items()), std::make_pair(21, 44));
}

TEST(VirtualListManager, StatsAndSetItems)
{
    VirtualListManager<int> list(range(300));
    auto stats = list.get_stats();
    EXPECT_EQ(stats.total_items, 300);
    EXPECT_EQ(stats.rendered_items, 30);
    // 30 of 300 items rendered: (1 - 30/300) * 100 = 90.0.
    EXPECT_EQ(stats.reduction_percent, "90.0%");

    list.on_scroll(100);
    // New items also put the position back to 0; 100 would lie far beyond a list of 7.
    list.set_items(range(7));
    EXPECT_EQ(list.scroll_position, 0);
    stats = list.get_stats();
    EXPECT_EQ(stats.total_items, 7);
    EXPECT_EQ(stats.rendered_items, 7);
    EXPECT_EQ(stats.reduction_percent, "0.0%");

    list.set_items({});
    EXPECT_TRUE(list.get_visible_items().empty());
    EXPECT_EQ(list.get_stats().reduction_percent, "100.0%");  // divisor at least 1: (1 - 0/1) * 100

    // With 1 and 0 the window holds one item of three: (1 - 1/3) * 100, rounded to one decimal.
    VirtualListManager<int> third(range(3), 1, 0);
    EXPECT_EQ(third.get_stats().reduction_percent, "66.7%");
}

TEST(ProgressiveLoader, LoadsInChunksWithProgress)
{
    std::vector<std::pair<std::size_t, double>> calls;
    int source_calls = 0;
    ProgressiveLoader<int> loader(
        [&] {
            ++source_calls;
            return range(250);
        },
        100, [&](std::span<const int> chunk, double progress) { calls.emplace_back(chunk.size(), progress); });
    loader.start_loading();
    EXPECT_EQ(source_calls, 1);
    // 250 items in chunks of 100 round up to 3 chunks, the last with 50. Loading is synchronous,
    // so the calls are complete once start_loading() returns.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].first, 100u);
    EXPECT_EQ(calls[2].first, 50u);
    // Progress counts chunks, not items: after the first it is 1/3, although 100 of 250 items
    // would be 40 percent.
    EXPECT_NEAR(calls[0].second, 100.0 / 3, 1e-9);
    EXPECT_NEAR(calls[1].second, 200.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(calls[2].second, 100.0);
    EXPECT_FALSE(loader.is_loading);
    EXPECT_EQ(loader.total_chunks, 3);
    EXPECT_EQ(loader.get_loaded_data(), range(250));

    loader.start_loading();  // loads again, from an empty list
    EXPECT_EQ(source_calls, 2);
    EXPECT_EQ(loader.get_loaded_data().size(), 250u);
}

TEST(ProgressiveLoader, EmptySourceAndReentry)
{
    bool called = false;
    ProgressiveLoader<int> empty([] { return std::vector<int>{}; }, 100,
                                 [&](std::span<const int>, double) { called = true; });
    empty.start_loading();
    EXPECT_EQ(empty.total_chunks, 0);
    // With no chunks there is nothing to divide by, and an empty load counts as complete.
    EXPECT_DOUBLE_EQ(empty.get_progress(), 100.0);
    EXPECT_FALSE(called);
    EXPECT_FALSE(empty.is_loading);

    // A call made while a load runs (from the callback) does nothing.
    int source_calls = 0;
    // Lets the callback reach its own loader; it must be set before start_loading(), which runs
    // the callback.
    ProgressiveLoader<int>* self = nullptr;
    ProgressiveLoader<int> loader(
        [&] {
            ++source_calls;
            return range(5);
        },
        2, [&](std::span<const int>, double) { self->start_loading(); });
    self = &loader;
    loader.start_loading();
    // Were the nested calls not ignored, each would fetch the source again from inside the running
    // load.
    EXPECT_EQ(source_calls, 1);
    EXPECT_EQ(loader.get_loaded_data().size(), 5u);

    // A failing source leaves the loader ready for another try.
    ProgressiveLoader<int> failing([]() -> std::vector<int> { throw std::runtime_error("boom"); });
    EXPECT_THROW(failing.start_loading(), std::runtime_error);
    // If the flag stayed set after the throw, a later call would be taken for a nested one and do
    // nothing.
    EXPECT_FALSE(failing.is_loading);
}

TEST(BatchProcessor, ProcessesInOrderWithProgress)
{
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    auto results = BatchProcessor::process_in_batches(
        range(120), [](int x) { return x * 2; }, 50,
        [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); });
    ASSERT_EQ(results.size(), 120u);
    EXPECT_EQ(results[119], 238);
    ASSERT_EQ(progress.size(), 3u);
    // The first number is the running total of items done, not the batch size: 50, 100, then 120
    // after a last batch of 20.
    EXPECT_EQ(progress[0], std::make_pair(std::size_t{50}, std::size_t{120}));
    EXPECT_EQ(progress[1].first, 100u);
    EXPECT_EQ(progress[2].first, 120u);

    auto kept = BatchProcessor::filter_in_batches(range(250), [](int x) { return x % 100 == 7; });
    EXPECT_EQ(kept, (std::vector<int>{7, 107, 207}));
    EXPECT_TRUE(BatchProcessor::filter_in_batches(std::vector<int>{}, [](int) { return true; }).empty());
}

TEST(DataPaginator, PagesAndInfo)
{
    struct Case {
        int items;
        int page_size;
        int expected_pages;
    };
    // The page count rounds up: 101 items need a third page for one item, 100 fill two exactly,
    // and none give 0 pages.
    for (const Case& c : {Case{101, 50, 3}, Case{100, 50, 2}, Case{1, 50, 1}, Case{0, 50, 0}}) {
        DataPaginator<int> p(range(c.items), c.page_size);
        EXPECT_EQ(p.total_pages, c.expected_pages) << c.items;
    }

    DataPaginator<int> p(range(101), 50);
    EXPECT_FALSE(p.prev_page());
    EXPECT_TRUE(p.next_page());
    EXPECT_TRUE(p.next_page());
    EXPECT_FALSE(p.next_page());
    EXPECT_EQ(p.current_page, 2);
    EXPECT_EQ(bounds(p.get_current_page()), std::make_pair(100, 100));
    auto info = p.get_page_info();
    // The info counts pages from 1 for display, while the current_page member and goto_page()
    // count from 0.
    EXPECT_EQ(info.current_page, 3);
    EXPECT_EQ(info.total_pages, 3);
    EXPECT_EQ(info.page_size, 50);
    EXPECT_EQ(info.total_items, 101);
    // Page index 2 starts at 2 * 50 + 1 = 101, and its end is cut to the 101 items.
    EXPECT_EQ(info.showing_from, 101);
    EXPECT_EQ(info.showing_to, 101);
    EXPECT_FALSE(p.goto_page(3));
    EXPECT_FALSE(p.goto_page(-1));
    EXPECT_TRUE(p.goto_page(0));
    EXPECT_EQ(bounds(p.get_current_page()), std::make_pair(0, 49));

    DataPaginator<int> empty({});
    EXPECT_FALSE(empty.next_page());
    EXPECT_FALSE(empty.prev_page());
    EXPECT_FALSE(empty.goto_page(0));
    info = empty.get_page_info();
    EXPECT_EQ(info.total_pages, 0);
    // With no items the start is still 0 + 1 and the end is 0, so a start above the end means
    // nothing is shown.
    EXPECT_EQ(info.showing_from, 1);
    EXPECT_EQ(info.showing_to, 0);
    EXPECT_TRUE(empty.get_current_page().empty());
}

TEST(VaultLazyLoader, CreatesWindowAndPaginator)
{
    VaultLazyLoader loader;
    EXPECT_FALSE(loader.virtual_list);
    EXPECT_FALSE(loader.paginator);
    std::vector<qf::Json> entries;
    for (int i = 0; i < 60; ++i) entries.push_back(qf::Json{{"service", "s" + std::to_string(i)}});

    auto& list = loader.enable_virtual_scrolling(entries);
    EXPECT_EQ(&list, loader.virtual_list.get());
    EXPECT_EQ(list.visible_count, 20);
    EXPECT_EQ(list.buffer_size, 10);
    EXPECT_EQ(list.get_visible_items().size(), 30u);

    auto& pages = loader.enable_pagination(entries, 25);
    EXPECT_EQ(&pages, loader.paginator.get());
    EXPECT_EQ(pages.total_pages, 3);
    // 60 entries fall on 2 pages, so the default page size lies between 30 and 59.
    EXPECT_EQ(loader.enable_pagination(entries).total_pages, 2);
}
