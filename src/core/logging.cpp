/*
 * Turns each log call into a record and hands it to the outputs of one process-wide root: standard
 * error, a size-limited file and those added by other units. A Logger holds just a name; its
 * methods fill a LogRecord, and emit_to_root copies the output list under the state mutex, then
 * writes with that mutex released. Set-up runs on demand from get_logger, emit_to_root,
 * set_debug_mode and add_root_output. The state mutex is not recursive, so these call
 * setup_logging before locking it. Locks nest in one order: state mutex first, then an output's
 * own.
 */
#include "core/logging.h"

#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/paths.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace qf::core {
namespace {

constexpr const char* APP_LOGGER_NAME = "Quillforge";
constexpr const char* LOG_FILE_NAME = "quillforge.log";
constexpr std::uintmax_t MAX_BYTES = 2097152;
constexpr int BACKUP_COUNT = 2;

// Accepts both separators whatever the platform: "src/core/logging.cpp" and "src\core\logging.cpp"
// both give "logging.cpp". A path without a separator comes back unchanged.
std::string base_name(std::string_view file)
{
    const auto slash = file.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

// Standard-error copy: "[LEVEL] name: message".
class ConsoleOutput : public LogOutput {
public:
    using LogOutput::LogOutput;

    void write_record(const LogRecord& record) override
    {
        std::string line = "[" + std::string(level_name(record.level)) + "] " + record.logger_name + ": " + record.message;
        if (!record.exception.empty()) {
            line += "\n" + record.exception;
        }
        line += "\n";
        // The line is built before locking, so the mutex covers only the sink call and the write.
        // It is not recursive: a sink that logs at a level this output accepts would block on it.
        std::lock_guard lock(mutex_);
        if (sink_) {
            try {
                sink_(line);
            } catch (...) {
                // Inside an output, under its lock: logging the failure would
                // come back here. The line still reaches the other outputs.
            }
        }
        if (!replace_) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        }
    }

    void set_sink(std::function<void(const std::string&)> sink, bool replace)
    {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
        // Replacing needs a sink to replace with: a null sink with replace set to true still
        // leaves standard error written.
        replace_ = sink_ && replace;
    }

private:
    std::mutex mutex_;
    std::function<void(const std::string&)> sink_;
    bool replace_ = false;
};

// Rotating log file: rolls over before a line would bring the file to
// MAX_BYTES or more, keeping BACKUP_COUNT older files (.1 newest).
class RotatingFileOutput : public LogOutput {
public:
    RotatingFileOutput(LogLevel level, std::filesystem::path path) : LogOutput(level), path_(std::move(path))
    {
        open();
    }
    ~RotatingFileOutput() override
    {
        if (file_) std::fclose(file_);
    }
    // A failed open shows as a null file_; open_log_file checks this and discards such an object.
    bool is_open() const { return file_ != nullptr; }

    void write_record(const LogRecord& record) override
    {
        std::string line = record.created.toString("yyyy-MM-dd HH:mm:ss").toStdString() + " [" +
                           level_name(record.level) + "] " + record.logger_name + " (" + record.filename + ":" +
                           std::to_string(record.lineno) + "): " + record.message;
        if (!record.exception.empty()) {
            line += "\n" + record.exception;
        }
        line += "\n";
        std::lock_guard lock(mutex_);
        if (!file_) return;
        // An empty file takes a line of any length, so an oversized line cannot cause endless
        // rolling. Otherwise the limit itself is already too much: at 2097100 bytes a 52-byte line
        // reaches 2097152 and rolls over first, while a 51-byte line is still appended.
        if (size_ > 0 && size_ + line.size() >= MAX_BYTES) {
            roll_over();
            // When reopening fails, file_ stays null and this output drops this record and later
            // ones until reopen_log_file puts a new object in its place.
            if (!file_) return;
        }
        if (std::fwrite(line.data(), 1, line.size(), file_) == line.size()) {
            size_ += line.size();
        }
        // Flushing each line hands it to the system at once, so a crash of the process does not
        // lose lines held in the stdio buffer.
        std::fflush(file_);
    }

private:
    void open()
    {
        file_ = open_private_append(path_);
        size_ = 0;
        if (file_) {
            std::error_code ec;
            // The file is opened for appending and may hold lines from an earlier run, so the
            // count starts from its real length. If that cannot be read, counting starts at zero.
            const auto size = std::filesystem::file_size(path_, ec);
            size_ = ec ? 0 : size;
        }
    }

