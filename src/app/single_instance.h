// The start's side of the data folder's lock (core/instance_lock.h): takes
// it, and tells the user through the prompts why the start stops when it
// cannot.
//
// - A running copy on this machine holds it: the warning that the program is
//   already open from this folder.
// - A copy on another machine touched it lately: the warning that the
//   program is open from this folder on that machine (and, should it no
//   longer be, that a start a few minutes later offers the folder).
// - Another machine's lock not touched for a while (its copy most likely
//   ended without releasing it, the folder carried elsewhere since): a Yes/No
//   question naming that machine and the last time; Yes takes the lock over,
//   No (or Escape) ends the start.
#pragma once

#include <string>

namespace qf::app {

// True when the program holds the data folder's lock afterwards and may go
// on. `language` is the start's language ("en", else French).
bool take_data_folder_lock(const std::string& language);

}  // namespace qf::app
