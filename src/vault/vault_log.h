// Log lines of the vault workspace ("Quillforge.vault...").
#pragma once

#include <QString>

#include <string_view>

namespace qf::vault {

void log_debug(std::string_view unit, const QString& message);
void log_info(std::string_view unit, const QString& message);
void log_warning(std::string_view unit, const QString& message);
void log_error(std::string_view unit, const QString& message);

}  // namespace qf::vault
