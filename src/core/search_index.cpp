/*
 * Keeps an in-memory word index over a JSON array of records and answers searches with entry
 * references. Each record gets a slot and each distinct word a number; posting lists, one per word
 * for the whole record and one per word and searchable field, hold slots in ascending order. A
 * rebuild first tries to index again just the changed records, and otherwise empties the tables
 * and adds the list afresh. Searches intersect the posting lists of the query's words and rank
 * what is left by service name. resolve_entry leads a reference back to its record.
 */
#include "core/search_index.h"

#include "common/json_wipe.h"
#include "core/clock.h"
#include "core/logging.h"
#include "core/pytext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace qf::core {

namespace {

Logger& log()
{
    static Logger& logger = get_logger("quillforge.core.search_indexer");
    return logger;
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

// One body for the const and the mutable overload of resolve_entry: the pointer type follows the
// constness of `entries`. The result points into the array, so a change to the array can
// invalidate it.
template <typename Json>
auto* resolve_in(Json& entries, const EntryRef& ref)
{
    using Ptr = decltype(&entries[0]);
    // An empty id never matches, not even a record whose own id is empty.
    if (!entries.is_array() || ref.id.empty()) return static_cast<Ptr>(nullptr);
    auto matches = [&](const auto& item) {
        if (!item.is_object()) return false;
        const auto it = item.find("id");
        return it != item.end() && it->is_string() && it->template get_ref<const std::string&>() == ref.id;
    };
    // The position is only a hint: it counts when the record there still has the id. If the list
    // has shifted, the scan below finds the first record with that id.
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
    // The largest size_t marks an unknown position and is left out of the JSON.
    if (ref.position != std::numeric_limits<std::size_t>::max()) j["position"] = ref.position;
}

void from_json(const qf::Json& j, EntryRef& ref)
{
    ref = EntryRef{};
    if (!j.is_object()) return;
    if (const auto id = j.find("id"); id != j.end() && id->is_string()) ref.id = id->get<std::string>();
    // A negative or fractional position is ignored like a missing one; the id alone can still
    // resolve the reference.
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

namespace {

// Splits `text` into tokens as Python's full lower-casing followed by a split
// at every run of characters other than a-z and 0-9 would. Only ASCII letters
// and digits can end up in a token; of the non-ASCII characters only two
// lower-case to ASCII: U+0130 (to "i" and a combining dot, which separates)
// and the Kelvin sign U+212A (to "k"). Every other one separates.
template <typename Sink>
void for_each_token(std::string_view text, Sink&& sink)
{
    // One buffer serves every token, so a sink that keeps a token must copy it. "Wi-Fi 6E" yields
    // "wi", "fi" and "6e"; "Café" yields "caf".
    std::string token;
    auto flush = [&] {
        if (!token.empty()) {
            sink(token);
            token.clear();
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z') {
                token.push_back(static_cast<char>(b - 'A' + 'a'));
            } else if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
                token.push_back(static_cast<char>(b));
            } else {
                flush();
            }
            ++i;
            continue;
        }
        // U+0130 is C4 B0; U+212A is E2 84 AA.
        if (b == 0xC4 && i + 1 < n && p[i + 1] == 0xB0) {
            // The "i" ends its token because the combining dot after it separates: "aİb" gives
            // "ai" and "b".
            token.push_back('i');
            flush();
            i += 2;
            continue;
        }
        if (b == 0xE2 && i + 2 < n && p[i + 1] == 0x84 && p[i + 2] == 0xAA) {
            // No flush here: the "k" joins its neighbours, so a 5 followed by the Kelvin sign
            // gives "5k".
            token.push_back('k');
            i += 3;
            continue;
        }
        flush();
        ++i;
        while (i < n && (p[i] & 0xC0) == 0x80) ++i;   // rest of the character
    }
    // A token that reaches the end of the text has no separator after it to flush it.
    flush();
}

}  // namespace

namespace detail {

void NumberTable::clear()
{
    std::vector<Cell>().swap(cells_);
    used_ = 0;
    full_ = 0;
}

// Sizes the table so that `n` keys fill less than half of it: 100 keys need at least 202 cells,
// which gives 256. The count stays a power of two because probing masks the hash instead of
// dividing. The table never shrinks here.
void NumberTable::reserve(std::size_t n)
{
    std::size_t want = 16;
    while (want < (n + 1) * 2) want *= 2;
    if (want > cells_.size()) rehash(want);
}

// Moves the live keys to a fresh array and leaves the deleted cells behind. Both callers pass a
// size at which the live keys stay below the growth limit, so insert() does not call back into
// this method while it refills.
void NumberTable::rehash(std::size_t cells)
{
    std::vector<Cell> old = std::move(cells_);
    cells_.assign(cells, Cell{});
    used_ = 0;
    full_ = 0;
    for (const Cell& c : old) {
        if (c.state == FULL) insert(c.hash, c.value);
    }
}

// Adds a pair without looking for an equal one, so callers must have looked the key up first.
// Probing is linear and wraps round at the end of the array.
void NumberTable::insert(std::uint64_t hash, std::uint32_t value)
{
    // `used_` counts live and deleted cells, since both lengthen a probe. At 16 cells the 13th use
    // goes over three quarters: with 12 live keys the table grows to 32, with 5 it is rebuilt at
    // 16. The cells left empty also guarantee that each probe ends.
    if (cells_.empty() || (used_ + 1) * 4 > cells_.size() * 3) {
        // Room for twice the live keys; deleted cells are dropped.
        std::size_t want = 16;
        while (want < (full_ + 1) * 2) want *= 2;
        rehash(want);
    }
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Cell& c = cells_[i];
        if (c.state != FULL) {
            // A reused deleted cell was already counted in `used_`.
            if (c.state == EMPTY) ++used_;
            c = Cell{hash, value, FULL};
            ++full_;
            return;
        }
    }
}

// Compares the value as well as the hash, so a different key with the same hash stays in place.
void NumberTable::erase(std::uint64_t hash, std::uint32_t value)
{
    if (cells_.empty()) return;
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Cell& c = cells_[i];
        if (c.state == EMPTY) return;
        if (c.state == FULL && c.hash == hash && c.value == value) {
            // Marked deleted rather than empty: an empty cell would end the probe for keys stored
            // further along the same run. `used_` therefore stays as it is.
            c.state = DELETED;
            --full_;
            return;
        }
    }
}

}  // namespace detail

