/*
 * Runs the start-up work in phases and provides the pieces it is built from: units initialised on
 * first use, a small worker pool, timing records and memory figures.
 * OptimizedStartup::initialize() first loads a fixed set of lazy units, then runs three tasks on
 * the pool and waits for them, and finally leaves the remaining work to one background thread.
 * Lazy units live in a process-wide registry, which LazyModule proxies handed out by LazyImporter
 * also load through. Code that needs both registry locks takes the initialisation lock before the
 * map lock, and that order must be kept to avoid a deadlock.
 */
#include "core/startup_optimizer.h"

#include "common/errors.h"
#include "core/logging.h"
#include "core/perf_cache.h"
#include "core/search_index.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stop_token>

namespace qf::core {

namespace {

Logger& startup_logger()
{
    static Logger& log = get_logger("quillforge.startup_optimizer");
    return log;
}

}  // namespace

std::string format_duration_ms(double milliseconds)
{
    // The fixed buffer is ample for real durations, and snprintf cuts longer text rather than
    // overrunning it. Half a millisecond gives "0.50ms".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2fms", milliseconds);
    return buf;
}

void startup_log(std::string_view message)
{
    startup_logger().debug(message);
}

// ---- StartupOptimizer ------------------------------------------------------

double StartupOptimizer::seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void StartupOptimizer::record_startup(double seconds)
{
    startup_time = seconds;
    startup_log("[Startup] Total time: " + format_duration_ms(seconds * 1000.0));
}

void StartupOptimizer::record_module(const std::string& name, double milliseconds)
{
    module_load_times[name] = milliseconds;
    startup_log("[Startup] " + name + ": " + format_duration_ms(milliseconds));
}

Json StartupOptimizer::get_report() const
{
    Json report = Json::object();
    // A start-up time that was never recorded and one of exactly zero are both reported as the
    // integer 0; otherwise seconds become milliseconds, so 1.5 is reported as 1500.0.
    const double total = startup_time && *startup_time != 0.0 ? *startup_time * 1000.0 : 0.0;
    if (total == 0.0)
        report["total_startup_ms"] = 0;
    else
        report["total_startup_ms"] = total;
    report["module_load_times"] = module_load_times;
    report["initialization_times"] = initialization_times;
    report["lazy_modules"] = lazy_modules;
    return report;
}

// ---- Lazy units ------------------------------------------------------------

namespace {

// The outer optional tells whether the initialiser has run. A unit whose initialiser returned an
// empty std::any therefore still counts as loaded and is not run again.
struct UnitSlot {
    UnitInitializer initializer;
    std::optional<std::any> value;
};

// The plain mutex guards the map and is held only briefly. The initialisation lock is held while
// an initialiser runs, and it is recursive so that an initialiser may load other units it depends
// on.
struct UnitRegistry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<UnitSlot>> units;
    // One initialisation at a time, so a unit is never initialised twice.
    std::recursive_mutex init_mutex;
};

UnitRegistry& registry()
{
    static UnitRegistry r;
    return r;
}

// Returns shared ownership, so a slot found here stays valid after the map lock is released, even
// if the unit is unregistered meanwhile.
std::shared_ptr<UnitSlot> find_unit(const std::string& name)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.units.find(name);
    return it == r.units.end() ? nullptr : it->second;
}

}  // namespace

void register_lazy_unit(const std::string& name, UnitInitializer initializer)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces the initialiser but keeps a value already loaded; the new
    // initialiser takes effect only if the unit has not been loaded yet. To start afresh,
    // unregister the name first.
    auto& slot = r.units[name];
    if (!slot) slot = std::make_shared<UnitSlot>();
    slot->initializer = std::move(initializer);
}

void unregister_lazy_unit(const std::string& name)
{
    auto& r = registry();
    // Waits for an initialisation running on another thread to finish before the unit is removed.
    std::lock_guard init(r.init_mutex);
    std::lock_guard lock(r.mutex);
    r.units.erase(name);
}

bool is_lazy_unit_loaded(const std::string& name)
{
    auto slot = find_unit(name);
    if (!slot) return false;
    // The answer may have to wait while another thread is initialising a unit, even a different
    // one, because they all share this lock.
    std::lock_guard init(registry().init_mutex);
    return slot->value.has_value();
}

