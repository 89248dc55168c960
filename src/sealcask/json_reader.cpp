// A single-pass recursive reader building nlohmann::ordered_json directly:
// strings are scanned eight bytes at a time and object members are gathered
// first, then moved into a map of exactly the right size. Input it does not
// take (malformed text, very deep nesting, numbers beyond 64 bits) is handed
// to the program's JSON reader, which either reads it or reports the error.
#include "sealcask/internal_json_reader.h"

#include "common/json_text.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace sealcask::detail {
namespace {

using Json = nlohmann::ordered_json;

// Thrown from any depth to give up on the fast path. It carries no reason, because read_json
// catches it and lets the other reader produce the result or the error.
struct NotTaken {};

// Bounds the recursion and also sizes members_. Objects and arrays count alike: 500 nested
// brackets are read, the 501st throws NotTaken.
constexpr int MAX_DEPTH = 500;

// One forward pass over a text it does not own, so the text must outlive the reader. Each parsing
// method starts at the first character of its item and leaves p_ just past it; blanks between
// items are skipped by the callers.
class Reader {
public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size())
    {
        // Never reallocated while a level's list is in use.
        members_.reserve(MAX_DEPTH + 1);
    }

    Json document()
    {
        skip_blank();
        Json v = value(0);
        skip_blank();
        // Anything but blanks after the top-level value, as in {} x, refuses the whole text.
        if (p_ != end_) throw NotTaken{};
        return v;
    }

private:
    const char* p_;
    const char* end_;
    // Members of the objects being read, one list per nesting level.
    std::vector<std::vector<std::pair<std::string, Json>>> members_;

    void skip_blank()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    void expect(char c)
    {
        if (p_ == end_ || *p_ != c) throw NotTaken{};
        ++p_;
    }

