/*
 * These tests cover the start-up helpers: timing wrappers, units loaded on first use, a pool that
 * runs named tasks, and memory helpers. Timings are checked with bounds rather than exact values,
 * since sleeps and scheduling vary. Units are registered by name in a registry shared by all
 * importers, so the tests that add one take it out again at their end. Task results come back as
 * std::any, where an empty value stands for a failure, a timeout or a task that returns nothing.
 */
#include "core/startup_optimizer.h"

#include "common/errors.h"
#include "core/perf_cache.h"
#include "core/search_index.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace qf::core;
using namespace std::chrono_literals;

TEST(StartupOptimizer, ReportBeforeAndAfterMeasuring)
{
    StartupOptimizer opt;
    qf::Json report = opt.get_report();
    EXPECT_EQ(report["total_startup_ms"], 0);
    EXPECT_TRUE(report["module_load_times"].empty());
    EXPECT_TRUE(report["initialization_times"].empty());
    EXPECT_TRUE(report["lazy_modules"].is_array());
    EXPECT_TRUE(report["lazy_modules"].empty());
    // The order of the report's keys counts too: the total comes first.
    EXPECT_EQ(report.begin().key(), "total_startup_ms");

    // Wrapping does not run the function; the clock covers the later call. The wrapper passes the
    // argument and the result through, so 41 comes back as 42.
    auto start = opt.measure_startup([](int x) {
        std::this_thread::sleep_for(2ms);
        return x + 1;
    });
    EXPECT_EQ(start(41), 42);
    ASSERT_TRUE(opt.startup_time.has_value());
    // startup_time is in seconds, while the report gives milliseconds: the 2 ms sleep is at least
    // 0.002 here and at least 2.0 there.
    EXPECT_GE(*opt.startup_time, 0.002);

    int side = 0;
    auto module = opt.measure_module("vault", [&side] { side = 7; });
    module();
    EXPECT_EQ(side, 7);
    // The exception passes through the wrapper to the caller, and no time is recorded for a module
    // that failed.
    auto failing = opt.measure_module("broken", []() -> int { throw qf::ValueError("no"); });
    EXPECT_THROW(failing(), qf::ValueError);
    opt.defer_loading("pdf");

    report = opt.get_report();
    EXPECT_GE(report["total_startup_ms"].get<double>(), 2.0);
    EXPECT_TRUE(report["module_load_times"].contains("vault"));
    EXPECT_FALSE(report["module_load_times"].contains("broken"));
    EXPECT_EQ(report["lazy_modules"], qf::Json::array({"pdf"}));
}

TEST(StartupOptimizer, DurationText)
{
    // Two decimals, rounded and not cut off; zero keeps its decimals as well.
    EXPECT_EQ(format_duration_ms(12.345), "12.35ms");
    EXPECT_EQ(format_duration_ms(0), "0.00ms");
}

TEST(LazyImporter, SameProxyAndOneInitialisation)
{
    int inits = 0;
    // The initialiser counts its own runs, which separates creating a proxy from loading the unit
    // behind it.
    register_lazy_unit("test.unit", [&inits]() -> std::any {
        ++inits;
        return std::string("ready");
    });
    auto importer = optimize_imports();
    auto a = importer->lazy_import("test.unit");
    auto b = importer->lazy_import("test.unit");
    // Both requests give the same proxy object, so a load through one is seen through the other.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(inits, 0);  // nothing is loaded before the first use
    EXPECT_FALSE(importer->import_times.contains("test.unit"));
    EXPECT_EQ(a->as<std::string>(), "ready");
    EXPECT_EQ(b->as<std::string>(), "ready");
    EXPECT_EQ(inits, 1);
    EXPECT_TRUE(importer->import_times.contains("test.unit"));

    // Another importer gets its own proxy but the unit stays initialised once.
    LazyImporter other;
    // The loaded state belongs to the unit and not to the importer, so a second importer gets the
    // value while the count stays at 1.
    EXPECT_EQ(other.lazy_import("test.unit")->as<std::string>(), "ready");
    EXPECT_EQ(inits, 1);
    // The registered function holds a reference to the local inits, so it has to go before the
    // test returns.
    unregister_lazy_unit("test.unit");
}

TEST(LazyImporter, FailedLoadIsRetried)
{
    int attempts = 0;
    register_lazy_unit("test.flaky", [&attempts]() -> std::any {
        // The first attempt throws and the second returns 5. A failure must not be remembered as a
        // load, otherwise the second use would have no value to give.
        if (++attempts == 1) throw qf::RuntimeError("not yet");
        return 5;
    });
    LazyImporter importer;
    auto proxy = importer.lazy_import("test.flaky");
    EXPECT_THROW(proxy->get(), qf::RuntimeError);
    EXPECT_FALSE(proxy->loaded());
    EXPECT_EQ(proxy->as<int>(), 5);
    EXPECT_EQ(attempts, 2);

    // Asking for an unknown name succeeds; the error comes when the proxy is first used.
    auto missing = importer.lazy_import("test.never_registered");
    try {
        missing->get();
        FAIL();
    } catch (const qf::RuntimeError& e) {
        EXPECT_EQ(e.message(), "No module named 'test.never_registered'");
    }
    unregister_lazy_unit("test.flaky");
}

