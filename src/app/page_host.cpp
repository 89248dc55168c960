#include "app/page_host.h"

namespace qf::app {

PageHost::~PageHost() = default;

}  // namespace qf::app
