// The dashboard's refresh cache: a computed refresh is skipped when the last
// one is at most five seconds old and the vault looks the same.
//
// The key says what "the same vault" means: nothing when there is no
// document map; the entry count alone when the document has no entries;
// otherwise the entry count and the first 50 characters of the first
// entry's one-line JSON text (its fields in stored order); and, beside
// these, whether the vault is unlocked, since a locked vault and an open
// empty one hold the same empty document and a lock or an unlock must never
// be hidden by the cache. That piece of
// text may hold a password: it lives in a wiping buffer, in memory only,
// and is never logged or shown. Equal keys count as the same vault, so an
// edit of another entry shows at the first refresh more than 5 s later.
//
// Times are seconds of the core clock (core::Clock::now_seconds()). A time
// earlier than the stored one (the clock was set back) makes the cache
// invalid.
#pragma once

#include "common/json_text.h"
#include "core/secret.h"

#include <cstddef>
#include <optional>

namespace qf::pages {

struct DashboardCacheKey {
    bool unlocked = false;
    std::size_t entry_count = 0;
    // Empty when the document has no entries.
    core::Secret head;

    bool operator==(const DashboardCacheKey& other) const
    {
        return unlocked == other.unlocked && entry_count == other.entry_count && head == other.head;
    }
};

// The key of a document; nothing without one (nullptr or not a map).
std::optional<DashboardCacheKey> dashboard_cache_key(const Json* document, bool unlocked);

class DashboardRefreshCache {
public:
    static constexpr double MAX_AGE_SECONDS = 5.0;

    // True when a computation time is stored, `key` equals the stored key
    // and at most MAX_AGE_SECONDS have passed since that time.
    bool is_valid(const std::optional<DashboardCacheKey>& key, double now) const;
    // Remembers a computed refresh.
    void store(std::optional<DashboardCacheKey> key, double now);
    // Forgets the time of the last computed refresh (the next refresh
    // computes); the key stays.
    void forget_time() { computed_at_.reset(); }

private:
    std::optional<DashboardCacheKey> key_;
    std::optional<double> computed_at_;
};

}  // namespace qf::pages