TEST(LazyImporter, PreloadSkipsMissingAndFailingUnits)
{
    int core_inits = 0;
    register_lazy_unit("core", [&]() -> std::any { return ++core_inits; });
    register_lazy_unit("gui", []() -> std::any { throw qf::RuntimeError("no display"); });
    // Preloading is best effort: a unit that throws, or a name with nothing registered, must
    // neither stop it nor keep "core" from loading.
    EXPECT_NO_THROW(preload_critical_modules());
    EXPECT_EQ(core_inits, 1);
    EXPECT_TRUE(is_lazy_unit_loaded("core"));
    EXPECT_FALSE(is_lazy_unit_loaded("gui"));
    unregister_lazy_unit("core");
    unregister_lazy_unit("gui");
}

TEST(ParallelInitializer, ResultsFailuresAndTimeouts)
{
    ParallelInitializer init(4);
    // The slow task sleeps 600 ms, three times this limit, so it is reported as timed out even on
    // a busy machine.
    init.task_timeout = 200ms;
    std::atomic<bool> slow_finished{false};
    init.add_task("answer", [] { return 42; });
    init.add_task("sum", [](int a, int b) { return a + b; }, 2, 3);
    init.add_task("broken", []() -> int { throw qf::ValueError("bad"); });
    init.add_task("slow", [&slow_finished] {
        std::this_thread::sleep_for(600ms);
        slow_finished = true;
        return 1;
    });
    init.add_task("nothing", [] {});
    // Every task gets an entry, whatever its outcome; at() would throw for a missing name. An
    // empty std::any alone does not tell "broken", "slow" and "nothing" apart.
    auto results = init.wait_all();
    EXPECT_EQ(std::any_cast<int>(results.at("answer")), 42);
    EXPECT_EQ(std::any_cast<int>(results.at("sum")), 5);
    EXPECT_FALSE(results.at("broken").has_value());
    EXPECT_FALSE(results.at("slow").has_value());
    EXPECT_FALSE(results.at("nothing").has_value());
    // wait_all returns only once the slow task has finished.
    EXPECT_TRUE(slow_finished);
}

TEST(ParallelInitializer, RunsTasksConcurrently)
{
    // One after another, four sleeps of 150 ms take at least 600 ms, so finishing under 550 ms
    // proves that some of them overlapped.
    ParallelInitializer init(4);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) init.add_task("t" + std::to_string(i), [] {
        std::this_thread::sleep_for(150ms);
        return 0;
    });
    auto results = init.wait_all();
    EXPECT_EQ(results.size(), 4u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 550ms);
}

TEST(OptimizedStartup, PhaseTwoResults)
{
    auto results = OptimizedStartup::initialize();
    ASSERT_EQ(results.size(), 3u);
    // std::any_cast needs the exact stored type, so these lines also fix the types: a Json object
    // for the settings, and pointers to the shared cache and index for the other two.
    EXPECT_EQ(std::any_cast<qf::Json>(results.at("Settings")), qf::Json::object());
    EXPECT_EQ(std::any_cast<PerformanceCache*>(results.at("Cache")), &get_cache());
    EXPECT_EQ(std::any_cast<SearchIndex*>(results.at("SearchIndex")), &get_search_index());
    // Waits for the background part, so that it does not run on into the tests that follow.
    OptimizedStartup::wait_background_for_tests();
}

TEST(MemoryOptimizer, DropsOnlyNullAndEmptyTextFields)
{
    std::vector<qf::Json> entries = {
        qf::Json{{"service", "mail"}, {"note", ""}, {"favorite", false}, {"security_score", 0},
                 {"tags", qf::Json::array()}, {"url", nullptr}},
        qf::Json{{"service", "bank"}},
    };
    auto out = MemoryOptimizer::optimize_data_structures(entries);
    ASSERT_EQ(out.size(), 2u);
    // "note" and "url" are gone, while false, 0 and the empty array stay, because they are real
    // values and not absent ones.
    EXPECT_EQ(out[0], (qf::Json{{"service", "mail"}, {"favorite", false}, {"security_score", 0},
                                {"tags", qf::Json::array()}}));
    EXPECT_EQ(out[1], entries[1]);
    EXPECT_TRUE(entries[0].contains("note"));  // the input is left alone
}

TEST(MemoryOptimizer, ReadsProcessFigures)
{
    // The kB figures are divided by 1024: 204800 gives 200 MB and 10240 gives 10 MB.
    auto usage = MemoryOptimizer::parse_proc_status("Name:\tx\nVmSize:\t  204800 kB\nVmRSS:\t   10240 kB\n");
    EXPECT_DOUBLE_EQ(usage.vms_mb, 200.0);
    EXPECT_DOUBLE_EQ(usage.rss_mb, 10.0);
    // Both figures are required; without the VmSize line the text is refused instead of reported
    // as zero.
    EXPECT_THROW(MemoryOptimizer::parse_proc_status("Name:\tx\nVmRSS:\t1 kB\n"), qf::ValueError);
#if defined(__linux__)
    auto live = MemoryOptimizer::get_memory_usage();
    EXPECT_GT(live.rss_mb, 0.0);
    // Resident memory is part of the virtual size, so it cannot be the larger one.
    EXPECT_GE(live.vms_mb, live.rss_mb);
#else
    EXPECT_THROW(MemoryOptimizer::get_memory_usage(), qf::RuntimeError);
#endif
    EXPECT_NO_THROW(MemoryOptimizer::clear_unused_caches());
}
