#include "core/search_index.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/pytext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qf::core {

namespace {

Logger& log()
{
    static Logger& logger = get_logger("quillforge.core.search_indexer");
    return logger;
}

bool token_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string text_field(const qf::Json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

double elapsed_ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string ms_text(double ms)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", ms);
    return buf;
}

template <typename Json>
auto* resolve_in(Json& entries, const EntryRef& ref)
{
    using Ptr = decltype(&entries[0]);
    if (!entries.is_array() || ref.id.empty()) return static_cast<Ptr>(nullptr);
    auto matches = [&](const auto& item) {
        if (!item.is_object()) return false;
        const auto it = item.find("id");
        return it != item.end() && it->is_string() && it->template get_ref<const std::string&>() == ref.id;
    };
    if (ref.position < entries.size() && matches(entries[ref.position])) return &entries[ref.position];
    for (auto& item : entries) {
        if (matches(item)) return &item;
    }
    return static_cast<Ptr>(nullptr);
}

}  // namespace

void to_json(qf::Json& j, const EntryRef& ref)
{
    j = qf::Json::object();
    j["id"] = ref.id;
    if (ref.position != std::numeric_limits<std::size_t>::max()) j["position"] = ref.position;
}

void from_json(const qf::Json& j, EntryRef& ref)
{
    ref = EntryRef{};
    if (!j.is_object()) return;
    if (const auto id = j.find("id"); id != j.end() && id->is_string()) ref.id = id->get<std::string>();
    if (const auto pos = j.find("position"); pos != j.end() && pos->is_number_unsigned()) {
        ref.position = pos->get<std::size_t>();
    }
}

const qf::Json* resolve_entry(const qf::Json& entries, const EntryRef& ref)
{
    return resolve_in(entries, ref);
}

qf::Json* resolve_entry(qf::Json& entries, const EntryRef& ref)
{
    return resolve_in(entries, ref);
}

std::vector<std::string> SearchIndex::tokenize(std::string_view text)
{
    std::vector<std::string> tokens;
    if (text.empty()) return tokens;
    const std::string low = py_lower(text);
    std::size_t i = 0;
    const std::size_t n = low.size();
    while (i < n) {
        while (i < n && !token_char(low[i])) ++i;
        const std::size_t start = i;
        while (i < n && token_char(low[i])) ++i;
        if (i > start) tokens.emplace_back(low, start, i - start);
    }
    return tokens;
}

void SearchIndex::post(Postings& list, std::uint32_t slot, bool add)
{
    if (add) {
        if (list.empty() || list.back() < slot) {
            list.push_back(slot);
            return;
        }
        const auto it = std::lower_bound(list.begin(), list.end(), slot);
        if (it == list.end() || *it != slot) list.insert(it, slot);
    } else {
        const auto it = std::lower_bound(list.begin(), list.end(), slot);
        if (it != list.end() && *it == slot) list.erase(it);
    }
}

void SearchIndex::post_general(const std::string& token, std::uint32_t slot, bool add)
{
    auto it = token_number_.find(token);
    if (it == token_number_.end()) {
        if (!add) return;
        it = token_number_.emplace(token, static_cast<std::uint32_t>(tokens_.size())).first;
        tokens_.push_back(token);
        general_.emplace_back();
    }
    post(general_[it->second], slot, add);
}

void SearchIndex::index_record(std::uint32_t slot, bool add)
{
    const Record& r = records_[slot];
    auto feed = [&](const std::string& value, FieldIndex* field) {
        for (const std::string& token : tokenize(value)) {
            if (field) {
                if (add) {
                    post((*field)[token], slot, true);
                } else if (auto f = field->find(token); f != field->end()) {
                    post(f->second, slot, false);
                }
            }
            post_general(token, slot, add);
        }
    };
    feed(r.service, &service_index_);
    feed(r.username, &username_index_);
    feed(r.category, &category_index_);
    feed(r.note, nullptr);
    feed(r.site, nullptr);
    for (const std::string& tag : r.tags) feed(tag, &tag_index_);
}

