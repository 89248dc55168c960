// Inverted index over the entries of the open vault: for every token of an
// entry's searchable fields it records which entries hold it, so a search is
// a few look-ups and a set intersection.
//
// The index never points into the caller's entry list (which moves as the
// vault changes). Records are held by id; a search answers EntryRef handles
// (id and position in the list last given to `rebuild`), which the caller
// turns back into its records with `resolve_entry`.
#pragma once

#include "common/json_text.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qf::core {

struct EntryRef {
    std::string id;
    // Index of the record in the list given to the last rebuild (npos when
    // added on its own).
    std::size_t position = std::numeric_limits<std::size_t>::max();
    bool operator==(const EntryRef&) const = default;
};
using SearchResults = std::vector<EntryRef>;

// JSON form of a handle: {"id": "...", "position": n} (position left out
// when unknown), so a result list converts to and from qf::Json.
void to_json(qf::Json& j, const EntryRef& ref);
void from_json(const qf::Json& j, EntryRef& ref);

// The record of `entries` that `ref` names: the one at its position when
// that record still carries the id, else the first record with the id, else
// nullptr.
const qf::Json* resolve_entry(const qf::Json& entries, const EntryRef& ref);
qf::Json* resolve_entry(qf::Json& entries, const EntryRef& ref);

class SearchIndex {
public:
    // Lower-cased (full Unicode) and split at every run of characters other
    // than a-z and 0-9: "Élan-Vital_2024" gives lan, vital, 2024.
    static std::vector<std::string> tokenize(std::string_view text);

    // Replaces the whole index by an index of `entries` (a list of entry
    // maps; records without an id are skipped).
    void rebuild(const qf::Json& entries);

    // Entries holding every token of `query`, best matches first (10 points
    // per query token found inside the service name). `field` "service",
    // "username", "category" or "tag" restricts the search to that field.
    // An empty query, or one without tokens, gives every entry held.
    SearchResults search(std::string_view query, std::string_view field = {});

    void add_entry(const qf::Json& entry, std::size_t position = std::numeric_limits<std::size_t>::max());
    void remove_entry(std::string_view id);

    // Entries whose service or user name contains `query` (case ignored).
    // `max_distance` is accepted and not used.
    SearchResults fuzzy_search(std::string_view query, int max_distance = 1) const;
    // Tokens starting with `prefix`, most entries first.
    std::vector<std::string> get_suggestions(std::string_view prefix, std::size_t limit = 10) const;

    // total_entries, total_terms, last_rebuild, search_count,
    // avg_search_time_ms, index_size_bytes.
    qf::Json get_stats() const;

    // Every entry held, in the order ids were first added.
    SearchResults entries() const;
    std::size_t size() const { return slot_of_.size(); }

private:
    struct Record {
        std::string id;
        std::size_t position = 0;
        bool alive = true;
        std::string service, username, category, note, site;
        std::vector<std::string> tags;
        std::string service_lower, username_lower;
    };
    using Postings = std::vector<std::uint32_t>;   // sorted record slots
    using FieldIndex = std::unordered_map<std::string, Postings>;

    void index_record(std::uint32_t slot, bool add);
    void post_general(const std::string& token, std::uint32_t slot, bool add);
    static void post(Postings& list, std::uint32_t slot, bool add);
    const Postings* lookup(std::string_view field, const std::string& token) const;
    EntryRef ref(std::uint32_t slot) const { return {records_[slot].id, records_[slot].position}; }

    std::vector<Record> records_;
    std::unordered_map<std::string, std::uint32_t> slot_of_;
    // General index: token number -> postings; tokens in first-indexed order.
    std::unordered_map<std::string, std::uint32_t> token_number_;
    std::vector<std::string> tokens_;
    std::vector<Postings> general_;
    FieldIndex service_index_, username_index_, category_index_, tag_index_;

    std::int64_t total_entries_ = 0;
    std::int64_t total_terms_ = 0;
    std::optional<double> last_rebuild_;
    std::int64_t search_count_ = 0;
    double avg_search_time_ms_ = 0.0;
};

// The one index of the process.
SearchIndex& get_search_index();

}  // namespace qf::core
