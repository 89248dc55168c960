// The vault-page operations the dashboard drives that the vault page may
// not offer in every build (restore from a file, export, manual backup,
// master-password change). Each is found at compile time: when the
// vault page has the member it is called, otherwise the call does nothing
// and the HAS_ flag is false, so the dashboard leaves the matching button
// or menu item disabled rather than claim an action it cannot run.
#pragma once

#include "pages/page_vault.h"

namespace qf::pages::dashboard_vault_ops {

template <class V> concept RestoreOp = requires(V& v) { v.restore_vault_backup_gui(); };
template <class V> concept ExportOp = requires(V& v) { v.export_vault_gui(); };
template <class V> concept CreateBackupOp = requires(V& v) { v.create_backup(); };
template <class V> concept ChangeMasterOp = requires(V& v) { v.change_master_password(); };

inline constexpr bool HAS_RESTORE = RestoreOp<PageVault>;
inline constexpr bool HAS_EXPORT = ExportOp<PageVault>;
inline constexpr bool HAS_CREATE_BACKUP = CreateBackupOp<PageVault>;
inline constexpr bool HAS_CHANGE_MASTER = ChangeMasterOp<PageVault>;

template <class V> void restore_vault_backup_gui(V& v)
{
    if constexpr (RestoreOp<V>) v.restore_vault_backup_gui();
}
template <class V> void export_vault_gui(V& v)
{
    if constexpr (ExportOp<V>) v.export_vault_gui();
}
template <class V> void create_backup(V& v)
{
    if constexpr (CreateBackupOp<V>) v.create_backup();
}
template <class V> void change_master_password(V& v)
{
    if constexpr (ChangeMasterOp<V>) v.change_master_password();
}

}  // namespace qf::pages::dashboard_vault_ops
