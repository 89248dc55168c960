// Hands the vault page's breach-check buttons to the breach dialogs.
#pragma once

namespace qf::analysis {

// Installs the vault page's "show_hibp_check_dialog" (selected entry) and
// "show_vault_breach_scan" (whole vault) handlers. Call before the vault
// page is built; calling again changes nothing.
void install_breach_check_hooks();

}  // namespace qf::analysis