    void roll_over()
    {
        // The stream is closed before the renames because Windows can refuse to rename an open
        // file.
        std::fclose(file_);
        file_ = nullptr;
        std::error_code ec;
        // Runs from the oldest number down so that no backup is overwritten before it has moved.
        // With BACKUP_COUNT at 2 there is one pass: .1 becomes .2, replacing the old .2, and the
        // code after the loop turns the live file into .1.
        for (int i = BACKUP_COUNT - 1; i >= 1; --i) {
            const auto src = numbered(i);
            const auto dst = numbered(i + 1);
            if (std::filesystem::exists(src, ec)) {
                std::filesystem::remove(dst, ec);
                std::filesystem::rename(src, dst, ec);
            }
        }
        const auto first = numbered(1);
        std::filesystem::remove(first, ec);
        std::filesystem::rename(path_, first, ec);
        open();
    }

    std::filesystem::path numbered(int i) const
    {
        auto p = path_;
        // Appends to the file name itself rather than adding a path component: quillforge.log
        // becomes quillforge.log.1.
        p += "." + std::to_string(i);
        return p;
    }

    std::filesystem::path path_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::uintmax_t size_ = 0;
};

// Shared by all loggers. The console and file pointers are typed handles to objects that also sit
// in outputs, so replacing the file means updating both places. The pending fields hold a sink
// that was given before set-up.
struct LoggingState {
    std::mutex mutex;  // guards everything below except debug_mode
    bool set_up = false;
    std::vector<std::shared_ptr<LogOutput>> outputs;
    std::shared_ptr<ConsoleOutput> console;
    std::shared_ptr<RotatingFileOutput> file;
    std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers;
    std::function<void(const std::string&)> pending_sink;
    bool pending_replace = false;
};

// Created on first use, so loggers fetched during static initialisation work in any order of
// units. It is not destroyed, so static destructors can still log and Logger references stay
// valid.
LoggingState& state()
{
    static LoggingState* s = new LoggingState();  // lives until the process ends
    return *s;
}

// The environment is read once, at the first call; later changes to QF_DEBUG have no effect, and
// set_debug_mode is what changes the flag.
std::atomic<bool>& debug_flag()
{
    static std::atomic<bool> flag{debug_flag_from_env(std::getenv("QF_DEBUG"))};
    return flag;
}

// Callers hold the state mutex, so nothing run from here may log through a Logger: that would lock
// the same mutex again. Null means no file could be opened.
std::shared_ptr<RotatingFileOutput> open_log_file(LogLevel level)
{
    try {
        const auto dir = log_dir();
        create_private_dirs(dir);
        auto out = std::make_shared<RotatingFileOutput>(level, dir / LOG_FILE_NAME);
        if (out->is_open()) return out;
    } catch (...) {
        // No log file yet to report it to: the caller logs to the console only.
    }
    return nullptr;
}

// Writing from a copy lets an output add or remove outputs without a deadlock. The copied pointers
// keep an output alive during the loop, so one removed meanwhile may still get this record.
void emit_to_root(const LogRecord& record)
{
    setup_logging();
    std::vector<std::shared_ptr<LogOutput>> outputs;
    {
        std::lock_guard lock(state().mutex);
        outputs = state().outputs;
    }
    for (const auto& out : outputs) {
        if (static_cast<int>(record.level) < static_cast<int>(out->level())) continue;
        try {
            out->write_record(record);
        } catch (...) {
            // A failed write never interrupts the unit that logged.
        }
    }
}

}  // namespace

const char* level_name(LogLevel level) noexcept
{
    switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Critical: return "CRITICAL";
    }
    return "NOTSET";
}

bool debug_flag_from_env(const char* value)
{
    if (!value) return false;
    std::string_view v(value);
    const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!v.empty() && is_blank(v.front())) v.remove_prefix(1);
    while (!v.empty() && is_blank(v.back())) v.remove_suffix(1);
    // Only the exact text counts after trimming: "\t1\n" is on, while "01", "1 1" and "true" are
    // off.
    return v == "1";
}

void Logger::log(LogLevel level, std::string_view message, std::string_view file, int line,
                 std::string_view exception_text) const
{
    try {
        LogRecord record;
        record.level = level;
        record.logger_name = name_;
        record.message = std::string(message);
        record.filename = base_name(file);
        record.lineno = line;
        record.created = QDateTime::currentDateTime();
        record.exception = std::string(exception_text);
        emit_to_root(record);
    } catch (...) {
        // Logging never fails the unit that logged, and has nowhere else to
        // report its own failure.
    }
}

// The default location argument is evaluated where the method is called, so w names the caller's
// line. A helper wrapping these methods must pass its own caller's location on, or its own line is
// recorded.
void Logger::debug(std::string_view m, std::source_location w) const { log(LogLevel::Debug, m, w.file_name(), static_cast<int>(w.line())); }
void Logger::info(std::string_view m, std::source_location w) const { log(LogLevel::Info, m, w.file_name(), static_cast<int>(w.line())); }
void Logger::warning(std::string_view m, std::source_location w) const { log(LogLevel::Warning, m, w.file_name(), static_cast<int>(w.line())); }
void Logger::error(std::string_view m, std::source_location w) const { log(LogLevel::Error, m, w.file_name(), static_cast<int>(w.line())); }
void Logger::critical(std::string_view m, std::source_location w) const { log(LogLevel::Critical, m, w.file_name(), static_cast<int>(w.line())); }

