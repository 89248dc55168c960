// Test seams of the program's folders: point the data, per-user and resource
// folders at temporary ones. They sit above the units that keep something of
// the folders (translations, the current language, the log file), which they
// tell of the change; the folders themselves (core/paths.h) know none of
// those units.
#pragma once

#include <filesystem>

namespace qf::core {

// Point the data folder (and with it the resource folder, unless that one is
// set apart) at `dir`; an empty path restores the executable's folder.
void set_data_dir_for_tests(const std::filesystem::path& dir);
// Point the per-user folder at `dir` (empty restores $HOME). The log file is
// reopened under the new folder when logging is already set up.
void set_user_home_for_tests(const std::filesystem::path& dir);
// Point the resource folder at `dir` (empty: follow the data folder).
void set_resource_dir_for_tests(const std::filesystem::path& dir);

}  // namespace qf::core
