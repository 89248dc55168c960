// Tools for measuring and shortening start-up: timing wrappers with a
// report, named units initialised on first use, a small pool that runs named
// initialisation tasks in parallel, a four-phase start-up sequence, and
// memory tools.
//
// Every log line goes to the unit's logger at DEBUG; durations are written as
// milliseconds with two decimals followed by "ms".
#pragma once

#include "common/json_text.h"

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class QObject;

namespace qf::core {

// "12.34ms"
std::string format_duration_ms(double milliseconds);
// Logs one line at DEBUG through this unit's logger.
void startup_log(std::string_view message);

// ---------------------------------------------------------------------------
class StartupOptimizer {
public:
    // Wraps `fn`: each call is timed, the duration (seconds) kept in
    // startup_time and logged as "[Startup] Total time: ...".
    template <typename F>
    auto measure_startup(F fn)
    {
        return [this, fn = std::move(fn)](auto&&... args) -> decltype(auto) {
            return timed([this](double s) { record_startup(s); }, fn, std::forward<decltype(args)>(args)...);
        };
    }

    // Wraps a function: each call is timed, the milliseconds stored under
    // `name` in module_load_times and logged as "[Startup] <name>: ...".
    template <typename F>
    auto measure_module(std::string name, F fn)
    {
        return [this, name = std::move(name), fn = std::move(fn)](auto&&... args) -> decltype(auto) {
            return timed([this, &name](double s) { record_module(name, s * 1000.0); }, fn,
                         std::forward<decltype(args)>(args)...);
        };
    }

    void defer_loading(std::string name) { lazy_modules.push_back(std::move(name)); }

    // {"total_startup_ms", "module_load_times", "initialization_times",
    //  "lazy_modules"}
    Json get_report() const;

    std::optional<double> startup_time;     // seconds
    Json module_load_times = Json::object();  // name -> milliseconds
    Json initialization_times = Json::object();
    std::vector<std::string> lazy_modules;

private:
    // Runs fn(args...) and hands its duration in seconds to `record` when it
    // returns (a call that throws records nothing).
    template <typename Record, typename F, typename... Args>
    static decltype(auto) timed(Record&& record, F& fn, Args&&... args)
    {
        const auto start = std::chrono::steady_clock::now();
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Args...>>) {
            fn(std::forward<Args>(args)...);
            record(seconds_since(start));
        } else {
            auto result = fn(std::forward<Args>(args)...);
            record(seconds_since(start));
            return result;
        }
    }
    static double seconds_since(std::chrono::steady_clock::time_point start);
    void record_startup(double seconds);
    void record_module(const std::string& name, double milliseconds);
};

// ---------------------------------------------------------------------------
// Named units initialised on first use. A unit is a named initialiser
// registered by the program (no library is ever loaded by name); its result
// is kept process-wide once it succeeded, so a unit is initialised once
// however many importers ask for it. A failed initialisation is not kept:
// the next use tries again.
using UnitInitializer = std::function<std::any()>;

// Registers (or replaces) the initialiser of `name`; a unit already
// initialised keeps its value.
void register_lazy_unit(const std::string& name, UnitInitializer initializer);
// Forgets a unit and its value (used by tests).
void unregister_lazy_unit(const std::string& name);
bool is_lazy_unit_loaded(const std::string& name);
// The unit's value, initialising it when needed. Throws qf::RuntimeError
// "No module named '<name>'" for a name never registered, or the
// initialiser's own error.
std::any load_lazy_unit(const std::string& name);

class LazyImporter;

// Stands for a unit until its first use.
class LazyModule {
public:
    LazyModule(LazyImporter* owner, std::string name) : owner_(owner), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    bool loaded() const;
    // The unit's value: the first use initialises it (timed, stored in the
    // importer's import_times and logged as "[Lazy Import] <name>: ...").
    const std::any& get();
    template <typename T>
    T as()
    {
        return std::any_cast<T>(get());
    }

private:
    LazyImporter* owner_;
    std::string name_;
    mutable std::mutex mutex_;
    std::optional<std::any> value_;
};

