/*
 * Keeps computed results in memory in bounded caches with time-outs, and wraps functions so that
 * their results land there. In an LRUCache a list holds the entries from least to most recently
 * used and a hash map points from each key to its list node, so whatever adds or removes an entry
 * must change both. PerformanceCache builds prefixed keys and forwards to its member caches. The
 * wrappers reach the same members by type name through the single instance of get_cache().
 */
#include "core/perf_cache.h"

#include "core/clock.h"
#include "core/pytext.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cstdio>

namespace qf::core {

namespace {

std::string prefixed(std::string_view prefix, std::string_view rest)
{
    std::string out;
    out.reserve(prefix.size() + rest.size());
    out.append(prefix).append(rest);
    return out;
}

}  // namespace

// ---- LRUCache ------------------------------------------------------------------

std::any LRUCache::get(const std::string& key)
{
    const auto it = map_.find(key);
    if (it == map_.end()) {
        ++stats.misses;
        return {};
    }
    // An expired entry counts as an expiration and as a miss, so hits + misses stays the number of
    // lookups that get_stats() divides by.
    if (it->second->second.is_expired(Clock::now_micros())) {
        order_.erase(it->second);
        map_.erase(it);
        ++stats.expirations;
        ++stats.misses;
        return {};
    }
    // Relinks the node at the recent end without copying it; list iterators survive a splice, so
    // the one in map_ stays valid. The timestamp is left alone: a hit does not prolong the entry's
    // life.
    order_.splice(order_.end(), order_, it->second);
    CacheEntry& entry = it->second->second;
    ++entry.hits;
    ++stats.hits;
    return entry.value;
}

void LRUCache::set(const std::string& key, std::any value, std::optional<std::int64_t> ttl)
{
    // The old entry goes first, so replacing a key in a full cache evicts nothing, and the new
    // entry starts with zero hits at the recent end.
    if (const auto it = map_.find(key); it != map_.end()) {
        order_.erase(it->second);
        map_.erase(it);
    }
    CacheEntry entry;
    entry.value = std::move(value);
    entry.timestamp_us = Clock::now_micros();
    entry.ttl = ttl.value_or(default_ttl);
    order_.emplace_back(key, std::move(entry));
    map_[key] = std::prev(order_.end());
    // One call adds at most one entry, so one eviction restores the limit. The front goes even if
    // a later entry has already expired. The map is erased first because the key is read from the
    // node that pop_front() destroys.
    if (order_.size() > max_size) {
        map_.erase(order_.front().first);
        order_.pop_front();
        ++stats.evictions;
    }
}

void LRUCache::invalidate(const std::string& key)
{
    if (const auto it = map_.find(key); it != map_.end()) {
        order_.erase(it->second);
        map_.erase(it);
    }
}

void LRUCache::invalidate_pattern(std::string_view text)
{
    for (auto it = order_.begin(); it != order_.end();) {
        // An empty `text` is found in any key and so empties the cache. The map is erased before
        // the node that owns the key.
        if (it->first.find(text) != std::string::npos) {
            map_.erase(it->first);
            it = order_.erase(it);
        } else {
            ++it;
        }
    }
}

void LRUCache::clear()
{
    // The counters in `stats` are kept, so the hit rate goes on across a clear.
    order_.clear();
    map_.clear();
}

std::vector<std::string> LRUCache::keys() const
{
    std::vector<std::string> out;
    out.reserve(order_.size());
    for (const auto& [key, entry] : order_) out.push_back(key);
    return out;
}

qf::Json LRUCache::get_stats() const
{
    // Without lookups the rate is 0.00% instead of a division by zero; 1 hit and 2 misses give
    // 33.33%.
    const std::int64_t lookups = stats.hits + stats.misses;
    const double rate = lookups > 0 ? static_cast<double>(stats.hits) / static_cast<double>(lookups) * 100.0 : 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f%%", rate);
    qf::Json j = qf::Json::object();
    j["hits"] = stats.hits;
    j["misses"] = stats.misses;
    j["evictions"] = stats.evictions;
    j["expirations"] = stats.expirations;
    j["size"] = order_.size();
    j["max_size"] = max_size;
    j["hit_rate"] = buf;
    return j;
}

// ---- PerformanceCache ------------------------------------------------------------

std::string PerformanceCache::search_key(std::string_view text)
{
    // Hashing gives keys of one length (7 + 32 characters) however long the text is.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Md5);
    return prefixed("search:", digest.toHex().toStdString());
}

void PerformanceCache::cache_search_results(std::string_view text, SearchResultsPtr results)
{
    search_cache.set(search_key(text), std::move(results), 60);
}

void PerformanceCache::cache_search_results(std::string_view text, const qf::Json& results)
{
    auto list = std::make_shared<SearchResults>();
    // Anything but a JSON list is stored as an empty list, which later reads as a hit with no
    // results, not as nullptr.
    if (results.is_array()) {
        list->reserve(results.size());
        for (const auto& item : results) list->push_back(item.get<EntryRef>());
    }
    cache_search_results(text, SearchResultsPtr(std::move(list)));
}

SearchResultsPtr PerformanceCache::get_search_results(std::string_view text)
{
    // The pointer form of any_cast yields null for an empty std::any or another type instead of
    // throwing, so a foreign value in this cache reads as a miss. Only the shared pointer is
    // copied, not the list.
    const std::any v = search_cache.get(search_key(text));
    if (const auto* p = std::any_cast<SearchResultsPtr>(&v)) return *p;
    return nullptr;
}

void PerformanceCache::cache_entry(std::string_view entry_id, std::any entry)
{
    entry_cache.set(prefixed("entry:", entry_id), std::move(entry));
}

std::any PerformanceCache::get_entry(std::string_view entry_id)
{
    return entry_cache.get(prefixed("entry:", entry_id));
}

void PerformanceCache::cache_statistics(std::string_view name, std::any value)
{
    stats_cache.set(prefixed("stats:", name), std::move(value), 60);
}

std::any PerformanceCache::get_statistics(std::string_view name)
{
    return stats_cache.get(prefixed("stats:", name));
}

void PerformanceCache::invalidate_all_searches()
{
    search_cache.clear();
}

void PerformanceCache::invalidate_entry(std::string_view entry_id)
{
    entry_cache.invalidate(prefixed("entry:", entry_id));
}

void PerformanceCache::invalidate_all_stats()
{
    stats_cache.clear();
}

void PerformanceCache::on_vault_modified()
{
    invalidate_all_searches();
    invalidate_all_stats();
}

qf::Json PerformanceCache::get_all_stats()
{
    qf::Json j = qf::Json::object();
    j["search_cache"] = search_cache.get_stats();
    j["entry_cache"] = entry_cache.get_stats();
    j["stats_cache"] = stats_cache.get_stats();
    j["ui_cache"] = ui_cache.get_stats();
    return j;
}

LRUCache* PerformanceCache::cache_named(std::string_view type)
{
    if (type == "search") return &search_cache;
    if (type == "entry") return &entry_cache;
    if (type == "stats") return &stats_cache;
    if (type == "ui") return &ui_cache;
    return nullptr;
}

PerformanceCache& get_cache()
{
    // Built on the first call; C++ guarantees that this happens once even when threads race for
    // it.
    static PerformanceCache cache;
    return cache;
}

// ---- wrappers ---------------------------------------------------------------------

namespace {

// Python's text form of a tuple of positional arguments: (1,) / (1, 'a') / ().
std::string tuple_text(const qf::Json& args)
{
    // A bare value counts as the only argument: 5 gives "(5,)", the same text as the list [5].
    if (!args.is_array()) return prefixed("(", py_repr(args)) + ",)";
    std::string out = "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += py_repr(args[i]);
    }
    if (args.size() == 1) out += ",";
    return out + ")";
}

}  // namespace