namespace {

// std::hash may differ between builds and program runs, so these values, and the digests made from
// them, are only for use in memory.
std::uint64_t hash_text(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

// The view points into `entry` and holds only while that text is unchanged. A missing key and a
// value that is not a text both read as empty.
std::string_view text_of(const qf::Json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

// Calls `field(number, text)` for every text add_entry indexes, in its
// order: service, username, category, note (else notes), site, then each
// tag.
template <typename Field>
void for_each_indexed_text(const qf::Json& entry, Field&& field)
{
    // These numbers are also the indexes into FIELDS in add_entry, and go into the digest; the two
    // places must stay in step.
    field(0, text_of(entry, "service"));
    field(1, text_of(entry, "username"));
    field(2, text_of(entry, "category"));
    std::string_view note = text_of(entry, "note");
    if (note.empty()) note = text_of(entry, "notes");
    field(3, note);
    field(4, text_of(entry, "site"));
    if (const auto tags = entry.find("tags"); tags != entry.end() && tags->is_array()) {
        for (const auto& t : *tags) {
            if (t.is_string()) field(5, t.get_ref<const std::string&>());
        }
    }
}

// A digest of every text a record is indexed by: a record whose digest is
// unchanged needs no new indexing.
std::uint64_t indexed_digest(const qf::Json& entry)
{
    std::uint64_t digest = 0x84222325cbf29ce4ULL;
    for_each_indexed_text(entry, [&digest](int field, std::string_view text) {
        // The field number goes into the top byte, so the same text moved from service to username
        // changes the digest.
        std::uint64_t h = hash_text(text) ^ (static_cast<std::uint64_t>(field) << 56) ^ text.size();
        h *= 0x9e3779b97f4a7c15ULL;
        // Each step multiplies the running digest, which makes the order of the texts count, as
        // with two swapped tags.
        digest = (digest ^ (h >> 29) ^ h) * 0xbf58476d1ce4e5b9ULL;
    });
    return digest;
}

}  // namespace

// The table stores hashes and numbers only; the callback compares the real text, so two words with
// one hash are told apart.
std::optional<std::uint32_t> SearchIndex::find_token(std::string_view token) const
{
    return token_number_.find(hash_text(token), [&](std::uint32_t k) { return tokens_[k] == token; });
}

std::optional<std::uint32_t> SearchIndex::find_slot(std::string_view id) const
{
    return slot_of_.find(hash_text(id), [&](std::uint32_t k) { return records_[k].id == id; });
}

std::vector<std::string> SearchIndex::tokenize(std::string_view text)
{
    std::vector<std::string> tokens;
    for_each_token(text, [&](const std::string& t) { tokens.push_back(t); });
    return tokens;
}

// Keeps the list ascending and free of duplicates, which set_intersection and the binary searches
// here rely on. Adding a slot already present or removing an absent one changes nothing, so a word
// repeated in a record is harmless.
void SearchIndex::post(Postings& list, std::uint32_t slot, bool add)
{
    if (add) {
        // During a full rebuild slots mostly come in rising order, so appending avoids the search
        // and the shifting.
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

// Packs field and word number into one integer, the field in the high bits; unpost() takes it
// apart again. A number too large for the low bits would spill into the field, hence the
// exception.
std::uint32_t SearchIndex::posting(Field field, std::uint32_t number)
{
    if (number > kNumberMask) throw std::length_error("search index: too many distinct words");
    return (static_cast<std::uint32_t>(field) << kNumberBits) | number;
}

// Returns the word's number, giving it the next free one if it is new. The number indexes
// `tokens_`, `general_` and every list in `field_index_`, so all of them must grow together.
std::uint32_t SearchIndex::token_number(const std::string& token)
{
    const std::uint64_t h = hash_text(token);
    if (const auto k = token_number_.find(h, [&](std::uint32_t n) { return tokens_[n] == token; })) return *k;
    const auto number = static_cast<std::uint32_t>(tokens_.size());
    token_number_.insert(h, number);
    tokens_.push_back(token);
    general_.emplace_back();
    for (int f = SERVICE; f < FIELD_COUNT; ++f) field_index_[f].emplace_back();
    return number;
}

void SearchIndex::index_text(std::string_view text, Field field, std::uint32_t slot)
{
    if (text.empty()) return;
    for_each_token(text, [&](const std::string& token) {
        // Fetched before any posting list is touched, because a new word can reallocate the
        // vectors that hold the lists.
        const std::uint32_t number = token_number(token);
        // The note of each posting lets unpost() find the record's lists later without its old
        // text.
        post(general_[number], slot, true);
        postings_.push_back(posting(GENERAL_ONLY, number));
        if (field != GENERAL_ONLY) {
            post(field_index_[field][number], slot, true);
            postings_.push_back(posting(field, number));
        }
    });
}

void SearchIndex::add_entry(const qf::Json& entry, std::size_t position)
{
    if (!entry.is_object()) return;
    const auto id_it = entry.find("id");
    // A record without a non-empty text id cannot be referred to and is left out.
    if (id_it == entry.end() || !id_it->is_string() || id_it->get_ref<const std::string&>().empty()) return;
    const std::string& id = id_it->get_ref<const std::string&>();

    auto text = [&](const char* key) -> std::string_view {
        const auto it = entry.find(key);
        if (it == entry.end() || !it->is_string()) return {};
        return it->get_ref<const std::string&>();
    };

    std::uint32_t slot = 0;
    if (const auto found = find_slot(id)) {
        // Same id again: the newer record takes the place of the older one;
        // the older one's tokens keep leading to it.
        slot = *found;
        // This also drops the old posting range, so a caller that wants the old words gone must
        // call unpost() first, as update_changed does.
        records_[slot] = Record{};
    } else {
        slot = static_cast<std::uint32_t>(records_.size());
        records_.emplace_back();
        slot_of_.insert(hash_text(id), slot);
        ++live_;
    }
    Record& r = records_[slot];
    r.id = id;
    r.position = position;
    // The record's postings are the run of `postings_` appended from here until index_text has
    // seen its last text.
    r.postings_begin = postings_.size();
    r.service_lower = py_lower(text("service"));
    r.username_lower = py_lower(text("username"));
    r.digest = indexed_digest(entry);

    // Indexed by the field number: note and site (3 and 4) have no lists of their own and are
    // found only by a search over all fields.
    static constexpr Field FIELDS[] = {SERVICE, USERNAME, CATEGORY, GENERAL_ONLY, GENERAL_ONLY, TAG};
    for_each_indexed_text(entry, [&](int field, std::string_view value) { index_text(value, FIELDS[field], slot); });
    records_[slot].postings_end = postings_.size();
}

void SearchIndex::unpost(std::uint32_t slot)
{
    const Record& r = records_[slot];
    // The range may name the same list twice when a word occurs twice; the second removal finds
    // nothing to do.
    for (std::size_t k = r.postings_begin; k < r.postings_end; ++k) {
        const auto field = static_cast<Field>(postings_[k] >> kNumberBits);
        const std::uint32_t number = postings_[k] & kNumberMask;
        if (field == GENERAL_ONLY) {
            post(general_[number], slot, false);
        } else {
            post(field_index_[field][number], slot, false);
        }
    }
}

// The slot is retired, not reused, so other records keep their numbers. Adding the id again opens
// a new slot. With a dead slot present, the next rebuild() is a full one.
void SearchIndex::remove_entry(std::string_view id)
{
    const auto found = find_slot(id);
    if (!found) return;
    const std::uint32_t slot = *found;
    unpost(slot);
    Record& r = records_[slot];
    // Uses the record's own id, which must still be intact at this point.
    slot_of_.erase(hash_text(r.id), slot);
    --live_;
    r.alive = false;
    r.postings_begin = r.postings_end = 0;
    qf::wipe_bytes(r.service_lower);
    qf::wipe_bytes(r.username_lower);
    r.service_lower.clear();
    r.username_lower.clear();
}

// Brings the index in line with `entries`. Anything but an array counts as an empty list and
// leaves the index empty.
void SearchIndex::rebuild(const qf::Json& entries)
{
    if (update_changed(entries)) return;
    const std::size_t count = entries.is_array() ? entries.size() : 0;
    begin_rebuild(count);
    add_rebuild_entries(entries, 0, count);
    end_rebuild();
}

// Returns true when the index now matches `entries`. Every check comes before the first change, so
// false leaves the index as it was for the full rebuild.
bool SearchIndex::update_changed(const qf::Json& entries)
{
    // Only a list of the same records in the same places as the index's
    // (every slot live, as a rebuild of distinct ids leaves it).
    if (!entries.is_array() || records_.empty() || entries.size() != records_.size() || live_ != records_.size()) {
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> changed;
    for (std::uint32_t slot = 0; slot < records_.size(); ++slot) {
        const qf::Json& entry = entries[slot];
        const Record& r = records_[slot];
        if (!entry.is_object() || r.position != slot || text_of(entry, "id") != r.id) return false;
        // The digest does not cover the position, which is why the line above checks it
        // separately.
        if (indexed_digest(entry) != r.digest) changed.push_back(slot);
    }
    // Many changed records (an import, a merge): indexing all is as quick.
    if (changed.size() > records_.size() / 8) return false;
    // The order matters: add_entry replaces the record, and with it the posting range unpost()
    // reads and the old texts to overwrite. The id is still known, so the record keeps its slot.
    for (const std::uint32_t slot : changed) {
        unpost(slot);
        Record& r = records_[slot];
        qf::wipe_bytes(r.service_lower);
        qf::wipe_bytes(r.username_lower);
        add_entry(entries[slot], slot);
    }
    rebuild_start_ = start;
    rebuild_received_ = entries.size();
    end_rebuild();
    return true;
}

// First of three steps: begin, add the entries in one or more ranges, end. A search in between
// sees only the records added so far.
void SearchIndex::begin_rebuild(std::size_t count)
{
    rebuild_start_ = std::chrono::steady_clock::now();
    // The memory of the last list goes back (an index emptied at a lock
    // holds nothing of the vault's size), its texts overwritten first.
    for (Record& r : records_) {
        qf::wipe_bytes(r.id);
        qf::wipe_bytes(r.service_lower);
        qf::wipe_bytes(r.username_lower);
    }
    for (std::string& token : tokens_) qf::wipe_bytes(token);
    // Swapping with an empty vector releases the memory, where clear() would keep the capacity.
    std::vector<Record>().swap(records_);
    std::vector<std::uint32_t>().swap(postings_);
    slot_of_.clear();
    live_ = 0;
    token_number_.clear();
    std::vector<std::string>().swap(tokens_);
    std::vector<Postings>().swap(general_);
    for (auto& f : field_index_) std::vector<Postings>().swap(f);
    rebuild_received_ = count;
    records_.reserve(count);
    slot_of_.reserve(count);
    // About 26 per record of the program's own documents: room for a few
    // more, so a large list is not copied while it grows.
    postings_.reserve(count * 32);
}

// Adds the half-open range [from, to), cut to the length of the list. The index in the full list
// becomes the record's position, so each call needs the whole list, not a slice.
void SearchIndex::add_rebuild_entries(const qf::Json& entries, std::size_t from, std::size_t to)
{
    if (!entries.is_array()) return;
    to = std::min(to, entries.size());
    for (std::size_t i = from; i < to; ++i) add_entry(entries[i], i);
}

// Takes the figures get_stats reports for totals and rebuild time; they stay fixed until the next
// rebuild.
void SearchIndex::end_rebuild()
{
    total_entries_ = static_cast<std::int64_t>(live_);
    // Words still held by some record (an update leaves the words no record
    // holds any longer in the table, with no postings).
    total_terms_ = static_cast<std::int64_t>(
        std::count_if(general_.begin(), general_.end(), [](const Postings& p) { return !p.empty(); }));
    last_rebuild_ = Clock::now_seconds();
    ++build_count_;
    log().debug("[Index] Rebuilt " + std::to_string(rebuild_received_) + " entries in " +
                ms_text(elapsed_ms(rebuild_start_)) + "ms");
}

// Returns null for an unknown word; a known word may still have an empty list. Any other field
// name, including an empty one, means a search over all fields.
const SearchIndex::Postings* SearchIndex::lookup(std::string_view field, const std::string& token) const
{
    const auto number = find_token(token);
    if (!number) return nullptr;
    Field f = GENERAL_ONLY;
    if (field == "service") f = SERVICE;
    else if (field == "username") f = USERNAME;
    else if (field == "category") f = CATEGORY;
    else if (field == "tag") f = TAG;
    return f == GENERAL_ONLY ? &general_[*number] : &field_index_[f][*number];
}

SearchResults SearchIndex::entries() const
{
    SearchResults out;
    out.reserve(live_);
    for (std::uint32_t slot = 0; slot < records_.size(); ++slot) {
        if (records_[slot].alive) out.push_back(ref(slot));
    }
    return out;
}

// Every word of the query must occur in the record as a whole token, in any order. Empty queries
// and ones with an absent word return early and do not count in the search statistics.
SearchResults SearchIndex::search(std::string_view query, std::string_view field)
{
    const auto start = std::chrono::steady_clock::now();
    if (query.empty()) return entries();
    const std::vector<std::string> tokens = tokenize(query);
    // A query of separators only, such as "--", lists everything as an empty one does.
    if (tokens.empty()) return entries();

    // Postings of every token, smallest first; any absent token: no match.
    std::vector<const Postings*> lists;
    lists.reserve(tokens.size());
    for (const std::string& token : tokens) {
        const Postings* p = lookup(field, token);
        if (!p || p->empty()) return {};
        lists.push_back(p);
    }
    // The result can never be larger than the shortest list, so starting there keeps each
    // intersection small.
    std::sort(lists.begin(), lists.end(), [](const Postings* a, const Postings* b) { return a->size() < b->size(); });
    // A copy, as the index's own list must stay unchanged.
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
                // Ten points per query word found in the service name, even inside a longer word.
                // For "mail work", a service "Work Mail" scores 20, and a service "Mail" with
                // category "work" scores 10.
                if (service.find(token) != std::string::npos) relevance += 10;
            }
        }
        ranked.emplace_back(relevance, slot);
    }
    // Stable, so equal scores keep the ascending slot order of the intersection.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    SearchResults out;
    out.reserve(ranked.size());
    for (const auto& [relevance, slot] : ranked) out.push_back(ref(slot));

    const double ms = elapsed_ms(start);
    ++search_count_;
    // Running mean without stored samples: an average of 2 ms after one search and a new one of 4
    // ms give (2 * 1 + 4) / 2 = 3 ms.
    avg_search_time_ms_ = (avg_search_time_ms_ * static_cast<double>(search_count_ - 1) + ms) /
                          static_cast<double>(search_count_);
    log().debug("[Search] Query '" + std::string(query) + "' returned " + std::to_string(out.size()) +
                " results in " + ms_text(ms) + "ms");
    return out;
}

// Looks for the whole query as one substring of the service or username, so "hub" finds "GitHub"
// where search() needs the full word. An empty query matches every live record.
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

// Completes a single word: tokens hold only a-z and 0-9, so a prefix with a blank finds nothing,
// while an empty prefix matches every word in use.
std::vector<std::string> SearchIndex::get_suggestions(std::string_view prefix, std::size_t limit) const
{
    const std::string p = py_lower(prefix);
    std::vector<std::uint32_t> found;
    for (std::uint32_t k = 0; k < tokens_.size(); ++k) {
        if (!general_[k].empty() && tokens_[k].compare(0, p.size(), p) == 0) found.push_back(k);
    }
    // Words held by more records come first; ties keep the order in which the words were first
    // indexed.
    std::stable_sort(found.begin(), found.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return general_[a].size() > general_[b].size(); });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < found.size() && i < limit; ++i) out.push_back(tokens_[found[i]]);
    return out;
}

qf::Json SearchIndex::get_stats() const
{
    // An estimate from text lengths, not the memory in use: "mail" held by two records with
    // 36-byte ids counts 4 + 2 * 36 = 76.
    std::int64_t bytes = 0;
    for (std::uint32_t k = 0; k < tokens_.size(); ++k) {
        if (general_[k].empty()) continue;
        bytes += static_cast<std::int64_t>(tokens_[k].size());
        for (std::uint32_t slot : general_[k]) bytes += static_cast<std::int64_t>(records_[slot].id.size());
    }
    qf::Json stats = qf::Json::object();
    stats["total_entries"] = total_entries_;
    stats["total_terms"] = total_terms_;
    // Null until the first rebuild has ended.
    stats["last_rebuild"] = last_rebuild_ ? qf::Json(*last_rebuild_) : qf::Json(nullptr);
    stats["search_count"] = search_count_;
    stats["avg_search_time_ms"] = avg_search_time_ms_;
    stats["index_size_bytes"] = bytes;
    return stats;
}

// Created on the first call; all callers share the same index and its statistics.
SearchIndex& get_search_index()
{
    static SearchIndex index;
    return index;
}

}  // namespace qf::core
