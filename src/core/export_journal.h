// The list of unfinished exports: files the program is writing, right now,
// outside its own folders (a CSV, a sealed copy, a report the user placed).
//
// The crash-safe writer puts an export's content in a temporary file beside
// the chosen file (".<name>.tmpXXXXXX") and removes it when the write fails
// or is given up; but a program killed mid-write leaves it there, with every
// password of a clear CSV in it, in a folder the program does not otherwise
// look into. So, before such a temporary file is created, the export's folder
// and file name are added to `.unfinished_exports.json` in the data folder
// (mode 0600, written crash-safely), and taken off once the file is renamed
// into place or removed. The next start (which holds the data folder's lock,
// so no write of this folder's program is under way) removes, in each listed
// folder, the writer's temporary files of the listed name, whatever their
// age, and takes the entry off the list. Nothing else in those folders is touched.
#pragma once

#include <filesystem>

namespace qf::core {

inline constexpr const char* UNFINISHED_EXPORTS_FILE = ".unfinished_exports.json";

// Adds / takes off one export to `target` (a target written twice at once
// is listed twice). Never throws: a list that cannot be written is logged
// as a warning and the export goes on.
void record_unfinished_export(const std::filesystem::path& target) noexcept;
void forget_unfinished_export(const std::filesystem::path& target) noexcept;

// At start: removes the temporary files the listed exports left (regular
// files of this user named as the writer names the listed target's
// temporary files; never a link, a folder or any other name) and takes
// their entries off the list; a folder that cannot be read now (a removable
// drive not plugged in) stays listed for the next start. Returns how many
// files were removed.
int remove_unfinished_exports();

}  // namespace qf::core
