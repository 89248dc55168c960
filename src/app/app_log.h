// Logging for the application shell: every unit of the shell logs through
// the program logger "Quillforge.app".
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace qf::app::log {

void debug(std::string_view message, std::source_location where = std::source_location::current());
void info(std::string_view message, std::source_location where = std::source_location::current());
void warning(std::string_view message, std::source_location where = std::source_location::current());
void error(std::string_view message, std::source_location where = std::source_location::current());

// The text of the exception in flight (inside a catch block): its message.
std::string current_error();

}  // namespace qf::app::log
