/*
 * Wraps the core's loading and saving of the history so that a failure in either does not reach
 * the caller.
 */
#include "app/history_io.h"

#include "app/actions.h"
#include "core/history.h"

namespace qf::app {

std::vector<qf::Json> load_history_list()
{
    try {
        return core::load_history();
    } catch (...) {
        return {};
    }
}

void save_history_list(const std::vector<qf::Json>& history)
{
    best_effort("app.save_history", [&] {
        core::save_history(history);
    });
}

}  // namespace qf::app