std::any load_lazy_unit(const std::string& name)
{
    auto slot = find_unit(name);
    if (!slot || !slot->initializer) throw RuntimeError("No module named '" + name + "'");
    std::lock_guard init(registry().init_mutex);
    // An initialiser that throws leaves the value empty, so the next call tries again. Callers get
    // a copy of the std::any; to share one object between them, the unit has to hold a pointer.
    if (!slot->value) slot->value = slot->initializer();
    return *slot->value;
}

bool LazyModule::loaded() const
{
    std::lock_guard lock(mutex_);
    return value_.has_value();
}

const std::any& LazyModule::get()
{
    // Held through the whole load, so threads asking the same proxy at once wait for the first one
    // and the load time is recorded once. That time includes any wait for the registry's
    // initialisation lock.
    std::lock_guard lock(mutex_);
    if (!value_) {
        const auto start = std::chrono::steady_clock::now();
        std::any value = load_lazy_unit(name_);  // a failure leaves the proxy unloaded
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        value_ = std::move(value);
        if (owner_) owner_->record_import(name_, ms);
    }
    return *value_;
}

std::shared_ptr<LazyModule> LazyImporter::lazy_import(const std::string& name)
{
    std::lock_guard lock(mutex_);
    auto& proxy = loaded_modules[name];
    // Each name gets one proxy, which later calls share; nothing is loaded until its get() is
    // called. The proxy reports its load time through the importer's address, so the importer must
    // still exist at that moment.
    if (!proxy) proxy = std::make_shared<LazyModule>(this, name);
    return proxy;
}

void LazyImporter::record_import(const std::string& name, double milliseconds)
{
    {
        // The lock covers only the map entry and is released before the message is logged.
        std::lock_guard lock(mutex_);
        import_times[name] = milliseconds;
    }
    startup_log("[Lazy Import] " + name + ": " + format_duration_ms(milliseconds));
}

std::unique_ptr<LazyImporter> optimize_imports()
{
    return std::make_unique<LazyImporter>();
}

// ---- ParallelInitializer ---------------------------------------------------

ParallelInitializer::ParallelInitializer(int max_workers)
{
    // At least one worker is started even for zero or a negative count; without any, queued tasks
    // would never run.
    const int count = std::max(1, max_workers);
    workers_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) workers_.emplace_back([this] { worker_loop(); });
}

ParallelInitializer::~ParallelInitializer()
{
    shutdown();
}

void ParallelInitializer::worker_loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when the pool is stopping. Checking the queue
            // rather than the stop flag lets jobs already queued finish before the workers leave.
            if (queue_.empty()) return;  // stopping and nothing left
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // The job runs outside the lock, so other workers can take theirs meanwhile. It wraps a
        // packaged_task, which stores an exception in its future instead of letting it end the
        // thread.
        job();
    }
}

void ParallelInitializer::shutdown()
{
    {
        std::lock_guard lock(mutex_);
        // A second call finds the workers already joined and returns, which is what happens when
        // the destructor follows wait_all().
        if (stopping_ && workers_.empty()) return;
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& w : workers_)
        if (w.joinable()) w.join();
    workers_.clear();
}

void ParallelInitializer::add_task(std::string name, std::function<std::any()> fn)
{
    // A packaged_task can only be moved, while the queue's std::function needs something copyable,
    // hence the shared pointer. The wrapper logs a failure and throws it again so that the future
    // carries it to wait_all().
    auto task = std::make_shared<std::packaged_task<std::any()>>([name, fn = std::move(fn)]() -> std::any {
        const auto start = std::chrono::steady_clock::now();
        try {
            std::any result = fn();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            startup_log("[Parallel Init] " + name + ": " + format_duration_ms(ms));
            return result;
        } catch (...) {
            startup_log("[Parallel Init] " + name + " FAILED: " + current_error_text());
            throw;
        }
    });
    // The task list is changed outside the lock, so add_task() and wait_all() belong on one
    // thread; the workers touch only the queue.
    tasks_.emplace_back(name, task->get_future().share());
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw RuntimeError("cannot schedule new futures after shutdown");
        queue_.emplace_back([task] { (*task)(); });
    }
    cv_.notify_one();
}