class LazyImporter {
public:
    // The proxy for `name`; the same proxy for the same name.
    std::shared_ptr<LazyModule> lazy_import(const std::string& name);

    std::map<std::string, std::shared_ptr<LazyModule>> loaded_modules;
    Json import_times = Json::object();  // name -> milliseconds

private:
    friend class LazyModule;
    void record_import(const std::string& name, double milliseconds);
    std::mutex mutex_;
};

// A new importer.
std::unique_ptr<LazyImporter> optimize_imports();

// ---------------------------------------------------------------------------
// Runs named initialisation tasks on a small pool of worker threads.
class ParallelInitializer {
public:
    explicit ParallelInitializer(int max_workers = 4);
    ~ParallelInitializer();
    ParallelInitializer(const ParallelInitializer&) = delete;
    ParallelInitializer& operator=(const ParallelInitializer&) = delete;

    // Submits the call at once. A task's result is an std::any (empty for a
    // task that returns nothing).
    void add_task(std::string name, std::function<std::any()> fn);
    template <typename F, typename... Args>
    void add_task(std::string name, F fn, Args... args)
    {
        add_task(std::move(name), std::function<std::any()>([fn = std::move(fn), args...]() mutable -> std::any {
                     if constexpr (std::is_void_v<std::invoke_result_t<F&, Args&...>>) {
                         fn(args...);
                         return {};
                     } else {
                         return std::any(fn(args...));
                     }
                 }));
    }

    // Waits for the tasks in order of submission, at most `task_timeout`
    // each; a failed or unfinished task gives an empty value under its name.
    // Then shuts the pool down (waiting for tasks still running) and returns
    // the results by name.
    std::map<std::string, std::any> wait_all();

    std::chrono::milliseconds task_timeout{10000};

private:
    void worker_loop();
    void shutdown();

    std::vector<std::thread> workers_;
    std::deque<std::function<void()>> queue_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::vector<std::pair<std::string, std::shared_future<std::any>>> tasks_;
};

// ---------------------------------------------------------------------------
// Initialises, in this order, the units registered as "gui", "gui.themed",
// "core" and "ui_helpers"; a unit missing or failing is skipped silently.
void preload_critical_modules();
void optimize_settings_load();
void defer_non_critical_ui();

// The four-phase start-up sequence (not the one the program runs).
class OptimizedStartup {
public:
    // Returns the phase-2 results keyed "Settings", "Cache", "SearchIndex".
    // `main_window` is not used.
    static std::map<std::string, std::any> initialize(QObject* main_window = nullptr);

    static std::any _load_settings();
    static std::any _init_cache();
    static std::any _init_search_index();
    // Logs, waits `wait` and logs again; returns early when stop is asked.
    static void _load_non_critical(std::chrono::milliseconds wait = std::chrono::milliseconds(500));
    // Waits for the background thread of the last initialize() to end.
    static void wait_background_for_tests();
};

// ---------------------------------------------------------------------------
class MemoryOptimizer {
public:
    struct MemoryUsage {
        double rss_mb = 0;
        double vms_mb = 0;
    };
    // The process's resident and virtual sizes in MiB. On Linux read from
    // /proc/self/status; elsewhere (or when unreadable) throws
    // qf::RuntimeError.
    static MemoryUsage get_memory_usage();
    // Reads the figures from a /proc/<pid>/status text; throws
    // qf::ValueError when a figure is missing.
    static MemoryUsage parse_proc_status(std::string_view status_text);
    // Copies of the records without the fields whose value is null or "".
    static std::vector<Json> optimize_data_structures(const std::vector<Json>& entries);
    // Obtains the shared cache (creating it when needed); changes nothing.
    static void clear_unused_caches();
};

}  // namespace qf::core
