// Dark, light or system appearance for the whole program (Fusion style with
// the style table's colours for dark and light; "system" keeps the platform
// style and palette).
#pragma once

#include <string>

namespace qf::app {

// "dark", "light" or "system"; anything else is taken as "dark". Returns
// the mode applied.
std::string apply_appearance(const std::string& mode);
std::string current_appearance();

}  // namespace qf::app