std::map<std::string, std::any> ParallelInitializer::wait_all()
{
    std::map<std::string, std::any> results;
    // Results are collected in the order the tasks were added, and the time limit applies to each
    // wait separately. A task that fails or is late leaves an empty std::any under its name, so
    // callers must check before casting. If two tasks share a name, the later one's entry replaces
    // the first.
    for (auto& [name, future] : tasks_) {
        try {
            if (future.wait_for(task_timeout) != std::future_status::ready) throw TimeoutError();
            results[name] = future.get();
        } catch (...) {
            results[name] = std::any();
            startup_log("[Parallel Init] " + name + " error: " + current_error_text());
        }
    }
    // The pool is closed here for good: add_task() throws afterwards.
    shutdown();
    return results;
}

// ---- Start-up sequence -----------------------------------------------------

void preload_critical_modules()
{
    // A name nobody has registered makes load_lazy_unit() throw as well, and is passed over in the
    // same way as a failed unit.
    for (const char* name : {"gui", "gui.themed", "core", "ui_helpers"}) {
        try {
            load_lazy_unit(name);
        } catch (...) {
            // A unit that cannot be initialised now is initialised at its first use.
        }
    }
}

void optimize_settings_load() {}
void defer_non_critical_ui() {}

namespace {

// The phase-4 background thread. It never keeps the process alive: at exit
// (or when a newer sequence starts) it is asked to stop and joined.
struct Background {
    std::mutex mutex;
    std::jthread thread;
    ~Background()
    {
        std::lock_guard lock(mutex);
        if (thread.joinable()) {
            thread.request_stop();
            thread.join();
        }
    }
};

Background& background()
{
    static Background b;
    return b;
}

// Nothing notifies this local condition variable and the predicate is always false, so the wait
// ends only when the time is up or a stop is requested. A plain sleep would hold up the join at
// exit for its full length.
void wait_stoppable(std::stop_token stop, std::chrono::milliseconds wait)
{
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, wait, [] { return false; });
}

// Carries the stop token to _load_non_critical(), which has no parameter for it. On a thread that
// never set it the token is empty, and the wait there runs its full time.
thread_local std::stop_token current_stop_token;

}  // namespace

std::any OptimizedStartup::_load_settings()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Json::object();
}

std::any OptimizedStartup::_init_cache()
{
    // The std::any holds a pointer to the shared cache, not a copy, so it must be cast to the
    // pointer type. The search index below is handed over in the same way.
    return &get_cache();
}

std::any OptimizedStartup::_init_search_index()
{
    return &get_search_index();
}

void OptimizedStartup::_load_non_critical(std::chrono::milliseconds wait)
{
    startup_log("[Startup] Loading non-critical components in background...");
    wait_stoppable(current_stop_token, wait);
    startup_log("[Startup] Non-critical components loaded");
}

void OptimizedStartup::wait_background_for_tests()
{
    auto& b = background();
    std::lock_guard lock(b.mutex);
    // Joins without requesting a stop, so the background work runs to its normal end.
    if (b.thread.joinable()) b.thread.join();
}

