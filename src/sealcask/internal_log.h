// The library's own logger: the program's "Quillforge.sealcask" logger when
// the program installed its provider, else the plain "sealcask" logger.
#pragma once

#include "sealcask/sealcask.h"

#include <string>

namespace sealcask::detail {

void log(LogLevel level, const std::string& message, const char* file, int line);

// Holds the one load-time warning back until it can reach the right log.
void set_pending_load_warning(std::string message);
void clear_pending_load_warning();
// Writes the held-back load warning, if any (once).
void flush_pending_load_warning();

}  // namespace sealcask::detail

#define SEALCASK_LOG(level, message) ::sealcask::detail::log((level), (message), __FILE__, __LINE__)
