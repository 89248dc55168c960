/*
 * Registers two named handlers on the vault page, one opening the check for its selected entry and
 * the other handing its whole document to the scan.
 */
#include "analysis/hibp_vault_hooks.h"

#include "analysis/hibp_dialogs.h"
#include "pages/page_vault.h"

namespace qf::analysis {

void install_breach_check_hooks()
{
    pages::PageVault::set_hook("show_hibp_check_dialog", [](pages::PageVault& page) {
        if (!page.selected_entry) return;
        const auto it = page.vault_data.find("entries");
        if (it == page.vault_data.end() || !it->is_array()) return;
        const int index = *page.selected_entry;
        // With three entries only 0 to 2 pass; any other index opens no dialog.
        if (index < 0 || index >= static_cast<int>(it->size())) return;
        show_hibp_check_dialog(&page, (*it)[static_cast<std::size_t>(index)], page.host());
    });
    pages::PageVault::set_hook("show_vault_breach_scan", [](pages::PageVault& page) {
        show_vault_breach_scan(&page, page.vault_data, page.host());
    });
}

}  // namespace qf::analysis
