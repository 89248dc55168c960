// The program's one JSON reader: a single pass over the text that builds the
// ordered document directly. Its cost is bounded by the input's size:
//   - nesting deeper than JSON_MAX_DEPTH is refused as soon as it is met, so
//     neither the stack nor the memory grows with a text of brackets;
//   - an object's members are gathered in a list, with a hash of their names
//     once the object holds more than a few, so each member costs the same
//     whatever the object's size (a repeated name keeps its first place and
//     takes the last value);
//   - strings are scanned eight bytes at a time and checked to be UTF-8.
// Values are those the nlohmann reader gives (unsigned for non-negative
// integers, signed for negative ones, a fraction for integers beyond 64 bits)
// and errors name the position the way Python's reader does.
#include "common/json_text.h"

#include "common/errors.h"
#include "common/large_buffer.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qf {
namespace {

using Member = std::pair<std::string, Json>;
using MemberList = std::vector<Member>;

// Thrown inside the reader; turned into JSONDecodeError with the position.
struct Failure {
    const char* message;
    const char* at;
};

// Runs of plain bytes this long or longer are copied into memory faulted in
// large pages (common/large_buffer.h).
constexpr std::size_t LARGE_RUN = std::size_t{8} << 20;
// Objects with more members than this look names up in a hash.
constexpr std::size_t LINEAR_LOOKUP_LIMIT = 32;
// Room left in a document's top-level object for members added later: an
// ordered object that grows copies its members (their names are constant),
// so a first new member would otherwise copy a whole vault's entries.
constexpr std::size_t TOP_LEVEL_SPARE_MEMBERS = 4;

// Hash and equality of member indices, by the name of the member they point
// at (the list may grow and move its strings; indices stay valid).
struct NameHash {
    const MemberList* list;
    std::size_t operator()(std::size_t i) const { return std::hash<std::string>{}((*list)[i].first); }
};
struct NameEqual {
    const MemberList* list;
    bool operator()(std::size_t a, std::size_t b) const { return (*list)[a].first == (*list)[b].first; }
};
using NameSet = std::unordered_set<std::size_t, NameHash, NameEqual>;

// Length of the well-formed UTF-8 sequence at p (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when it is not one.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end)
{
    const unsigned c = p[0];
    const auto left = static_cast<std::size_t>(end - p);
    auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (c == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

class Reader {
public:
    explicit Reader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size())
    {
        // One member list per nesting level; the capacity is fixed so that a
        // level's list never moves while deeper levels are being read.
        levels_.reserve(JSON_MAX_DEPTH + 1);
    }

    Json document()
    {
        // A byte-order mark at the very start is passed over.
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        skip_blank();
        Json v = value(0);
        skip_blank();
        if (p_ != end_) throw Failure{"Extra data", p_};
        return v;
    }

    const char* begin() const { return begin_; }

    // One value starting at `at` (its first byte, no blanks before it), read
    // as the sequential reading does inside a container of nesting `depth`;
    // `*stop` is set to the byte after it.
    Json value_at(const char* at, int depth, const char** stop)
    {
        p_ = at;
        Json v = value(depth);
        *stop = p_;
        return v;
    }

private:
    const char* begin_;
    const char* p_;
    const char* end_;
    std::vector<MemberList> levels_;

    void skip_blank()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    void literal(const char* word, std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) {
            throw Failure{"Expecting value", p_};
        }
        p_ += n;
    }

    Json value(int depth)
    {
        if (p_ == end_) throw Failure{"Expecting value", p_};
        switch (*p_) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': return Json(string());
        case 't': literal("true", 4); return Json(true);
        case 'f': literal("false", 5); return Json(false);
        case 'n': literal("null", 4); return Json(nullptr);
        default: return number();
        }
    }

    void check_depth(int depth) const
    {
        static_assert(JSON_MAX_DEPTH == 256, "the message below names the limit");
        if (depth > JSON_MAX_DEPTH) throw Failure{"Nesting deeper than 256 levels", p_};
    }