void SearchIndex::add_entry(const qf::Json& entry, std::size_t position)
{
    if (!entry.is_object()) return;
    const std::string id = text_field(entry, "id");
    if (id.empty()) return;

    Record r;
    r.id = id;
    r.position = position;
    r.service = text_field(entry, "service");
    r.username = text_field(entry, "username");
    r.category = text_field(entry, "category");
    r.note = text_field(entry, "note");
    if (r.note.empty()) r.note = text_field(entry, "notes");
    r.site = text_field(entry, "site");
    if (const auto tags = entry.find("tags"); tags != entry.end() && tags->is_array()) {
        for (const auto& t : *tags) {
            if (t.is_string()) r.tags.push_back(t.get<std::string>());
        }
    }
    r.service_lower = py_lower(r.service);
    r.username_lower = py_lower(r.username);

    std::uint32_t slot = 0;
    if (const auto it = slot_of_.find(id); it != slot_of_.end()) {
        // Same id again: the newer record takes the place of the older one;
        // the older one's tokens keep leading to it.
        slot = it->second;
        records_[slot] = std::move(r);
    } else {
        slot = static_cast<std::uint32_t>(records_.size());
        records_.push_back(std::move(r));
        slot_of_.emplace(id, slot);
    }
    index_record(slot, true);
}

void SearchIndex::remove_entry(std::string_view id)
{
    const auto it = slot_of_.find(std::string(id));
    if (it == slot_of_.end()) return;
    const std::uint32_t slot = it->second;
    index_record(slot, false);
    Record& r = records_[slot];
    r.alive = false;
    r = Record{std::move(r.id), r.position, false, {}, {}, {}, {}, {}, {}, {}, {}};
    slot_of_.erase(it);
}

void SearchIndex::rebuild(const qf::Json& entries)
{
    const auto start = std::chrono::steady_clock::now();
    records_.clear();
    slot_of_.clear();
    token_number_.clear();
    tokens_.clear();
    general_.clear();
    service_index_.clear();
    username_index_.clear();
    category_index_.clear();
    tag_index_.clear();

    std::size_t received = 0;
    if (entries.is_array()) {
        received = entries.size();
        records_.reserve(received);
        slot_of_.reserve(received);
        for (std::size_t i = 0; i < entries.size(); ++i) add_entry(entries[i], i);
    }
    total_entries_ = static_cast<std::int64_t>(slot_of_.size());
    total_terms_ = static_cast<std::int64_t>(tokens_.size());
    last_rebuild_ = Clock::now_seconds();
    log().debug("[Index] Rebuilt " + std::to_string(received) + " entries in " + ms_text(elapsed_ms(start)) + "ms");
}

const SearchIndex::Postings* SearchIndex::lookup(std::string_view field, const std::string& token) const
{
    const FieldIndex* map = nullptr;
    if (field == "service") map = &service_index_;
    else if (field == "username") map = &username_index_;
    else if (field == "category") map = &category_index_;
    else if (field == "tag") map = &tag_index_;
    if (map) {
        const auto it = map->find(token);
        return it == map->end() ? nullptr : &it->second;
    }
    const auto it = token_number_.find(token);
    return it == token_number_.end() ? nullptr : &general_[it->second];
}

SearchResults SearchIndex::entries() const
{
    SearchResults out;
    out.reserve(slot_of_.size());
    for (std::uint32_t slot = 0; slot < records_.size(); ++slot) {
        if (records_[slot].alive) out.push_back(ref(slot));
    }
    return out;
}

