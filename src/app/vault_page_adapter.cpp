/*
 * Forwards each VaultPageServices call unchanged to a concrete vault page, so callers holding only
 * a Page pointer can reach it once the run-time type check succeeds.
 */
#include "app/vault_page_adapter.h"

#include "pages/page_vault.h"

namespace qf::app {

namespace {

class VaultPageAdapter : public VaultPageServices {
public:
    explicit VaultPageAdapter(pages::PageVault* page) : page_(page) {}
    bool is_unlocked() const override { return page_->is_unlocked(); }
    qf::Json* vault_document() override { return page_->vault_document(); }
    void lock_vault(bool silent) override { page_->lock_vault(silent); }
    void refresh_table() override { page_->refresh_table(); }
    void consume_pending_from_generator(bool show_feedback) override
    {
        page_->consume_pending_from_generator(show_feedback);
    }
    void set_auto_lock_delay(const qf::Json& minutes) override { page_->set_auto_lock_delay(minutes); }
    void save_vault(const std::string& reason) override { page_->save_vault(reason); }

private:
    // Must outlive the adapter, since every call dereferences it without a null check.
    pages::PageVault* page_;
};

}  // namespace

std::unique_ptr<VaultPageServices> adapt_vault_page(Page* page)
{
    // The cast also yields null for a null page, so callers must test the result.
    if (auto* vault = dynamic_cast<pages::PageVault*>(page)) return std::make_unique<VaultPageAdapter>(vault);
    return nullptr;
}

}  // namespace qf::app
