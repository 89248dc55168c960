/*
 * Sends each message to the core logger, or to Qt's message functions when core/logging.h cannot
 * be found at compile time. The level functions keep the same signatures on both sides, so callers
 * do not depend on the choice.
 */
#include "app/app_log.h"

#include "common/errors.h"

#if __has_include("core/logging.h")
#include "core/logging.h"
#define QF_APP_HAS_CORE_LOGGING 1
#else
#include <QDebug>
#endif

namespace qf::app::log {

#ifdef QF_APP_HAS_CORE_LOGGING
namespace {
core::Logger& logger()
{
    // Looked up once, at the first message, and kept by reference for later ones.
    static core::Logger& l = core::get_logger("quillforge.app");
    return l;
}
}  // namespace

void debug(std::string_view m, std::source_location w) { logger().log(core::LogLevel::Debug, m, w.file_name(), static_cast<int>(w.line())); }
void info(std::string_view m, std::source_location w) { logger().log(core::LogLevel::Info, m, w.file_name(), static_cast<int>(w.line())); }
void warning(std::string_view m, std::source_location w) { logger().log(core::LogLevel::Warning, m, w.file_name(), static_cast<int>(w.line())); }
void error(std::string_view m, std::source_location w) { logger().log(core::LogLevel::Error, m, w.file_name(), static_cast<int>(w.line())); }
#else
// A view need not end in a null, so its length is passed along; noquote prints the text without
// quotes. The source location is not printed on this side.
void debug(std::string_view m, std::source_location) { qDebug().noquote() << QString::fromUtf8(m.data(), static_cast<qsizetype>(m.size())); }
void info(std::string_view m, std::source_location) { qInfo().noquote() << QString::fromUtf8(m.data(), static_cast<qsizetype>(m.size())); }
void warning(std::string_view m, std::source_location) { qWarning().noquote() << QString::fromUtf8(m.data(), static_cast<qsizetype>(m.size())); }
void error(std::string_view m, std::source_location) { qCritical().noquote() << QString::fromUtf8(m.data(), static_cast<qsizetype>(m.size())); }
#endif

std::string current_error()
{
    return qf::current_error_text();
}

}  // namespace qf::app::log
