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

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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

namespace detail {

// Open-addressing table from a key's hash to a number; the keys themselves
// are kept by the owner, which compares them through `eq(number)`.
class NumberTable {
public:
    void clear();
    void reserve(std::size_t n);
    template <typename Eq>
    std::optional<std::uint32_t> find(std::uint64_t hash, Eq&& eq) const
    {
        if (cells_.empty()) return std::nullopt;
        const std::size_t mask = cells_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Cell& c = cells_[i];
            if (c.state == EMPTY) return std::nullopt;
            if (c.state == FULL && c.hash == hash && eq(c.value)) return c.value;
        }
    }
    // `value` must not be in the table yet.
    void insert(std::uint64_t hash, std::uint32_t value);
    void erase(std::uint64_t hash, std::uint32_t value);

private:
    enum : std::uint32_t { EMPTY = 0, FULL = 1, DELETED = 2 };
    struct Cell {
        std::uint64_t hash = 0;
        std::uint32_t value = 0;
        std::uint32_t state = EMPTY;
    };
    void rehash(std::size_t cells);
    std::vector<Cell> cells_;
    std::size_t used_ = 0;   // full and deleted cells
    std::size_t full_ = 0;
};

}  // namespace detail

class SearchIndex {
public:
    // Lower-cased (full Unicode) and split at every run of characters other
    // than a-z and 0-9: "Élan-Vital_2024" gives lan, vital, 2024.
    static std::vector<std::string> tokenize(std::string_view text);

    // Replaces the whole index by an index of `entries` (a list of entry
    // maps; records without an id are skipped). When the index holds the
    // same records (ids) in the same places, as after an edit, only the
    // records whose indexed texts changed are indexed again.
    void rebuild(const qf::Json& entries);
    // The same rebuild in steps, for a caller that keeps its thread free
    // between them: begin_rebuild() empties the index (its memory goes
    // back) for a list of `count` records; add_rebuild_entries() indexes the records from `from` to `to`
    // (excluded) of that list at their positions; end_rebuild() sets the
    // counters and logs the line rebuild() logs, with the time since
    // begin_rebuild(). rebuild() is the three at once.
    void begin_rebuild(std::size_t count);
    void add_rebuild_entries(const qf::Json& entries, std::size_t from, std::size_t to);
    void end_rebuild();
    // How many rebuilds have ended so far (each rebuild() and end_rebuild()
    // counts one): a caller that built the index from its list knows by it
    // that nobody rebuilt it from another one since.
    std::uint64_t build_count() const { return build_count_; }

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
    std::size_t size() const { return live_; }

private:
    enum Field : std::uint8_t { GENERAL_ONLY, SERVICE, USERNAME, CATEGORY, TAG, FIELD_COUNT };
    struct Record {
        std::string id;
        std::size_t position = 0;
        bool alive = true;
        std::string service_lower, username_lower;
        // Digest of the texts the record was indexed by.
        std::uint64_t digest = 0;
        // Range of postings_ holding (field, token number) of every token
        // this record was last indexed under.
        std::size_t postings_begin = 0, postings_end = 0;
    };
    using Postings = std::vector<std::uint32_t>;   // sorted record slots

    // rebuild() of a list of the records held, in their places: indexes
    // again the records whose texts changed; false (nothing done) for any
    // other list.
    bool update_changed(const qf::Json& entries);
    // Takes a record's slot out of the postings it was indexed under.
    void unpost(std::uint32_t slot);
    std::uint32_t token_number(const std::string& token);
    std::optional<std::uint32_t> find_token(std::string_view token) const;
    std::optional<std::uint32_t> find_slot(std::string_view id) const;
    void index_text(std::string_view text, Field field, std::uint32_t slot);
    static void post(Postings& list, std::uint32_t slot, bool add);
    const Postings* lookup(std::string_view field, const std::string& token) const;
    EntryRef ref(std::uint32_t slot) const { return {records_[slot].id, records_[slot].position}; }

    std::vector<Record> records_;
    // (field, token number) in one number: the field in the top bits.
    static constexpr int kNumberBits = 29;
    static constexpr std::uint32_t kNumberMask = (1u << kNumberBits) - 1;
    static std::uint32_t posting(Field field, std::uint32_t number);
    std::vector<std::uint32_t> postings_;
    detail::NumberTable slot_of_;   // id -> slot of the live record
    std::size_t live_ = 0;
    // Tokens in first-indexed order and their numbers.
    detail::NumberTable token_number_;
    std::vector<std::string> tokens_;
    // General index and field indexes, by token number.
    std::vector<Postings> general_;
    std::vector<Postings> field_index_[FIELD_COUNT];

    std::int64_t total_entries_ = 0;
    std::int64_t total_terms_ = 0;
    std::optional<double> last_rebuild_;
    std::uint64_t build_count_ = 0;
    std::size_t rebuild_received_ = 0;
    std::chrono::steady_clock::time_point rebuild_start_{};
    std::int64_t search_count_ = 0;
    double avg_search_time_ms_ = 0.0;
};

// The one index of the process.
SearchIndex& get_search_index();

}  // namespace qf::core