std::map<std::string, std::any> OptimizedStartup::initialize(QObject* /*main_window*/)
{
    startup_logger();  // the logger outlives the background thread
    using clock = std::chrono::steady_clock;
    auto ms_since = [](clock::time_point t) {
        return std::chrono::duration<double, std::milli>(clock::now() - t).count();
    };
    const auto total_start = clock::now();

    auto phase = clock::now();
    startup_log("[Startup] Phase 1: Critical imports");
    preload_critical_modules();
    startup_log("[Startup] Phase 1 done: " + format_duration_ms(ms_since(phase)));

    phase = clock::now();
    startup_log("[Startup] Phase 2: Core initialization");
    std::map<std::string, std::any> results;
    {
        // Four workers for three tasks, so none has to queue behind another and the phase lasts
        // about as long as its slowest task.
        ParallelInitializer init(4);
        init.add_task("Settings", &OptimizedStartup::_load_settings);
        init.add_task("Cache", &OptimizedStartup::_init_cache);
        init.add_task("SearchIndex", &OptimizedStartup::_init_search_index);
        results = init.wait_all();
    }
    startup_log("[Startup] Phase 2 done: " + format_duration_ms(ms_since(phase)));

    phase = clock::now();
    startup_log("[Startup] Phase 3: UI skeleton");
    startup_log("[Startup] Phase 3 done: " + format_duration_ms(ms_since(phase)));

    startup_log("[Startup] Phase 4: Defer non-critical");
    {
        auto& b = background();
        std::lock_guard lock(b.mutex);
        // A previous sequence's thread is stopped and joined first, so two never run side by side.
        if (b.thread.joinable()) {
            b.thread.request_stop();
            b.thread.join();
        }
        b.thread = std::jthread([](std::stop_token stop) {
            current_stop_token = stop;
            // An exception leaving a thread's function would end the whole process, so it is
            // caught and logged here.
            try {
                _load_non_critical();
            } catch (...) {
                startup_log("[Startup] non-critical loading stopped: " + current_error_text());
            }
        });
    }

    // This total covers the work up to the launch of the background thread, not what that thread
    // goes on to do.
    startup_log("[Startup] TOTAL TIME: " + format_duration_ms(ms_since(total_start)));
    return results;
}

// ---- MemoryOptimizer -------------------------------------------------------

MemoryOptimizer::MemoryUsage MemoryOptimizer::parse_proc_status(std::string_view status_text)
{
    std::optional<double> rss_kb, vms_kb;
    std::istringstream in{std::string(status_text)};
    std::string line;
    while (std::getline(in, line)) {
        // Matches the key only at the start of the line, then reads a number and an optional unit.
        // "VmRSS: 20480 kB" gives 20480, which becomes 20.0 in the result; a unit other than kB is
        // treated as if the line were absent.
        auto read_kb = [&line](std::string_view key) -> std::optional<double> {
            if (line.rfind(key, 0) != 0) return std::nullopt;
            std::istringstream fields(line.substr(key.size()));
            double value = 0;
            std::string unit;
            if (!(fields >> value)) return std::nullopt;
            fields >> unit;
            if (!unit.empty() && unit != "kB") return std::nullopt;
            return value;
        };
        if (auto v = read_kb("VmRSS:")) rss_kb = v;
        if (auto v = read_kb("VmSize:")) vms_kb = v;
    }
    if (!rss_kb || !vms_kb) throw ValueError("process status lacks VmRSS or VmSize");
    // kB in /proc are KiB: bytes / 1,048,576 = KiB / 1024.
    return {*rss_kb / 1024.0, *vms_kb / 1024.0};
}

MemoryOptimizer::MemoryUsage MemoryOptimizer::get_memory_usage()
{
#if defined(__linux__)
    std::ifstream in("/proc/self/status");
    if (!in) throw RuntimeError("cannot read /proc/self/status");
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return parse_proc_status(text.str());
    } catch (const Error& e) {
        // A parsing error is turned into a RuntimeError that keeps the original as its cause, so
        // callers see the same type whether reading or parsing failed.
        throw RuntimeError(e.message(), std::current_exception());
    }
#else
    throw RuntimeError("process memory figures are not available on this system");
#endif
}

// Copies each object without its null and empty-string members: {"a": null, "b": "", "c": 0}
// becomes {"c": 0}. Zero, false and empty arrays stay, and nested objects are not searched. Other
// entries are copied unchanged, so the result has the same length and order as the input.
std::vector<Json> MemoryOptimizer::optimize_data_structures(const std::vector<Json>& entries)
{
    std::vector<Json> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) {
        if (!entry.is_object()) {
            out.push_back(entry);
            continue;
        }
        Json copy = Json::object();
        for (const auto& [key, value] : entry.items()) {
            if (value.is_null()) continue;
            if (value.is_string() && value.get_ref<const std::string&>().empty()) continue;
            copy[key] = value;
        }
        out.push_back(std::move(copy));
    }
    return out;
}

void MemoryOptimizer::clear_unused_caches()
{
    (void)get_cache();
}

}  // namespace qf::core
