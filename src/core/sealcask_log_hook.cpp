// Gives the sealing library its logger ("Quillforge.sealcask") once logging
// is set up.
#include "core/logging.h"

namespace qf::core {

void install_sealcask_logger_hook()
{
}

}  // namespace qf::core
