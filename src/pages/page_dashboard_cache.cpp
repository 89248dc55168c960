/*
 * Reduces the vault document to a small comparable key and decides from that key and the stored
 * time whether the dashboard's last computation still stands.
 */
#include "pages/page_dashboard_cache.h"

#include "core/pytext.h"

#include <openssl/crypto.h>

#include <string>

namespace qf::pages {

std::optional<DashboardCacheKey> dashboard_cache_key(const Json* document, bool unlocked)
{
    if (document == nullptr || !document->is_object()) return std::nullopt;
    DashboardCacheKey key;
    key.unlocked = unlocked;
    const auto it = document->find("entries");
    // Missing, non-array and empty entries share one key: count 0 and no head.
    if (it == document->end() || !it->is_array() || it->empty()) return key;
    key.entry_count = it->size();
    // Both texts may hold the entry's password: wiped before they go.
    std::string text = json_dumps(it->front());
    std::string head = core::py_prefix(text, 50);
    key.head = core::Secret(head);
    OPENSSL_cleanse(text.data(), text.size());
    OPENSSL_cleanse(head.data(), head.size());
    return key;
}

bool DashboardRefreshCache::is_valid(const std::optional<DashboardCacheKey>& key, double now) const
{
    if (!computed_at_) return false;
    const double age = now - *computed_at_;
    // Stored at 100.0, a result holds at 105.0 but not at 105.1 or 99.9. Two absent keys compare
    // equal.
    return age >= 0.0 && age <= MAX_AGE_SECONDS && key == key_;
}

void DashboardRefreshCache::store(std::optional<DashboardCacheKey> key, double now)
{
    key_ = std::move(key);
    computed_at_ = now;
}

}  // namespace qf::pages