void Logger::exception(std::string_view m, std::source_location w) const
{
    std::string trace;
    // Outside a catch block there is no current exception; the trace stays empty and the record is
    // a plain error.
    if (std::current_exception()) {
        trace = current_error_kind() + ": " + current_error_text();
    }
    log(LogLevel::Error, m, w.file_name(), static_cast<int>(w.line()), trace);
}

Logger& get_logger(std::string_view name)
{
    setup_logging();
    std::string full;
    if (name == "quillforge") {
        full = std::string(APP_LOGGER_NAME) + ".root";
    } else if (name.starts_with("quillforge.")) {
        // 11 is the length of "quillforge." with its dot, so the two must change together.
        full = std::string(APP_LOGGER_NAME) + "." + std::string(name.substr(11));
    } else {
        full = std::string(APP_LOGGER_NAME) + "." + std::string(name);
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.loggers.find(full);
    if (it == s.loggers.end()) {
        it = s.loggers.emplace(full, std::make_unique<Logger>(full)).first;
    }
    // The reference outlives the lock because entries are not erased and each Logger has its own
    // heap object, which later insertions do not move.
    return *it->second;
}


void setup_logging()
{
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.set_up) return;
        // Set before the work and under the lock: other threads wait here until the outputs exist,
        // and a log file that failed to open is not retried by later calls.
        s.set_up = true;
        const bool dbg = debug_flag().load();
        s.console = std::make_shared<ConsoleOutput>(dbg ? LogLevel::Debug : LogLevel::Warning);
        if (s.pending_sink) s.console->set_sink(s.pending_sink, s.pending_replace);
        s.outputs.push_back(s.console);
        s.file = open_log_file(dbg ? LogLevel::Debug : LogLevel::Info);
        if (s.file) s.outputs.push_back(s.file);
    }
    // Runs after the lock is released, so a hook that asks for a logger does not block on the
    // state mutex.
    install_sealcask_logger_hook();
}

void set_debug_mode(bool enabled)
{
    setup_logging();
    // Stored before the outputs are told, so is_debug_mode already gives the new value inside
    // debug_mode_changed.
    debug_flag().store(enabled);
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (s.file) s.file->set_level(enabled ? LogLevel::Debug : LogLevel::Info);
        if (s.console) s.console->set_level(enabled ? LogLevel::Debug : LogLevel::Warning);
    }
    std::vector<std::shared_ptr<LogOutput>> outputs;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        // Notifying from a copy, with the mutex free, lets debug_mode_changed call add_root_output
        // or remove_root_output.
        outputs = s.outputs;
    }
    for (const auto& output : outputs) {
        try {
            output->debug_mode_changed(enabled);
        } catch (...) {
            // One output's failure leaves the others switched; it cannot be
            // logged from inside the switch of the outputs themselves.
        }
    }
}

bool is_debug_mode()
{
    return debug_flag().load();
}

void add_root_output(std::shared_ptr<LogOutput> output)
{
    if (!output) return;
    setup_logging();
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (const auto& o : s.outputs) {
        // Adding the same object twice is ignored, as each record would otherwise be written
        // twice.
        if (o == output) return;
    }
    s.outputs.push_back(std::move(output));
}

void remove_root_output(const std::shared_ptr<LogOutput>& output)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::erase(s.outputs, output);
}

std::filesystem::path log_dir()
{
#ifdef _WIN32
    if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata) {
        return std::filesystem::path(appdata) / APP_LOGGER_NAME;
    }
#endif
    return user_home_dir() / ".quillforge";
}

void reopen_log_file()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.set_up) return;
    if (s.file) {
        std::erase(s.outputs, std::static_pointer_cast<LogOutput>(s.file));
    }
    // The new file is opened before the assignment releases the old one, which closes once no
    // emit_to_root copy holds it. A null result leaves logging to the other outputs.
    s.file = open_log_file(debug_flag().load() ? LogLevel::Debug : LogLevel::Info);
    if (s.file) {
        // Keep the file right after the console copy, as at set-up.
        auto pos = s.outputs.begin();
        if (pos != s.outputs.end()) ++pos;
        s.outputs.insert(pos, s.file);
    }
}

void set_console_sink_for_tests(std::function<void(const std::string& line)> sink, bool replace)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Copied here before being moved below. Keeping it as pending lets a sink set before set-up
    // take effect when the console output is created.
    s.pending_sink = sink;
    s.pending_replace = replace;
    if (s.console) s.console->set_sink(std::move(sink), replace);
}

}  // namespace qf::core