CachedFunction cached(std::string name, CachedFunction fn, std::string cache_type, std::int64_t ttl,
                      CacheKeyFunction key_fn)
{
    return [name = std::move(name), fn = std::move(fn), cache_type = std::move(cache_type), ttl,
            key_fn = std::move(key_fn)](const qf::Json& args, const qf::Json& kwargs) -> std::any {
        LRUCache* cache = get_cache().cache_named(cache_type);
        if (!cache) return fn(args, kwargs);
        // Null named arguments are treated as an empty map, so both share a key: name "f" with [1,
        // "a"] gives "f:(1, 'a'):{}". A custom key is used as it stands, without the name in
        // front.
        const std::string key = key_fn ? key_fn(args, kwargs)
                                       : name + ":" + tuple_text(args) + ":" +
                                             py_repr(kwargs.is_null() ? qf::Json::object() : kwargs);
        std::any hit = cache->get(key);
        if (hit.has_value()) return hit;
        // If fn throws, the exception passes through and nothing is stored, so the next call tries
        // again.
        std::any result = fn(args, kwargs);
        cache->set(key, result, ttl);
        return result;
    };
}

CachedFunction cache_search(std::string name, CachedFunction fn, std::int64_t ttl)
{
    return cached(std::move(name), std::move(fn), "search", ttl);
}

CachedFunction cache_stats(std::string name, CachedFunction fn, std::int64_t ttl)
{
    return cached(std::move(name), std::move(fn), "stats", ttl);
}

CachedFunction cache_ui(std::string name, CachedFunction fn, std::int64_t ttl)
{
    return cached(std::move(name), std::move(fn), "ui", ttl);
}

}  // namespace qf::core
