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

// Removes the temporary files that interrupted writes left, run at start
// once the data folder's lock is held: the crash-safe writer's
// ".<name>.tmpXXXXXX" files in the data folder, its `backups` folder, the
// profiles' backup folders and the per-user folder `~/.quillforge`; the
// master-password change's re-sealed backups ("<backup>.ksb.tmp",
// "<backup>.ksb.gz.tmp") in the profiles' backup folders; all of them once
// older than ten minutes (a copy of the program from another folder may be
// writing in the per-user folder right now). Then the temporary files of
// unfinished exports, whatever their age (export_journal.h). Returns how
// many were removed.
int remove_interrupted_writes();

// Replaces the step that reads the optional passphrase word list, run last by
// load_core (by default the password tools' `load_default_passphrase_words`;
// an empty function puts the default back).
void set_word_list_loader(std::function<void()> loader);

}  // namespace qf::core
