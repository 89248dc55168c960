// The program's logging: one product root logger "Quillforge" with a copy on
// standard error and a rotating log file `quillforge.log` in the per-user
// folder (`~/.quillforge`, or `%APPDATA%\Quillforge` on Windows).
//
// Every unit asks once for its child logger:
//
//     static qf::core::Logger& log = qf::core::get_logger("quillforge.core");
//     log.info("Vault saved");               // records this file and line
//
// Loggers are safe to use from any thread; each output writes whole lines
// under its own lock.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include <QDateTime>

namespace qf::core {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL".
const char* level_name(LogLevel level) noexcept;

// One log record as the outputs see it.
struct LogRecord {
    LogLevel level = LogLevel::Info;
    std::string logger_name;  // full name, e.g. "Quillforge.core"
    std::string message;
    std::string filename;     // base name of the source file that logged
    int lineno = 0;
    QDateTime created;        // local time
    std::string exception;    // trace of an attached error, empty when none
};

// An output attached to the root logger. `write_record` is called for every record
// at or above `level()`; implementations serialise their own writes.
class LogOutput {
public:
    explicit LogOutput(LogLevel level) : level_(static_cast<int>(level)) {}
    virtual ~LogOutput() = default;
    LogLevel level() const noexcept { return static_cast<LogLevel>(level_.load()); }
    void set_level(LogLevel level) noexcept { level_.store(static_cast<int>(level)); }
    virtual void write_record(const LogRecord& record) = 0;
    // Called by set_debug_mode on every output of the root logger, after the
    // file and standard-error levels have changed. An output that follows
    // debug mode (the debug collector's bridge) acts on it here.
    virtual void debug_mode_changed(bool enabled) { (void)enabled; }

private:
    std::atomic<int> level_;
};

class Logger {
public:
    explicit Logger(std::string name) : name_(std::move(name)) {}
    const std::string& name() const noexcept { return name_; }

    void debug(std::string_view message, std::source_location where = std::source_location::current()) const;
    void info(std::string_view message, std::source_location where = std::source_location::current()) const;
    void warning(std::string_view message, std::source_location where = std::source_location::current()) const;
    void error(std::string_view message, std::source_location where = std::source_location::current()) const;
    void critical(std::string_view message, std::source_location where = std::source_location::current()) const;
    // Error-level record carrying the exception in flight (call inside a
    // catch block): its kind and text follow the line.
    void exception(std::string_view message, std::source_location where = std::source_location::current()) const;

    // Low-level entry: `file` may be a full path; its base name is kept.
    void log(LogLevel level, std::string_view message, std::string_view file, int line,
             std::string_view exception_text = {}) const;

private:
    std::string name_;
};

// Child logger for a unit given by its dotted name: "quillforge.core" gives
// "Quillforge.core", "quillforge" alone gives "Quillforge.root", a name
// without the package prefix is used whole ("sealcask" gives
// "Quillforge.sealcask"). The same name always gives the same logger. The
// first call sets logging up.
Logger& get_logger(std::string_view name);

// Sets the root logger up once per process (later calls do nothing): the
// standard-error copy, the rotating log file when its folder can be made,
// and the sealing library's logger hook.
void setup_logging();

// Installs the sealing library's logger hook, so its lines go to
// "Quillforge.sealcask" (done by setup_logging; installing again is harmless).
void install_sealcask_logger_hook();

// Debug mode: the file and standard-error copies go down to DEBUG, then
// every output hears of it (the debug collector's bridge attaches); off puts
// them back to INFO and WARNING (the bridge detaches). A failing output is
// skipped.
void set_debug_mode(bool enabled);
bool is_debug_mode();

// Reads QF_DEBUG as this unit does at load: " 1 " is on, anything else off.
bool debug_flag_from_env(const char* value);

// Outputs on the root logger (used by the debug collector's bridge).
void add_root_output(std::shared_ptr<LogOutput> output);
void remove_root_output(const std::shared_ptr<LogOutput>& output);

// Folder of the log file for the current per-user folder.
std::filesystem::path log_dir();

// Closes the log file and opens it again in the current log folder (used
// when tests point the per-user folder elsewhere). Does nothing before set-up.
void reopen_log_file();

// Test seam: every standard-error line also goes to `sink` while set
// (nullptr removes it). The real standard-error stream is still written
// unless `replace` is true.
void set_console_sink_for_tests(std::function<void(const std::string& line)> sink, bool replace = false);

}  // namespace qf::core
