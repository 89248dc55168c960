// Where one profile's vault lives: its file, its profile name and its backup
// folder, fixed by the caller when an operation starts so that a later
// switch of the active profile cannot redirect it.
#pragma once

#include <filesystem>
#include <string>

namespace qf::vault {

struct VaultFileTarget {
    std::filesystem::path vault_path;
    std::string profile;
    // Empty: the core's backup folder of the active profile, chosen at save.
    std::filesystem::path backup_dir;
};

// The active profile's vault file, profile and backup folder (created).
VaultFileTarget active_vault_target();

}  // namespace qf::vault
