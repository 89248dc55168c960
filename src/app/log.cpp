/*
 * Sends the user interface's log lines to the core logger of the unit that names itself. Each
 * debug, info, warning and error overload turns its text into a string_view and passes through
 * write(), which looks the logger up by name on every call and hands over the caller's place.
 * Exceptions take a path of their own, and the two error queries forward to the common error
 * helpers. No state is kept here.
 */
#include "app/log.h"

#include "common/errors.h"
#include "core/logging.h"

namespace qf::app {
namespace {

// The unit is appended to a fixed lower-case prefix, so "app" asks for the logger
// "quillforge.app".
core::Logger& logger_for(std::string_view unit)
{
    return core::get_logger(std::string("quillforge.") + std::string(unit));
}

// `where` has no default here: one would record the log function in this file instead of its
// caller.
void write(core::LogLevel level, std::string_view unit, std::string_view message, const LogSite& where)
{
    logger_for(unit).log(level, message, where.file_name(), static_cast<int>(where.line()));
}

}  // namespace

void log_debug(std::string_view unit, std::string_view message, LogSite where)
{
    write(core::LogLevel::Debug, unit, message, where);
}

// A string_view must not be built from a null pointer, so a null message is logged as an empty
// one.
void log_debug(std::string_view unit, const char* message, LogSite where)
{
    write(core::LogLevel::Debug, unit, message ? std::string_view(message) : std::string_view(), where);
}

// The temporary UTF-8 string lives until write() returns, which keeps the view into it valid for
// the call.
void log_debug(std::string_view unit, const QString& message, LogSite where)
{
    write(core::LogLevel::Debug, unit, message.toStdString(), where);
}

void log_info(std::string_view unit, std::string_view message, LogSite where)
{
    write(core::LogLevel::Info, unit, message, where);
}

void log_info(std::string_view unit, const char* message, LogSite where)
{
    write(core::LogLevel::Info, unit, message ? std::string_view(message) : std::string_view(), where);
}

void log_info(std::string_view unit, const QString& message, LogSite where)
{
    write(core::LogLevel::Info, unit, message.toStdString(), where);
}

void log_warning(std::string_view unit, std::string_view message, LogSite where)
{
    write(core::LogLevel::Warning, unit, message, where);
}

void log_warning(std::string_view unit, const char* message, LogSite where)
{
    write(core::LogLevel::Warning, unit, message ? std::string_view(message) : std::string_view(), where);
}

void log_warning(std::string_view unit, const QString& message, LogSite where)
{
    write(core::LogLevel::Warning, unit, message.toStdString(), where);
}

void log_error(std::string_view unit, std::string_view message, LogSite where)
{
    write(core::LogLevel::Error, unit, message, where);
}

void log_error(std::string_view unit, const char* message, LogSite where)
{
    write(core::LogLevel::Error, unit, message ? std::string_view(message) : std::string_view(), where);
}

void log_error(std::string_view unit, const QString& message, LogSite where)
{
    write(core::LogLevel::Error, unit, message.toStdString(), where);
}

// Bypasses write(): the logger's exception() takes no level and receives the place as a whole.
void log_exception(std::string_view unit, std::string_view message, LogSite where)
{
    logger_for(unit).exception(message, where);
}

std::string current_error()
{
    return qf::current_error_text();
}

std::string current_error_kind()
{
    return qf::current_error_kind();
}

}  // namespace qf::app