    Json object(int depth)
    {
        check_depth(depth);
        ++p_;  // '{'
        if (levels_.size() < static_cast<std::size_t>(depth)) levels_.resize(static_cast<std::size_t>(depth));
        MemberList& list = levels_[static_cast<std::size_t>(depth - 1)];
        list.clear();
        skip_blank();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return Json::object();
        }
        // Built only once the object outgrows a linear look-up.
        std::unique_ptr<NameSet> names;
        for (;;) {
            skip_blank();
            if (p_ == end_ || *p_ != '"') throw Failure{"Expecting property name enclosed in double quotes", p_};
            list.emplace_back(string(), Json());
            skip_blank();
            if (p_ == end_ || *p_ != ':') throw Failure{"Expecting ':' delimiter", p_};
            ++p_;
            skip_blank();
            Json v = value(depth);
            const std::size_t index = list.size() - 1;
            std::size_t earlier = index;
            if (names) {
                const auto [it, added] = names->insert(index);
                if (!added) earlier = *it;
            } else {
                for (std::size_t i = 0; i < index; ++i) {
                    if (list[i].first == list[index].first) {
                        earlier = i;
                        break;
                    }
                }
                if (earlier == index && list.size() > LINEAR_LOOKUP_LIMIT) {
                    names = std::make_unique<NameSet>(list.size() * 2, NameHash{&list}, NameEqual{&list});
                    for (std::size_t i = 0; i < list.size(); ++i) names->insert(i);
                }
            }
            if (earlier != index) {
                // A repeated name keeps its first place and takes the last value.
                list[earlier].second = std::move(v);
                list.pop_back();
            } else {
                list.back().second = std::move(v);
            }
            skip_blank();
            if (p_ == end_) throw Failure{"Expecting ',' delimiter", p_};
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                break;
            }
            throw Failure{"Expecting ',' delimiter", p_};
        }
        names.reset();
        Json obj = Json::object();
        auto& map = *obj.get_ptr<Json::object_t*>();
        map.reserve(list.size() + (depth == 1 ? TOP_LEVEL_SPARE_MEMBERS : 0));
        for (auto& m : list) map.emplace_back(std::move(m.first), std::move(m.second));
        list.clear();
        return obj;
    }

    Json array(int depth)
    {
        check_depth(depth);
        ++p_;  // '['
        Json arr = Json::array();
        auto& items = *arr.get_ptr<Json::array_t*>();
        skip_blank();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return arr;
        }
        for (;;) {
            skip_blank();
            items.push_back(value(depth));
            skip_blank();
            if (p_ == end_) throw Failure{"Expecting ',' delimiter", p_};
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                break;
            }
            throw Failure{"Expecting ',' delimiter", p_};
        }
        return arr;
    }

    static bool plain_word(std::uint64_t w)
    {
        // True when none of the 8 bytes is '"', '\\' or below 0x20.
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
        const std::uint64_t quote = has_zero(w ^ (ones * '"'));
        const std::uint64_t slash = has_zero(w ^ (ones * '\\'));
        const std::uint64_t control = (w - ones * 0x20) & ~w & highs;
        return (quote | slash | control) == 0;
    }

    static unsigned hex4(const char* s)
    {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s[i];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else throw Failure{"Invalid \\uXXXX escape", s - 2};
        }
        return v;
    }

    static void put_utf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Copies a run of plain bytes (no quote, backslash or control character),
    // checking that its non-ASCII bytes are UTF-8.
    void copy_plain(std::string& out, const char* from, const char* to)
    {
        const auto* u = reinterpret_cast<const unsigned char*>(from);
        const auto* e = reinterpret_cast<const unsigned char*>(to);
        // ASCII runs eight bytes at a time.
        while (e - u >= 8) {
            std::uint64_t w;
            std::memcpy(&w, u, 8);
            if ((w & 0x8080808080808080ULL) != 0) break;
            u += 8;
        }
        while (u != e) {
            if (*u < 0x80) {
                ++u;
                continue;
            }
            const std::size_t n = utf8_sequence(u, e);
            if (n == 0) throw Failure{"Invalid UTF-8 byte", reinterpret_cast<const char*>(u)};
            u += n;
        }
        const auto n = static_cast<std::size_t>(to - from);
        if (n >= LARGE_RUN) {
            // A whole file's Base64 text, say: fresh memory in large pages.
            const std::size_t at = out.size();
            resize_large_buffer(out, at + n);
            std::memcpy(out.data() + at, from, n);
            return;
        }
        out.append(from, to);
    }

    std::string string()
    {
        const char* opening = p_;
        ++p_;  // opening quote
        std::string out;
        for (;;) {
            const char* run = p_;
            while (end_ - p_ >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p_, 8);
                if (!plain_word(w)) break;
                p_ += 8;
            }
            while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
            copy_plain(out, run, p_);
            if (p_ == end_) throw Failure{"Unterminated string starting at", opening};
            const char c = *p_;
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c != '\\') throw Failure{"Invalid control character at", p_};
            if (end_ - p_ < 2) throw Failure{"Unterminated string starting at", opening};
            const char e = p_[1];
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                const char* escape = p_;
                if (end_ - p_ < 6) throw Failure{"Invalid \\uXXXX escape", escape};
                unsigned cp = hex4(p_ + 2);
                if (cp >= 0xDC00 && cp <= 0xDFFF) throw Failure{"Invalid \\uXXXX escape (lone surrogate)", escape};
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end_ - p_ < 12 || p_[6] != '\\' || p_[7] != 'u') {
                        throw Failure{"Invalid \\uXXXX escape (lone surrogate)", escape};
                    }
                    const unsigned lo = hex4(p_ + 8);
                    if (lo < 0xDC00 || lo > 0xDFFF) throw Failure{"Invalid \\uXXXX escape (lone surrogate)", escape};
                    p_ += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                put_utf8(out, cp);
                p_ += 4;
                break;
            }
            default: throw Failure{"Invalid \\escape", p_};
            }
            p_ += 2;
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // A fraction too large or too small for a double: too small reads as
    // zero (as strtod gives it), too large is refused.
    static Json out_of_range(const char* start, const char* end)
    {
        const char* q = start;
        const bool negative = *q == '-';
        if (negative) ++q;
        // Decimal exponent of the first significant digit.
        long long lead = 0;
        bool found = false;
        long long int_digits = 0;
        for (; q != end && digit(*q); ++q) {
            if (!found && *q != '0') found = true;
            if (found) ++int_digits;
        }
        if (found) {
            lead = int_digits - 1;
        } else if (q != end && *q == '.') {
            long long zeros = 0;
            for (++q; q != end && digit(*q); ++q) {
                if (*q != '0') {
                    found = true;
                    break;
                }
                ++zeros;
            }
            lead = -(zeros + 1);
        }
        while (q != end && *q != 'e' && *q != 'E') ++q;
        long long exponent = 0;
        if (q != end) {
            ++q;
            bool minus = false;
            if (*q == '+' || *q == '-') minus = *q++ == '-';
            for (; q != end; ++q) {
                if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
            }
            if (minus) exponent = -exponent;
        }
        if (!found || lead + exponent < 0) return Json(negative ? -0.0 : 0.0);
        throw Failure{"Number out of range", start};
    }

    Json number()
    {
        const char* start = p_;
        bool integer = true;
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_) throw Failure{"Expecting value", start};
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && digit(*p_)) ++p_;
        } else {
            throw Failure{"Expecting value", start};
        }
        if (p_ != end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_ || !digit(*p_)) throw Failure{"Expecting value", start};
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !digit(*p_)) throw Failure{"Expecting value", start};
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        if (integer) {
            if (*start == '-') {
                std::int64_t i = 0;
                const auto r = std::from_chars(start, p_, i);
                if (r.ec == std::errc() && r.ptr == p_) return Json(i);
            } else {
                std::uint64_t u = 0;
                const auto r = std::from_chars(start, p_, u);
                if (r.ec == std::errc() && r.ptr == p_) return Json(u);
            }
            // Beyond 64 bits: read as a fraction.
        }
        double d = 0;
        const auto r = std::from_chars(start, p_, d);
        if (r.ec == std::errc::result_out_of_range) return out_of_range(start, p_);
        if (r.ec != std::errc() || r.ptr != p_) throw Failure{"Expecting value", start};
        return Json(d);
    }
};

