// In-memory caches of recently computed results, each entry with its own
// time-out, least recently used entries evicted first. Nothing of it is
// ever written to disk.
//
// Values are held as std::any (an empty std::any is "none"); a hit returns
// the stored value itself, so callers store shared pointers to what they do
// not want copied (the search cache holds std::shared_ptr<const SearchResults>).
#pragma once

#include "common/json_text.h"
#include "core/search_index.h"

#include <any>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qf::core {

struct CacheEntry {
    std::any value;
    std::int64_t timestamp_us = 0;   // wall clock when stored (Clock), microseconds
    std::int64_t ttl = 0;            // lifetime in whole seconds
    std::int64_t hits = 0;

    double timestamp() const { return static_cast<double>(timestamp_us) / 1e6; }
    // Expired when strictly more than `ttl` seconds have passed since storing.
    bool is_expired(std::int64_t now_us) const { return now_us - timestamp_us > ttl * 1000000; }
};

struct CacheStats {
    std::int64_t hits = 0;
    std::int64_t misses = 0;
    std::int64_t evictions = 0;
    std::int64_t expirations = 0;
};

class LRUCache {
public:
    explicit LRUCache(std::size_t max_size = 1000, std::int64_t default_ttl = 300)
        : max_size(max_size), default_ttl(default_ttl) {}

    // The stored value, or an empty std::any when absent or expired (an
    // expired entry is removed then).
    std::any get(const std::string& key);
    // Stores `value` (replacing the key's entry) for `ttl` seconds
    // (default_ttl when none); evicts the least recently used entry when full.
    void set(const std::string& key, std::any value, std::optional<std::int64_t> ttl = std::nullopt);
    void invalidate(const std::string& key);
    // Removes every key containing `text`.
    void invalidate_pattern(std::string_view text);
    void clear();
    // hits, misses, evictions, expirations, size, max_size, hit_rate ("33.33%").
    qf::Json get_stats() const;

    std::size_t size() const { return order_.size(); }
    // Keys from least to most recently used.
    std::vector<std::string> keys() const;

    const std::size_t max_size;
    const std::int64_t default_ttl;
    CacheStats stats;

private:
    using Order = std::list<std::pair<std::string, CacheEntry>>;
    Order order_;
    std::unordered_map<std::string, Order::iterator> map_;
};

using SearchResultsPtr = std::shared_ptr<const SearchResults>;

class PerformanceCache {
public:
    LRUCache search_cache{500, 60};
    LRUCache entry_cache{1000, 300};
    LRUCache stats_cache{100, 60};
    LRUCache ui_cache{200, 600};

    // "search:" and the MD5 of the text's UTF-8 bytes (32 lower-case hex digits).
    static std::string search_key(std::string_view text);

    void cache_search_results(std::string_view text, SearchResultsPtr results);
    // The same from a JSON list of handles (see to_json(EntryRef)).
    void cache_search_results(std::string_view text, const qf::Json& results);
    // The stored list, or nullptr.
    SearchResultsPtr get_search_results(std::string_view text);
    void cache_entry(std::string_view entry_id, std::any entry);
    std::any get_entry(std::string_view entry_id);
    void cache_statistics(std::string_view name, std::any value);
    std::any get_statistics(std::string_view name);

    void invalidate_all_searches();
    void invalidate_entry(std::string_view entry_id);
    void invalidate_all_stats();
    // Empties the search and statistics caches (entries and UI values stay).
    void on_vault_modified();
    // {"search_cache": {...}, "entry_cache": {...}, "stats_cache": {...}, "ui_cache": {...}}
    qf::Json get_all_stats();

    // The member named "<type>_cache", or nullptr.
    LRUCache* cache_named(std::string_view type);
};

// The one cache of the process.
PerformanceCache& get_cache();

// Caching wrappers. A wrapped function takes its positional and named
// arguments as a JSON list and map; its result is kept in the shared cache's
// member "<cache_type>_cache" under key_fn(args, kwargs), or else
// "<name>:<args as a tuple>:<kwargs as a dict>". A result that is none (an
// empty std::any) is recomputed on every call; an unknown type runs the
// function without caching.
using CachedFunction = std::function<std::any(const qf::Json& args, const qf::Json& kwargs)>;
using CacheKeyFunction = std::function<std::string(const qf::Json& args, const qf::Json& kwargs)>;
CachedFunction cached(std::string name, CachedFunction fn, std::string cache_type = "entry", std::int64_t ttl = 300,
                      CacheKeyFunction key_fn = {});
CachedFunction cache_search(std::string name, CachedFunction fn, std::int64_t ttl = 60);
CachedFunction cache_stats(std::string name, CachedFunction fn, std::int64_t ttl = 60);
CachedFunction cache_ui(std::string name, CachedFunction fn, std::int64_t ttl = 600);

}  // namespace qf::core
