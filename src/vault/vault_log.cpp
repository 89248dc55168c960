/*
 * Passes each message, as UTF-8, to the core logger of its unit at the matching level.
 */
#include "vault/vault_log.h"

#include "core/logging.h"

#include <string>

namespace qf::vault {
namespace {

// The unit "vault.files" selects the logger "quillforge.vault.files". The lookup is made on each
// call, and no logger is kept here.
core::Logger& logger_for(std::string_view unit)
{
    return core::get_logger(std::string("quillforge.") + std::string(unit));
}

}  // namespace

void log_debug(std::string_view unit, const QString& message) { logger_for(unit).debug(message.toStdString()); }
void log_info(std::string_view unit, const QString& message) { logger_for(unit).info(message.toStdString()); }
void log_warning(std::string_view unit, const QString& message) { logger_for(unit).warning(message.toStdString()); }
void log_error(std::string_view unit, const QString& message) { logger_for(unit).error(message.toStdString()); }

}  // namespace qf::vault
