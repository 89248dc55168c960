#include "sealcask/internal_log.h"
#include "sealcask/testing.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

namespace sealcask {
namespace {

struct LogState {
    std::mutex mutex;
    LoggerProvider provider;
    LogSink sink;            // resolved from the provider, lazily
    bool resolved = false;   // provider asked since it was installed
    std::optional<std::string> pending_warning;
};

// Never destroyed: lines may still be written while the process ends.
LogState& state()
{
    static LogState* s = new LogState;
    return *s;
}

const char* level_name(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Error: return "ERROR";
    }
    return "LEVEL";
}

// The plain "sealcask" logger: with no logging configured, only warnings and
// errors are written, to standard error.
void plain_log(LogLevel level, const std::string& message)
{
    if (level < LogLevel::Warning) {
        return;
    }
    std::fprintf(stderr, "%s:sealcask:%s\n", level_name(level), message.c_str());
    std::fflush(stderr);
}

// Returns the sink to write to, asking the provider once; empty means the
// plain logger. Called with the state locked.
LogSink current_sink(LogState& s)
{
    if (!s.resolved) {
        s.resolved = true;
        s.sink = nullptr;
        if (s.provider) {
            try {
                s.sink = s.provider("sealcask");
            } catch (...) {
                s.sink = nullptr;
            }
        }
    }
    return s.sink;
}

void write(LogLevel level, const std::string& message, const char* file, int line)
{
    LogSink sink;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        sink = current_sink(s);
    }
    if (sink) {
        try {
            sink(level, message, file, line);
            return;
        } catch (...) {
            // A failing sink must not break a seal or an open.
        }
    }
    plain_log(level, message);
}

// Writes a warning still held back when the process ends.
struct ExitFlush {
    ~ExitFlush()
    {
        auto& s = state();
        std::optional<std::string> pending;
        {
            std::lock_guard lock(s.mutex);
            pending.swap(s.pending_warning);
        }
        // The program's logging may already be gone: plain logger only.
        if (pending) {
            plain_log(LogLevel::Warning, *pending);
        }
    }
};
ExitFlush exit_flush;

}  // namespace

namespace detail {

void set_pending_load_warning(std::string message)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.pending_warning = std::move(message);
}

void clear_pending_load_warning()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.pending_warning.reset();
}

void flush_pending_load_warning()
{
    auto& s = state();
    std::optional<std::string> pending;
    {
        std::lock_guard lock(s.mutex);
        pending.swap(s.pending_warning);
    }
    if (pending) {
        write(LogLevel::Warning, *pending, __FILE__, __LINE__);
    }
}

void log(LogLevel level, const std::string& message, const char* file, int line)
{
    flush_pending_load_warning();
    write(level, message, file, line);
}

}  // namespace detail

void set_logger_provider(LoggerProvider provider)
{
    const bool installed = static_cast<bool>(provider);
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.provider = std::move(provider);
        s.sink = nullptr;
        s.resolved = false;
    }
    if (installed) {
        detail::flush_pending_load_warning();
    }
}

namespace testing {

void reset_logger()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = nullptr;
    s.resolved = false;
}

}  // namespace testing
}  // namespace sealcask
