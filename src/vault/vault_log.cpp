#include "vault/vault_log.h"

#include <QDebug>

namespace qf::vault {
namespace {

void emit_line(const char* level, std::string_view unit, const QString& message)
{
    qDebug().noquote() << QString("[%1] Quillforge.%2: %3").arg(level, QString::fromUtf8(unit.data(), int(unit.size())), message);
}

}  // namespace

void log_debug(std::string_view unit, const QString& message) { emit_line("DEBUG", unit, message); }
void log_info(std::string_view unit, const QString& message) { emit_line("INFO", unit, message); }
void log_warning(std::string_view unit, const QString& message) { emit_line("WARNING", unit, message); }
void log_error(std::string_view unit, const QString& message) { emit_line("ERROR", unit, message); }

}  // namespace qf::vault
