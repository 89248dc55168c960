// Per-test folders and file helpers of the core tests, from the shared test
// support: the data folder and the per-user folder at fresh temporary folders
// (the previous ones come back afterwards), whole-file reads and writes, and
// folders of a chosen path length.
#pragma once

#include "support/files.h"
#include "support/temp_folders.h"

namespace qf::test {

using qf::testing::folder_of_length;
using qf::testing::read_text;
using qf::testing::ScopedCoreDirs;
using qf::testing::write_text;

}  // namespace qf::test
