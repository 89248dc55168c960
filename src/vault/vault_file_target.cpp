/*
 * Gathers the active profile's vault path, name and backup folder into one value.
 */
#include "vault/vault_file_target.h"

#include "core/paths.h"

namespace qf::vault {

VaultFileTarget active_vault_target()
{
    return VaultFileTarget{core::get_vault_path(), core::get_vault_profile(), core::get_vault_backup_dir()};
}

}  // namespace qf::vault
