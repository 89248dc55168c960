// The debug collector: keeps the newest 1,000 debug entries for the debug
// window, hands each new entry to its listeners and appends it to
// `quillforge_debug.log` in the working folder. Each collector registers one
// output, its bridge, on the root logger "Quillforge"; while the bridge is
// attached (debug mode on, or the collector enabled) it forwards every record.
// The logging set-up knows nothing of the collector: the bridge hears of
// debug mode as every output does.
//
// `log` may run on any thread: the ring and the file are guarded by the
// collector's lock, listeners are called on the logging thread with the lock
// released (a listener touching widgets must hand the entry to the event loop).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qf::core {

class LogOutput;

struct DebugLogEntry {
    std::string timestamp;  // "HH:MM:SS.mmm", local time
    std::string level;      // DEBUG, INFO, WARN, ERROR, TRACE, UI, PAGE
    std::string message;
    std::optional<std::string> details;
    std::string caller;     // "file.cpp:function:line"
};

class DebugManager {
public:
    using Callback = std::function<void(const DebugLogEntry&)>;

    DebugManager();
    ~DebugManager();
    DebugManager(const DebugManager&) = delete;
    DebugManager& operator=(const DebugManager&) = delete;

    void log(std::string_view level, std::string_view message,
             std::optional<std::string_view> details = std::nullopt,
             std::source_location where = std::source_location::current());

    void enable();
    void disable();
    void toggle();
    bool enabled() const noexcept { return enabled_.load(); }

    void attach_logging_bridge();
    void detach_logging_bridge();
    bool bridge_attached() const;

    // Adds a listener; the returned id removes it again.
    int register_callback(Callback callback);
    void remove_callback(int id);

    // Newest `count` entries, oldest first.
    std::vector<DebugLogEntry> get_logs(std::size_t count = 100) const;
    std::size_t log_count() const;
    void clear_logs();
    // Writes every kept entry to `path` (default "debug_export_<time>.log" in
    // the working folder); returns the path, or nothing on failure.
    std::optional<std::filesystem::path> export_logs(std::optional<std::filesystem::path> path = std::nullopt);

    std::size_t max_logs() const noexcept { return max_logs_; }
    // The debug log file, relative to the working folder unless absolute.
    std::filesystem::path log_file() const;
    void set_log_file(std::filesystem::path path);

private:
    std::atomic<bool> enabled_{false};
    const std::size_t max_logs_ = 1000;
    mutable std::mutex mutex_;
    std::deque<DebugLogEntry> logs_;
    std::filesystem::path log_file_{"quillforge_debug.log"};
    std::vector<std::pair<int, Callback>> callbacks_;
    int next_callback_id_ = 1;
    // The collector's output on the root logger, registered at construction;
    // it forwards records only while attached.
    std::shared_ptr<LogOutput> bridge_;
    std::atomic<bool> bridge_attached_{false};
};

// The process-wide collector, created off and empty.
DebugManager& get_debug_manager();

void debug_log(std::string_view message, std::optional<std::string_view> details = std::nullopt,
               std::source_location where = std::source_location::current());
void info_log(std::string_view message, std::optional<std::string_view> details = std::nullopt,
              std::source_location where = std::source_location::current());
void warn_log(std::string_view message, std::optional<std::string_view> details = std::nullopt,
              std::source_location where = std::source_location::current());
void error_log(std::string_view message, std::optional<std::string_view> details = std::nullopt,
               std::source_location where = std::source_location::current());

namespace detail {
// Kind of an argument as shown in a trace ("str", "int", "float", "bool",
// "object"): never its value, since a traced operation may take a password.
template <class T>
const char* trace_arg_kind()
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) return "bool";
    else if constexpr (std::is_integral_v<U>) return "int";
    else if constexpr (std::is_floating_point_v<U>) return "float";
    else if constexpr (std::is_convertible_v<U, std::string_view>) return "str";
    else return "object";
}
std::string trace_args_details(const std::vector<const char*>& kinds);
std::string format_ms(double ms);
void trace_failure(DebugManager& dm, const std::string& name, double ms);
}  // namespace detail

// Wraps `fn`: while the collector is on, each call logs "TRACE" entries on
// entry and return (with the argument kinds and the time taken) and "ERROR"
// entries when it throws; the error still reaches the caller.
template <class F>
auto trace_function(std::string name, F fn)
{
    return [name = std::move(name), fn = std::move(fn)](auto&&... args) -> decltype(auto) {
        DebugManager& dm = get_debug_manager();
        if (!dm.enabled()) {
            return fn(std::forward<decltype(args)>(args)...);
        }
        dm.log("TRACE", "-> " + name + "()",
               detail::trace_args_details({detail::trace_arg_kind<decltype(args)>()...}));
        const auto start = std::chrono::steady_clock::now();
        auto elapsed = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        try {
            if constexpr (std::is_void_v<decltype(fn(std::forward<decltype(args)>(args)...))>) {
                fn(std::forward<decltype(args)>(args)...);
                dm.log("TRACE", "<- " + name + "()", "OK in " + detail::format_ms(elapsed()) + "ms");
            } else {
                decltype(auto) result = fn(std::forward<decltype(args)>(args)...);
                dm.log("TRACE", "<- " + name + "()", "OK in " + detail::format_ms(elapsed()) + "ms");
                return result;
            }
        } catch (...) {
            detail::trace_failure(dm, name, elapsed());
            throw;
        }
    };
}

// Wraps `fn`: while the collector is on, each call first logs a "UI" entry
// "🖱️ Button clicked: <name>".
template <class F>
auto trace_button(std::string button_name, F fn)
{
    return [name = std::move(button_name), fn = std::move(fn)](auto&&... args) -> decltype(auto) {
        DebugManager& dm = get_debug_manager();
        if (dm.enabled()) {
            dm.log("UI", "🖱️ Button clicked: " + name);
        }
        return fn(std::forward<decltype(args)>(args)...);
    };
}

// Wraps `fn`: while the collector is on, logs "PAGE" entries before and
// after a successful call, with the time taken.
template <class F>
auto trace_page(std::string page_name, F fn)
{
    return [name = std::move(page_name), fn = std::move(fn)](auto&&... args) -> decltype(auto) {
        DebugManager& dm = get_debug_manager();
        if (dm.enabled()) {
            dm.log("PAGE", "📄 Loading page: " + name);
        }
        const auto start = std::chrono::steady_clock::now();
        auto done = [&] {
            if (dm.enabled()) {
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                dm.log("PAGE", "OK Page loaded: " + name, "in " + detail::format_ms(ms) + "ms");
            }
        };
        if constexpr (std::is_void_v<decltype(fn(std::forward<decltype(args)>(args)...))>) {
            fn(std::forward<decltype(args)>(args)...);
            done();
        } else {
            decltype(auto) result = fn(std::forward<decltype(args)>(args)...);
            done();
            return result;
        }
    };
}

}  // namespace qf::core
