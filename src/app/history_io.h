// The activity history as the main window keeps it: HistoryEntry maps,
// oldest first, read from and written to history.json by the core.
#pragma once

#include "common/json_text.h"

#include <vector>

namespace qf::app {

// Never throws; an empty list when the file cannot be read.
std::vector<qf::Json> load_history_list();
// Best effort: failures are ignored.
void save_history_list(const std::vector<qf::Json>& history);

}  // namespace qf::app
