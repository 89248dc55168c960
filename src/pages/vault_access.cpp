/*
 * Finds the host's "vlt" page and casts it at run time to the interface wanted, so a page without
 * that interface gives null.
 */
#include "pages/vault_access.h"

#include "app/page.h"
#include "app/page_host.h"
#include "app/page_services.h"

namespace qf::pages {
namespace {

app::Page* vault_page(app::PageHost& host, bool build)
{
    return build ? host.ensure_page_loaded("vlt") : host.page("vlt");
}

}  // namespace

vault::VaultSession* session_of(app::Page* page)
{
    // A null page also casts to null, so callers need no check before this.
    auto* holder = dynamic_cast<VaultAccess*>(page);
    return holder ? &holder->session() : nullptr;
}

vault::VaultSession* vault_session(app::PageHost& host, bool build) { return session_of(vault_page(host, build)); }

app::VaultPageServices* vault_actions(app::PageHost& host, bool build)
{
    return dynamic_cast<app::VaultPageServices*>(vault_page(host, build));
}

}  // namespace qf::pages
