// Gives the sealing library its logger ("Quillforge.sealcask") once logging
// is set up.
#include "core/logging.h"

#include "sealcask/sealcask.h"

namespace qf::core {

void install_sealcask_logger_hook()
{
    sealcask::set_logger_provider([](const std::string& unit) -> sealcask::LogSink {
        Logger* logger = &get_logger(unit);
        return [logger](sealcask::LogLevel level, const std::string& message, const char* file, int line) {
            logger->log(static_cast<LogLevel>(static_cast<int>(level)), message, file ? file : "", line);
        };
    });
}

}  // namespace qf::core
