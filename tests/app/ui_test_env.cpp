// The widget tests run with the data folder, the per-user folder, the
// resource folder and the debug log in a temporary folder of their own.
#include "support/program_folders.h"

namespace {

const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new qf::testing::ProgramFolders(/*with_resources=*/true));

}  // namespace