// "<message>: line L column C (char N)", counting characters (not bytes)
// as Python's reader does.
std::string located(const char* message, std::string_view text, const char* at)
{
    const auto offset = static_cast<std::size_t>(at - text.data());
    std::size_t line = 1;
    std::size_t chars = 0;
    std::size_t line_start_chars = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        ++chars;
        if (c == '\n') {
            ++line;
            line_start_chars = chars;
        }
    }
    return std::string(message) + ": line " + std::to_string(line) + " column " +
           std::to_string(chars - line_start_chars + 1) + " (char " + std::to_string(chars) + ")";
}

// ---------------------------------------------------------------------------
// The same reading shared among threads, for a large document whose bulk is
// one array member of its top-level object (the vault's "entries").
//
// The array's items are read in segments: the first segment starts at the
// true first item; every other one starts at a guessed item boundary (the
// first "}, {" or "," after an even share of the text). Each segment reads
// items one after the other until it reaches or passes the next segment's
// start. A segment whose reading reaches the next start exactly proves that
// start to be a true item boundary, so what was read from there is what a
// sequential reading gives; a passed start was a wrong guess, and the
// reading goes on from where the true chain stands. Anything unusual (a
// failure anywhere on the true chain, an odd shape) makes the caller read the
// text sequentially, so the result and the errors are always those of
// json_loads.