SearchResults SearchIndex::search(std::string_view query, std::string_view field)
{
    const auto start = std::chrono::steady_clock::now();
    if (query.empty()) return entries();
    const std::vector<std::string> tokens = tokenize(query);
    if (tokens.empty()) return entries();

    // Postings of every token, smallest first; any absent token: no match.
    std::vector<const Postings*> lists;
    lists.reserve(tokens.size());
    for (const std::string& token : tokens) {
        const Postings* p = lookup(field, token);
        if (!p || p->empty()) return {};
        lists.push_back(p);
    }
    std::sort(lists.begin(), lists.end(), [](const Postings* a, const Postings* b) { return a->size() < b->size(); });
    Postings matched = *lists.front();
    for (std::size_t k = 1; k < lists.size() && !matched.empty(); ++k) {
        Postings next;
        next.reserve(matched.size());
        std::set_intersection(matched.begin(), matched.end(), lists[k]->begin(), lists[k]->end(),
                              std::back_inserter(next));
        matched.swap(next);
    }
    // Slots of records removed since (their older tokens may remain).
    std::erase_if(matched, [&](std::uint32_t slot) { return !records_[slot].alive; });
    if (matched.empty()) return {};

    std::vector<std::pair<int, std::uint32_t>> ranked;
    ranked.reserve(matched.size());
    for (std::uint32_t slot : matched) {
        const std::string& service = records_[slot].service_lower;
        int relevance = 0;
        if (!service.empty()) {
            for (const std::string& token : tokens) {
                if (service.find(token) != std::string::npos) relevance += 10;
            }
        }
        ranked.emplace_back(relevance, slot);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    SearchResults out;
    out.reserve(ranked.size());
    for (const auto& [relevance, slot] : ranked) out.push_back(ref(slot));

    const double ms = elapsed_ms(start);
    ++search_count_;
    avg_search_time_ms_ = (avg_search_time_ms_ * static_cast<double>(search_count_ - 1) + ms) /
                          static_cast<double>(search_count_);
    log().debug("[Search] Query '" + std::string(query) + "' returned " + std::to_string(out.size()) +
                " results in " + ms_text(ms) + "ms");
    return out;
}

SearchResults SearchIndex::fuzzy_search(std::string_view query, int /*max_distance*/) const
{
    const std::string q = py_lower(query);
    SearchResults out;
    for (std::uint32_t slot = 0; slot < records_.size(); ++slot) {
        const Record& r = records_[slot];
        if (!r.alive) continue;
        if (r.service_lower.find(q) != std::string::npos || r.username_lower.find(q) != std::string::npos) {
            out.push_back(ref(slot));
        }
    }
    return out;
}

std::vector<std::string> SearchIndex::get_suggestions(std::string_view prefix, std::size_t limit) const
{
    const std::string p = py_lower(prefix);
    std::vector<std::uint32_t> found;
    for (std::uint32_t k = 0; k < tokens_.size(); ++k) {
        if (tokens_[k].compare(0, p.size(), p) == 0) found.push_back(k);
    }
    std::stable_sort(found.begin(), found.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return general_[a].size() > general_[b].size(); });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < found.size() && i < limit; ++i) out.push_back(tokens_[found[i]]);
    return out;
}

qf::Json SearchIndex::get_stats() const
{
    std::int64_t bytes = 0;
    for (std::uint32_t k = 0; k < tokens_.size(); ++k) {
        bytes += static_cast<std::int64_t>(tokens_[k].size());
        for (std::uint32_t slot : general_[k]) bytes += static_cast<std::int64_t>(records_[slot].id.size());
    }
    qf::Json stats = qf::Json::object();
    stats["total_entries"] = total_entries_;
    stats["total_terms"] = total_terms_;
    stats["last_rebuild"] = last_rebuild_ ? qf::Json(*last_rebuild_) : qf::Json(nullptr);
    stats["search_count"] = search_count_;
    stats["avg_search_time_ms"] = avg_search_time_ms_;
    stats["index_size_bytes"] = bytes;
    return stats;
}

SearchIndex& get_search_index()
{
    static SearchIndex index;
    return index;
}

}  // namespace qf::core
