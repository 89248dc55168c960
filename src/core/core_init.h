// Loading the core, once per process, before any window exists: logging set
// up, the data folder fixed (created when missing), the core's settings map
// read from settings.json with its defaults (nothing written), the active
// profile set to "PRO", the settings mirrors derived and the optional
// passphrase word list read.
#pragma once

#include <functional>

namespace qf::core {

// Throws when the data folder cannot be created.
void load_core();

// Removes the temporary files that interrupted saves left (the atomic
// writer's ".<name>.tmpXXXXXX" files older than ten minutes) from the data
// folder, its `backups` folder and the profiles' backup folders. Run at start
// once the data folder's lock is held. Returns how many were removed.
int remove_interrupted_writes();

// Replaces the step that reads the optional passphrase word list, run last by
// load_core (by default the password tools' `load_default_passphrase_words`;
// an empty function puts the default back).
void set_word_list_loader(std::function<void()> loader);

}  // namespace qf::core