constexpr std::size_t PARALLEL_MIN_TEXT = 256 * 1024;
constexpr std::size_t PARALLEL_MIN_SEGMENT = 64 * 1024;
constexpr unsigned PARALLEL_MAX_THREADS = 8;
constexpr unsigned PARALLEL_SEGMENTS_PER_THREAD = 4;

const char* skip_blanks(const char* p, const char* end)
{
    while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    return p;
}

struct Segment {
    enum Outcome { Linked, Passed, Ended, Failed };
    const char* start = nullptr;
    const char* limit = nullptr;  // the next segment's start; nullptr: read to the array's end
    std::vector<Json> items;
    Outcome outcome = Failed;
    const char* stop = nullptr;   // where the reading stopped
};

// Reads the items of an array from `seg.start` (an item's first byte) on.
void read_segment(std::string_view text, Segment& seg)
{
    const char* end = text.data() + text.size();
    try {
        Reader reader(text);
        const char* p = seg.start;
        for (;;) {
            if (seg.limit != nullptr && p >= seg.limit) {
                seg.outcome = p == seg.limit ? Segment::Linked : Segment::Passed;
                seg.stop = p;
                return;
            }
            const char* after = nullptr;
            // Items of an array that is a member of the top-level object.
            seg.items.push_back(reader.value_at(p, 2, &after));
            p = skip_blanks(after, end);
            if (p == end) break;
            if (*p == ',') {
                p = skip_blanks(p + 1, end);
                continue;
            }
            if (*p == ']') {
                seg.outcome = Segment::Ended;
                seg.stop = p + 1;
                return;
            }
            break;
        }
    } catch (...) {
        // Falls through: the segment is marked Failed and the caller reads
        // the whole text again, where the failure gets its exact report.
    }
    seg.outcome = Segment::Failed;
}

// First guessed item start at or after `from`, or nullptr.
const char* guess_item_start(const char* from, const char* end)
{
    const std::string_view rest(from, static_cast<std::size_t>(end - from));
    const std::size_t window = std::min<std::size_t>(rest.size(), 64 * 1024);
    for (std::size_t i = rest.find('}'); i != std::string_view::npos && i < window; i = rest.find('}', i + 1)) {
        const char* q = skip_blanks(from + i + 1, end);
        if (q == end || *q != ',') continue;
        q = skip_blanks(q + 1, end);
        if (q != end && *q == '{') return q;
    }
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return nullptr;
    const char* q = skip_blanks(from + comma + 1, end);
    return q == end ? nullptr : q;
}

