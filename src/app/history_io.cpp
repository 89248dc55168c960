#include "app/history_io.h"

#if __has_include("core/history.h")
#include "core/history.h"
#define QF_APP_HAS_CORE_HISTORY 1
#endif

namespace qf::app {

std::vector<qf::Json> load_history_list()
{
#ifdef QF_APP_HAS_CORE_HISTORY
    try {
        std::vector<qf::Json> out;
        for (const auto& record : core::load_history()) out.push_back(record);
        return out;
    } catch (...) {
        return {};
    }
#else
    return {};
#endif
}

void save_history_list(const std::vector<qf::Json>& history)
{
#ifdef QF_APP_HAS_CORE_HISTORY
    try {
        core::save_history(history);
    } catch (...) {
    }
#else
    (void)history;
#endif
}

}  // namespace qf::app
