// Who owns the foreground window: Windows answers through its window
// manager; elsewhere the owner is unknown, so the foreground lock never fires.
#pragma once

#include <cstdint>
#include <optional>

namespace qf::app {

// Process id owning the foreground window, or nothing when unknown.
std::optional<std::int64_t> foreground_process_id();
std::int64_t current_process_id();

}  // namespace qf::app