    void literal(const char* word, size_t n)
    {
        // The length is compared first so that memcmp cannot read past end_. What follows the word
        // is left to the caller: truex fails when the next token is looked for.
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) throw NotTaken{};
        p_ += n;
    }

    // depth is the number of containers already open around this value; a container passes its own
    // depth, one more, on to its children.
    Json value(int depth)
    {
        if (p_ == end_) throw NotTaken{};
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

    Json object(int depth)
    {
        if (depth > MAX_DEPTH) throw NotTaken{};
        ++p_;  // '{'
        // An outer object still holds a reference to its own list while this runs. The space
        // reserved in the constructor covers every permitted depth, so this resize does not move
        // the lists. Arrays use up a level too: the object in [{}] has depth 2 and uses
        // members_[1].
        if (members_.size() < static_cast<size_t>(depth)) members_.resize(static_cast<size_t>(depth));
        auto& list = members_[static_cast<size_t>(depth - 1)];
        list.clear();
        skip_blank();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return Json::object();
        }
        for (;;) {
            // A comma leads back here, where a quote is required, so a trailing comma as in
            // {"a":1,} is refused.
            skip_blank();
            if (p_ == end_ || *p_ != '"') throw NotTaken{};
            std::string key = string();
            skip_blank();
            expect(':');
            skip_blank();
            Json v = value(depth);
            // A repeated key keeps its first place and takes the last value.
            bool repeated = false;
            // Linear search over the members so far: {"a":1,"b":2,"a":3} ends as a = 3, b = 2.
            for (auto& m : list) {
                if (m.first == key) {
                    m.second = std::move(v);
                    repeated = true;
                    break;
                }
            }
            if (!repeated) list.emplace_back(std::move(key), std::move(v));
            skip_blank();
            if (p_ == end_) throw NotTaken{};
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                break;
            }
            throw NotTaken{};
        }
        Json obj = Json::object();
        auto& map = *obj.get_ptr<Json::object_t*>();
        map.reserve(list.size());
        // emplace_back appends without looking for an equal key, which is sound only because the
        // loop above has already merged repeated names.
        for (auto& m : list) map.emplace_back(std::move(m.first), std::move(m.second));
        list.clear();
        return obj;
    }

    Json array(int depth)
    {
        if (depth > MAX_DEPTH) throw NotTaken{};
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
            // After a trailing comma value() meets the closing bracket, which number() refuses.
            items.push_back(value(depth));
            skip_blank();
            if (p_ == end_) throw NotTaken{};
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                break;
            }
            throw NotTaken{};
        }
        return arr;
    }

    static bool plain_word(std::uint64_t w)
    {
        // True when none of the 8 bytes is '"', '\\' or below 0x20.
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        // Subtracting 1 from a zero byte borrows and sets its high bit, while ~x drops bytes whose
        // high bit was already set. A quote xor 0x22 is 0 and is flagged; 0x1F minus 0x20 gives
        // 0xFF and is flagged as control; 0xC3 is not. A borrow can wrongly flag a byte only above
        // a real hit, so the answer for the whole word stays exact.
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
        const std::uint64_t quote = has_zero(w ^ (ones * '"'));
        const std::uint64_t slash = has_zero(w ^ (ones * '\\'));
        const std::uint64_t control = (w - ones * 0x20) & ~w & highs;
        return (quote | slash | control) == 0;
    }

    // Reads exactly four hex digits of either case, 00e9 giving 0xE9. The caller must have checked
    // that four bytes remain.
    static unsigned hex4(const char* s)
    {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s[i];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else throw NotTaken{};
        }
        return v;
    }

    // Appends one code point in one to four bytes: 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC.
    // The caller has already joined surrogate pairs, so cp is at most 0x10FFFF and not a
    // surrogate.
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

    // The text is known to be UTF-8 already: bytes above 0x7f are copied.
    std::string string()
    {
        ++p_;  // opening quote
        const char* start = p_;
        while (end_ - p_ >= 8) {
            std::uint64_t w;
            // memcpy because p_ may have any alignment. A word with a hit is not consumed; the
            // byte loop below finds the exact place in it and also covers the last seven bytes or
            // fewer.
            std::memcpy(&w, p_, 8);
            if (!plain_word(w)) break;
            p_ += 8;
        }
        while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
        if (p_ == end_) throw NotTaken{};
        // The plain run is copied at once; a string without escapes is then already at its closing
        // quote and skips the loop.
        std::string out(start, p_);
        while (*p_ != '"') {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c < 0x20) throw NotTaken{};
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                // The loop condition reads *p_, so each path back to it must first rule out end_.
                if (++p_ == end_) throw NotTaken{};
                continue;
            }
            if (end_ - p_ < 2) throw NotTaken{};
            const char e = p_[1];
            p_ += 2;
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
                if (end_ - p_ < 4) throw NotTaken{};
                unsigned cp = hex4(p_);
                p_ += 4;
                if (cp >= 0xDC00 && cp <= 0xDFFF) throw NotTaken{};  // lone low surrogate
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') throw NotTaken{};
                    const unsigned lo = hex4(p_ + 2);
                    if (lo < 0xDC00 || lo > 0xDFFF) throw NotTaken{};
                    p_ += 6;
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                put_utf8(out, cp);
                break;
            }
            default: throw NotTaken{};
            }
            if (p_ == end_) throw NotTaken{};
        }
        ++p_;  // closing quote
        return out;
    }

    Json number()
    {
        const char* start = p_;
        bool integer = true;
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_) throw NotTaken{};
        if (*p_ == '0') {
            // Nothing more is taken after a leading zero, so 012 reads as 0 and the caller then
            // refuses the 1.
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            throw NotTaken{};
        }
        if (p_ != end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') throw NotTaken{};
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') throw NotTaken{};
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (integer) {
            // Like the program's reader: non-negative integers unsigned,
            // negative ones signed.
            if (*start == '-') {
                // from_chars reports overflow instead of wrapping, so -9223372036854775808 is the
                // lowest integer kept here and 18446744073709551615, in the other branch, the
                // highest.
                std::int64_t i = 0;
                const auto r = std::from_chars(start, p_, i);
                if (r.ec == std::errc() && r.ptr == p_) return Json(i);
            } else {
                std::uint64_t u = 0;
                const auto r = std::from_chars(start, p_, u);
                if (r.ec == std::errc() && r.ptr == p_) return Json(u);
            }
            throw NotTaken{};  // beyond 64 bits
        }
        double d = 0;
        const auto r = std::from_chars(start, p_, d);
        // A value outside the range of double, such as 1e999, also goes to the other reader.
        if (r.ec != std::errc() || r.ptr != p_) throw NotTaken{};
        return Json(d);
    }
};

}  // namespace

// The text must already be valid UTF-8, since the fast path copies high bytes unchecked. The
// fallback starts again from the beginning, and the partly built document is dropped; exceptions
// other than NotTaken pass through to the caller.
nlohmann::ordered_json read_json(std::string_view text)
{
    try {
        return Reader(text).document();
    } catch (const NotTaken&) {
        return qf::json_loads(text);
    }
}

}  // namespace sealcask::detail