// The array whose '[' is at `open`; nothing when the reading must be left to
// the sequential reader.
std::optional<Json> read_array_shared(std::string_view text, const char* open, unsigned threads, const char** stop)
{
    const char* end = text.data() + text.size();
    const char* first = skip_blanks(open + 1, end);
    if (first == end || *first == ']') return std::nullopt;
    const auto span = static_cast<std::size_t>(end - first);
    // Several segments per thread, taken in turn: stretches of the same size
    // do not take the same time (memory first touched, longer items), and
    // a thread that finishes early takes the next one.
    const unsigned count = static_cast<unsigned>(
        std::min<std::size_t>(std::size_t{threads} * PARALLEL_SEGMENTS_PER_THREAD, span / PARALLEL_MIN_SEGMENT));
    std::vector<Segment> segments(1);
    segments[0].start = first;
    for (unsigned k = 1; k < count; ++k) {
        const char* guess = guess_item_start(first + span * k / count, end);
        if (guess != nullptr && guess > segments.back().start) {
            segments.back().limit = guess;
            segments.emplace_back().start = guess;
        }
    }
    {
        std::atomic<std::size_t> next_segment{0};
        auto read_in_turn = [&] {
            for (std::size_t k = next_segment++; k < segments.size(); k = next_segment++) read_segment(text, segments[k]);
        };
        const std::size_t helpers = std::min<std::size_t>(threads, segments.size()) - 1;
        std::vector<std::thread> workers;
        workers.reserve(helpers);
        try {
            for (std::size_t k = 0; k < helpers; ++k) workers.emplace_back(read_in_turn);
        } catch (...) {
            // No thread to spare: the threads running share the segments.
        }
        read_in_turn();
        for (auto& w : workers) w.join();
    }

    // Follow the true chain.
    Json array = Json::array();
    auto& items = *array.get_ptr<Json::array_t*>();
    std::size_t total = 0;
    for (const auto& seg : segments) total += seg.items.size();
    items.reserve(total);
    std::size_t k = 0;
    Segment* current = &segments[0];
    Segment tail;  // a stretch read here after a wrong guess
    for (;;) {
        if (current->outcome == Segment::Failed) return std::nullopt;
        for (auto& item : current->items) items.push_back(std::move(item));
        current->items.clear();
        if (current->outcome == Segment::Ended) {
            *stop = current->stop;
            return array;
        }
        if (current->outcome == Segment::Linked) {
            ++k;
            current = &segments[k];
            continue;
        }
        // Passed: the next guess was wrong; read on up to the first later
        // guess still ahead (or to the end).
        const char* from = current->stop;
        std::size_t next = k + 1;
        while (next < segments.size() && segments[next].start <= from) ++next;
        tail = Segment{};
        tail.start = from;
        tail.limit = next < segments.size() ? segments[next].start : nullptr;
        read_segment(text, tail);
        if (tail.outcome == Segment::Linked) {
            for (auto& item : tail.items) items.push_back(std::move(item));
            k = next;
            current = &segments[k];
            continue;
        }
        k = next - 1;
        current = &tail;
    }
}

// The whole document, or nothing when it must be read sequentially.
std::optional<Json> read_document_shared(std::string_view text, unsigned threads)
{
    const char* end = text.data() + text.size();
    const char* p = text.data();
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    p = skip_blanks(p, end);
    if (p == end || *p != '{') return std::nullopt;
    p = skip_blanks(p + 1, end);
    Reader reader(text);
    MemberList members;
    bool shared = false;
    for (;;) {
        if (p == end || *p != '"') return std::nullopt;
        const char* after = nullptr;
        const Json name = reader.value_at(p, 1, &after);
        p = skip_blanks(after, end);
        if (p == end || *p != ':') return std::nullopt;
        p = skip_blanks(p + 1, end);
        Json value;
        if (!shared && p != end && *p == '[' && static_cast<std::size_t>(end - p) >= PARALLEL_MIN_TEXT / 2) {
            auto array = read_array_shared(text, p, threads, &after);
            if (!array) return std::nullopt;
            value = std::move(*array);
            shared = true;
        } else {
            value = reader.value_at(p, 1, &after);
        }
        // A repeated name keeps its first place and takes the last value.
        const std::string& key = name.get_ref<const std::string&>();
        const auto earlier = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.first == key; });
        if (earlier != members.end()) {
            earlier->second = std::move(value);
        } else {
            members.emplace_back(key, std::move(value));
        }
        p = skip_blanks(after, end);
        if (p == end) return std::nullopt;
        if (*p == ',') {
            p = skip_blanks(p + 1, end);
            continue;
        }
        if (*p != '}') return std::nullopt;
        ++p;
        break;
    }
    if (skip_blanks(p, end) != end) return std::nullopt;
    // Built once at its final size: growing an ordered object copies its
    // members (their names are constant), large values included.
    Json doc = Json::object();
    auto& map = *doc.get_ptr<Json::object_t*>();
    map.reserve(members.size() + TOP_LEVEL_SPARE_MEMBERS);
    for (auto& m : members) map.emplace_back(std::move(m.first), std::move(m.second));
    return doc;
}

}  // namespace

Json json_loads(std::string_view text)
{
    Reader reader(text);
    try {
        return reader.document();
    } catch (const Failure& f) {
        throw JSONDecodeError(located(f.message, text, f.at));
    }
}

Json json_loads_parallel(std::string_view text, unsigned max_threads)
{
    const unsigned threads = std::min(max_threads, PARALLEL_MAX_THREADS);
    if (threads > 1 && text.size() >= PARALLEL_MIN_TEXT) {
        try {
            if (auto doc = read_document_shared(text, threads)) return std::move(*doc);
        } catch (...) {
            // Read again below, where any failure gets its exact report.
        }
    }
    return json_loads(text);
}

}  // namespace qf
