// What the vault table's filter needs to know of every record, gathered in
// one pass over the entries and kept while the document stays the same, so
// a search keystroke over a large vault reads a small array instead of the
// records themselves.
//
// Contract:
// - update(entries, revision) walks the entries again only when the
//   revision (the vault session's: it changes whenever the entries may have
//   changed) or the number of entries differs from the last walk; clear()
//   forgets everything and gives the memory back.
// - filter() gives the table's rows, in the order of the candidates (all
//   positions when none are given): records that are maps and pass the
//   table filter (vault::table_filter_accepts: of the chosen category, "All"
//   keeping every one, and favourites only when asked). A row is keyed by its record's id, or by its
//   place among the candidates when the record has none (as the row's text
//   key); a row whose key an earlier row already has is left out and its
//   position reported, so each key is shown once.
// - Rows whose record has no score (none, null or an empty text) are
//   reported too: the page gives those records a score.
// - The distinct stored categories (trimmed, non-empty, as texts) come from
//   the same walk.
#pragma once

#include "common/json_text.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace qf::pages {

// A shown row as the filter gives it: the record's position in `entries`,
// and its key: the record's id (kept as its hash) or, for a record without
// one, its place among the candidates.
struct VaultTableRowRef {
    int position = 0;
    int candidate = -1;   // -1: keyed by the record's id
    std::uint64_t id_hash = 0;
};

class VaultTableRowFilter {
public:
    void update(const Json& entries, quint64 revision);
    void clear();
    bool holds(quint64 revision, std::size_t count) const
    {
        return built_ && revision_ == revision && facts_.size() == count;
    }

    struct Result {
        std::vector<VaultTableRowRef> rows;
        std::vector<int> duplicate_positions;   // left out: their key was shown already
        std::vector<int> unscored_positions;    // shown records without a score
    };
    // `candidates`: positions in `entries`, or nullptr for every position.
    // `entries` is the list last given to update().
    Result filter(const Json& entries, const std::vector<int>* candidates, const QString& category_choice,
                  bool favorites_only) const;

    // Distinct stored categories as texts, trimmed, empty ones left out.
    const std::vector<QString>& stored_categories() const { return stored_categories_; }

    // The hash rows carry for a record id (as stored, UTF-8).
    static std::uint64_t id_hash(std::string_view id);

private:
    enum Flag : std::uint8_t {
        IS_MAP = 1,
        FAVORITE = 2,
        HAS_ID = 4,
        // Its id is also another record's, or reads like a row's place
        // among the candidates: the key is checked against earlier rows.
        MAY_COLLIDE = 8,
        UNSCORED = 16,
    };
    struct Facts {
        std::uint64_t id_hash = 0;
        std::int32_t category = -1;   // number of the lowered category text
        std::uint8_t flags = 0;
    };

    std::vector<Facts> facts_;
    // Lowered, trimmed category texts by number.
    std::vector<QString> category_keys_;
    std::vector<QString> stored_categories_;
    bool numeric_ids_ = false;   // some id reads like a place among the candidates
    bool built_ = false;
    quint64 revision_ = 0;
};

}  // namespace qf::pages
