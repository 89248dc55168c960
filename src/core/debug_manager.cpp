/*
 * Collects debug entries in a bounded list in memory, passes them to registered listeners and
 * appends them as lines to a log file. Entries come from direct calls to log() or from the root
 * logger, whose records DebugBridgeOutput forwards while the bridge is attached. One mutex guards
 * the list, the listeners and the file path, and is released while listeners run; the enabled and
 * attached states are separate atomic flags. While debug mode is off, log() lets only the level
 * "DEBUG" through.
 */
#include "core/debug_manager.h"

#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/logging.h"

#include <cstdio>
#include <iostream>

namespace qf::core {
namespace {

// Accepts both kinds of slash, since the form of the path depends on the compiler and platform. A
// name without one is returned whole.
std::string base_name(std::string_view file)
{
    const auto slash = file.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

// Bare function name out of a compiler signature such as
// "void qf::core::DebugManager::enable()".
std::string function_name(std::string_view signature)
{
    std::string_view s = signature;
    const auto paren = s.find('(');
    if (paren != std::string_view::npos) s = s.substr(0, paren);
    // Cuts after the last blank or colon before the parenthesis, which drops the return type and
    // the scopes. If nothing is left, the full signature is returned, so the caller field is not
    // blank.
    const auto cut = s.find_last_of(" :");
    if (cut != std::string_view::npos && cut + 1 < s.size()) s = s.substr(cut + 1);
    return s.empty() ? std::string(signature) : std::string(s);
}

// Lines up the level column: "INFO" gains four blanks. A level longer than eight characters is
// kept whole.
std::string pad8(const std::string& level)
{
    std::string out = level;
    // Padding counts characters (code points), as the level texts are ASCII.
    while (out.size() < 8) out += ' ';
    return out;
}

// Writes straight to standard output. Going through the logger could lead back into log() by way
// of the bridge, and log() also calls this while it holds the mutex.
void report_failure(const std::string& text)
{
    std::cout << "[ERROR debug_manager.operation] " << text << std::endl;
}

// The collector's output on the root logger: while the bridge is attached
// it forwards every record to the collector; it follows debug mode.
class DebugBridgeOutput : public LogOutput {
public:
    explicit DebugBridgeOutput(DebugManager& dm) : LogOutput(LogLevel::Debug), dm_(dm) {}

    void debug_mode_changed(bool enabled) override
    {
        if (enabled) {
            dm_.attach_logging_bridge();
        } else {
            dm_.detach_logging_bridge();
        }
    }

    void write_record(const LogRecord& record) override
    {
        // The output stays registered for the collector's whole life; this flag alone decides
        // whether a record is taken or ignored.
        if (!dm_.bridge_attached()) return;
        try {
            std::string level;
            // Maps logger levels to the collector's shorter set: warnings become "WARN", and
            // critical records are filed as "ERROR".
            switch (record.level) {
            case LogLevel::Debug: level = "DEBUG"; break;
            case LogLevel::Info: level = "INFO"; break;
            case LogLevel::Warning: level = "WARN"; break;
            case LogLevel::Error:
            case LogLevel::Critical: level = "ERROR"; break;
            default: level = level_name(record.level); break;
            }
            std::string message = record.message;
            // The exception text goes on a new line inside the message, so one entry may take
            // several lines in the file.
            if (!record.exception.empty()) message += "\n" + record.exception;
            const std::string details =
                record.logger_name + " (" + record.filename + ":" + std::to_string(record.lineno) + ")";
            dm_.log(level, message, details);
        } catch (...) {
            // Runs inside logging: a failure here cannot be logged without
            // coming back here, and must never fail the unit that logged.
        }
    }

private:
    DebugManager& dm_;
};

}  // namespace

namespace detail {

std::string format_ms(double ms)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", ms);
    return buf;
}

std::string trace_args_details(const std::vector<const char*>& kinds)
{
    std::string out = "args: ";
    // Names at most three kinds, then gives the total: five kinds end in ", ... (5 total)". An
    // empty list leaves just "args: ".
    for (size_t i = 0; i < kinds.size() && i < 3; ++i) {
        if (i) out += ", ";
        out += "<";
        out += kinds[i];
        out += ">";
    }
    if (kinds.size() > 3) {
        out += ", ... (" + std::to_string(kinds.size()) + " total)";
    }
    return out;
}

// No exception is passed in: kind and text come from the current error, so the call belongs inside
// a catch block. Both entries have level "ERROR" and are dropped while debug mode is off.
void trace_failure(DebugManager& dm, const std::string& name, double ms)
{
    const std::string kind = current_error_kind();
    const std::string text = current_error_text();
    dm.log("ERROR", "❌ " + name + "()", "FAILED in " + format_ms(ms) + "ms: " + text);
    dm.log("ERROR", "Traceback:", kind + ": " + text);
}

}  // namespace detail

DebugManager::DebugManager() : bridge_(std::make_shared<DebugBridgeOutput>(*this))
{
    // Registered once, dormant until attached.
    try {
        // If registration throws, the bridge is dropped and attaching later does nothing; direct
        // calls to log() still work.
        add_root_output(bridge_);
    } catch (...) {
        bridge_.reset();
    }
}

DebugManager::~DebugManager()
{
    // The bridge refers to this collector: it must not outlive it.
    detach_logging_bridge();
    if (bridge_) {
        try {
            remove_root_output(bridge_);
        } catch (...) {
            // A destructor: the collector goes away whatever the logging
            // state, and logging about it would reach the bridge being removed.
        }
    }
}

void DebugManager::log(std::string_view level, std::string_view message, std::optional<std::string_view> details,
                       std::source_location where)
{
    // While off, "DEBUG" still passes, which is how the notices of disable() and clear_logs() get
    // recorded.
    if (!enabled_.load() && level != "DEBUG") return;

    DebugLogEntry entry;
    entry.timestamp = Clock::now().toString("HH:mm:ss.zzz").toStdString();
    entry.level = std::string(level);
    entry.message = std::string(message);
    if (details) entry.details = std::string(*details);
    entry.caller = base_name(where.file_name()) + ":" + function_name(where.function_name()) + ":" +
                   std::to_string(where.line());

    // Listeners and path are copied under the lock and used after it is released. A listener may
    // thus call back into the collector without blocking on the mutex; one removed in the meantime
    // may still get this entry.
    std::vector<Callback> listeners;
    std::filesystem::path file;
    {
        std::lock_guard lock(mutex_);
        logs_.push_back(entry);
        while (logs_.size() > max_logs_) logs_.pop_front();
        listeners.reserve(callbacks_.size());
        for (const auto& [id, cb] : callbacks_) listeners.push_back(cb);
        file = log_file_;
    }
    for (const auto& cb : listeners) {
        // Each listener has its own try block, so one that throws stops neither the others nor the
        // write to the file.
        try {
            cb(entry);
        } catch (...) {
            report_failure(current_error_text());
        }
    }
    // Gives lines such as "[17:07:35.482] [INFO    ] text | details (file.cpp:run:12)".
    std::string line = "[" + entry.timestamp + "] [" + pad8(entry.level) + "] " + entry.message;
    if (entry.details && !entry.details->empty()) line += " | " + *entry.details;
    line += " (" + entry.caller + ")\n";
    {
        // The lock is taken again so that lines from several threads do not mix. The path is the
        // one copied earlier, so a set_log_file() in between applies from the next entry.
        std::lock_guard lock(mutex_);
        std::FILE* f = open_private_append(file);
        if (!f) {
            // errno is saved at once, before building the text can change it. The entry is already
            // in the list and with the listeners; only its line in the file is missing.
            const int err = errno;
            report_failure("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + file.string() + "'");
            return;
        }
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

void DebugManager::enable()
{
    enabled_.store(true);
    attach_logging_bridge();
    log("DEBUG", "OK Debug mode ENABLED");
}

void DebugManager::disable()
{
    log("DEBUG", "[X] Debug mode DISABLED");
    enabled_.store(false);
    // Clearing the flag is not enough: forwarded records of level "DEBUG" would still pass the
    // test in log().
    detach_logging_bridge();
}

void DebugManager::toggle()
{
    if (enabled_.load()) {
        disable();
    } else {
        enable();
    }
}

void DebugManager::attach_logging_bridge()
{
    // Without a registered output there is no bridge to attach.
    if (bridge_) bridge_attached_.store(true);
}

void DebugManager::detach_logging_bridge()
{
    bridge_attached_.store(false);
}

bool DebugManager::bridge_attached() const
{
    return bridge_attached_.load();
}

int DebugManager::register_callback(Callback callback)
{
    std::lock_guard lock(mutex_);
    // Numbers only count up, so the number of a removed listener does not come to mean a later
    // one.
    const int id = next_callback_id_++;
    callbacks_.emplace_back(id, std::move(callback));
    return id;
}

void DebugManager::remove_callback(int id)
{
    std::lock_guard lock(mutex_);
    // An unknown number removes nothing and is no error.
    std::erase_if(callbacks_, [id](const auto& p) { return p.first == id; });
}

std::vector<DebugLogEntry> DebugManager::get_logs(std::size_t count) const
{
    std::lock_guard lock(mutex_);
    // Returns the newest entries, oldest of them first. A count above the size gives the whole
    // list.
    const std::size_t n = std::min(count, logs_.size());
    return std::vector<DebugLogEntry>(logs_.end() - static_cast<std::ptrdiff_t>(n), logs_.end());
}

std::size_t DebugManager::log_count() const
{
    std::lock_guard lock(mutex_);
    return logs_.size();
}

void DebugManager::clear_logs()
{
    {
        std::lock_guard lock(mutex_);
        logs_.clear();
    }
    // Logged after the lock is released, because log() takes the same mutex. The notice becomes
    // the first entry of the emptied list; the log file keeps its old lines.
    log("DEBUG", "Logs cleared");
}

std::optional<std::filesystem::path> DebugManager::export_logs(std::optional<std::filesystem::path> path)
{
    try {
        const QDateTime now = Clock::now();
        // Without a path the name is relative, so the export lands in the current working
        // directory.
        const std::filesystem::path target =
            path ? *path : std::filesystem::path("debug_export_" + now.toString("yyyyMMdd_HHmmss").toStdString() + ".log");
        // Works on a copy, so formatting and writing do not hold up threads that log meanwhile.
        std::deque<DebugLogEntry> copy;
        {
            std::lock_guard lock(mutex_);
            copy = logs_;
        }
        const qint64 micros = Clock::now_micros();
        std::string generated = QDateTime::fromMSecsSinceEpoch(micros / 1000).toString("yyyy-MM-dd HH:mm:ss").toStdString();
        // Keeps the fraction within 0 to 999'999 even for a negative clock value: -1 gives
        // 999'999.
        const int frac = static_cast<int>(((micros % 1000000) + 1000000) % 1000000);
        if (frac != 0) {
            char buf[16];
            std::snprintf(buf, sizeof buf, ".%06d", frac);
            generated += buf;
        }
        std::string out = "Quillforge Debug Log Export\nGenerated: " + generated + "\n" + std::string(80, '=') + "\n\n";
        for (const auto& e : copy) {
            out += "[" + e.timestamp + "] [" + pad8(e.level) + "] " + e.message + "\n";
            if (e.details && !e.details->empty()) out += "  Details: " + *e.details + "\n";
            out += "  Caller: " + e.caller + "\n\n";
        }
        write_file_atomic(target, out, export_write_options());
        // Comes after the copy was taken, so this notice is not part of the export itself.
        log("INFO", "Logs exported to " + target.string());
        return target;
    } catch (...) {
        // This entry is dropped while debug mode is off, so the empty result is the caller's
        // dependable sign of failure.
        log("ERROR", "Failed to export logs: " + current_error_text());
        return std::nullopt;
    }
}

std::filesystem::path DebugManager::log_file() const
{
    std::lock_guard lock(mutex_);
    return log_file_;
}

void DebugManager::set_log_file(std::filesystem::path path)
{
    std::lock_guard lock(mutex_);
    log_file_ = std::move(path);
}

DebugManager& get_debug_manager()
{
    // Created on first use, once even with several threads, and never deleted: its destructor does
    // not run at exit, and code running late in shutdown can still log.
    static DebugManager* dm = new DebugManager();
    return *dm;
}

// The location is handed on so that the entry names the place given to the wrapper, not the
// wrapper itself.
void debug_log(std::string_view m, std::optional<std::string_view> d, std::source_location w) { get_debug_manager().log("DEBUG", m, d, w); }
void info_log(std::string_view m, std::optional<std::string_view> d, std::source_location w) { get_debug_manager().log("INFO", m, d, w); }
void warn_log(std::string_view m, std::optional<std::string_view> d, std::source_location w) { get_debug_manager().log("WARN", m, d, w); }
void error_log(std::string_view m, std::optional<std::string_view> d, std::source_location w) { get_debug_manager().log("ERROR", m, d, w); }

}  // namespace qf::core
