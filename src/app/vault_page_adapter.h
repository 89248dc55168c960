// Reaches the vault page's services when the page class does not derive
// from VaultPageServices itself.
#pragma once

#include "app/page_services.h"

#include <memory>

namespace qf::app {

class Page;

// A VaultPageServices view of `page` when it is the program's vault page,
// else nullptr. The view does not own the page.
std::unique_ptr<VaultPageServices> adapt_vault_page(Page* page);

}  // namespace qf::app
