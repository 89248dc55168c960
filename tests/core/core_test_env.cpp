// Every test of the core runs with the data folder, the per-user folder and
// the debug log in a temporary folder of its own.
#include "support/program_folders.h"

namespace {

const auto* const registered = ::testing::AddGlobalTestEnvironment(new qf::testing::ProgramFolders);

}  // namespace
