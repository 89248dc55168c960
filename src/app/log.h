// The log facade of the user-interface units: one call per line, naming the
// unit that logs ("pages.page_vault" logs to "Quillforge.pages.page_vault";
// "app" to "Quillforge.app"). The caller's file and line are recorded.
// Never log a password, a key or a one-time-code secret.
#pragma once

#include <QString>

#include <source_location>
#include <string>
#include <string_view>

namespace qf::app {

// Where a line was logged from (the caller, by default).
using LogSite = std::source_location;

void log_debug(std::string_view unit, std::string_view message, LogSite where = LogSite::current());
void log_debug(std::string_view unit, const char* message, LogSite where = LogSite::current());
void log_debug(std::string_view unit, const QString& message, LogSite where = LogSite::current());
void log_info(std::string_view unit, std::string_view message, LogSite where = LogSite::current());
void log_info(std::string_view unit, const char* message, LogSite where = LogSite::current());
void log_info(std::string_view unit, const QString& message, LogSite where = LogSite::current());
void log_warning(std::string_view unit, std::string_view message, LogSite where = LogSite::current());
void log_warning(std::string_view unit, const char* message, LogSite where = LogSite::current());
void log_warning(std::string_view unit, const QString& message, LogSite where = LogSite::current());
void log_error(std::string_view unit, std::string_view message, LogSite where = LogSite::current());
void log_error(std::string_view unit, const char* message, LogSite where = LogSite::current());
void log_error(std::string_view unit, const QString& message, LogSite where = LogSite::current());
// An error line followed by the kind and text of the exception in flight
// (inside a catch block).
void log_exception(std::string_view unit, std::string_view message, LogSite where = LogSite::current());

// The text of the exception in flight (inside a catch block).
std::string current_error();
// Its kind name ("ValueError", "FileNotFoundError", ...).
std::string current_error_kind();

}  // namespace qf::app
