/*
 * Writes JSON values, text and bytes in Python's repr notation, names their Python types, and
 * checks text for well-formed UTF-8, on several threads when it is large. repr walks a value
 * recursively and quotes strings and keys through repr_text. Both public checks rest on
 * valid_utf8_from, which records the position, length and reason of a bad sequence in a Utf8Error;
 * utf8_decode_message needs that record together with the same text to word the failure. No state
 * is kept between calls.
 */
#include "sealcask/internal_text.h"

#include "common/json_text.h"
#include "sealcask/internal_threads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sealcask::detail {

const char* type_name(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::null: return "NoneType";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "float";
    case Json::value_t::string: return "str";
    case Json::value_t::array: return "list";
    case Json::value_t::object: return "dict";
    case Json::value_t::binary: return "bytes";
    case Json::value_t::discarded: break;
    }
    return "NoneType";
}

std::string repr_text(std::string_view s)
{
    const bool has_single = s.find('\'') != std::string_view::npos;
    const bool has_double = s.find('"') != std::string_view::npos;
    // Double quotes are used only when the text holds a single quote and no double one: it's
    // becomes "it's". With both kinds present the single quote delimits and is backslash-escaped
    // inside.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    for (unsigned char c : s) {
        if (c == static_cast<unsigned char>(quote) || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            // Bytes from 0x80 up are copied unchanged, so UTF-8 text stays readable here, whereas
            // repr_bytes escapes them.
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back(quote);
    return out;
}

std::string repr_bytes(std::string_view b)
{
    const bool has_single = b.find('\'') != std::string_view::npos;
    const bool has_double = b.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out = "b";
    out.push_back(quote);
    for (unsigned char c : b) {
        if (c == static_cast<unsigned char>(quote) || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7f) {
            // Four characters and the terminator fit in the buffer; the two bytes C3 A9 come out
            // as \xc3\xa9.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back(quote);
    return out;
}

std::string repr(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::null: return "None";
    case Json::value_t::boolean: return v.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    // Read as unsigned on its own: 18446744073709551615 would not fit the signed type of the case
    // above.
    case Json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_float: {
        const double d = v.get<double>();
        // NaN and the infinities have no JSON number form, so they are written here and only
        // finite values reach json_number_text.
        if (std::isnan(d)) return "nan";
        if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
        return qf::json_number_text(d);
    }
    case Json::value_t::string: return repr_text(v.get_ref<const std::string&>());
    case Json::value_t::array: {
        std::string out = "[";
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ", ";
            first = false;
            out += repr(item);
        }
        return out + "]";
    }
    // Keys come in the map's own iteration order, and nested values recurse, as in {'a': [1,
    // None]}; the call depth follows the nesting of the document.
    case Json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            out += repr_text(it.key());
            out += ": ";
            out += repr(it.value());
        }
        return out + "}";
    }
    case Json::value_t::binary: return "b''";
    case Json::value_t::discarded: break;
    }
    return "None";
}

namespace {

// Checks the sequences of `s` that start in [from, to) (`from` starts a
// sequence); the last one may run past `to`.
bool valid_utf8_from(std::string_view s, size_t from, size_t to, Utf8Error* error)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = from;
    auto fail = [&](size_t pos, size_t len, const char* reason) {
        if (error != nullptr) {
            error->position = pos;
            error->length = len;
            error->reason = reason;
        }
        return false;
    };
    while (i < to) {
        // ASCII runs, eight bytes at a time.
        while (i + 8 <= to) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // The mask tests the top bit of all eight bytes at once, so byte order does not
            // matter. A word with a non-ASCII byte is left to the code below, which steps over its
            // leading ASCII bytes one by one.
            if ((word & 0x8080808080808080ULL) != 0) break;
            i += 8;
        }
        if (i >= to) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t need;
        // Allowed range of the first continuation byte; later ones take the full 80 to BF. The
        // narrowed bounds refuse overlong forms (E0 80, F0 80) and values above U+10FFFF (F4 90).
        // C0, C1 and F5 to FF can start no sequence.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return fail(i, 1, "invalid start byte");
        }
        for (size_t k = 1; k <= need; ++k) {
            // Compared with the end of the whole text, not with `to`: a sequence cut by a stretch
            // boundary must fail as it would in a single pass, not as an end of data.
            if (i + k >= n) {
                return fail(i, n - i, "unexpected end of data");
            }
            const unsigned char cc = p[i + k];
            const unsigned char klo = (k == 1) ? lo : 0x80;
            const unsigned char khi = (k == 1) ? hi : 0xBF;
            if (cc < klo || cc > khi) {
                // The length covers the start byte and the continuation bytes accepted so far: E2
                // 82 41 fails at k = 2 and reports two bytes, leaving 41 out.
                return fail(i, k, "invalid continuation byte");
            }
        }
        i += need + 1;
    }
    return true;
}

// Text checked on several threads from this size on.
constexpr size_t SHARED_CHECK_MIN = size_t{1} << 20;

}  // namespace

bool valid_utf8(std::string_view s, Utf8Error* error)
{
    return valid_utf8_from(s, 0, s.size(), error);
}

bool valid_utf8_shared(std::string_view s, unsigned threads, Utf8Error* error)
{
    if (threads < 2 || s.size() < SHARED_CHECK_MIN) return valid_utf8(s, error);
    // Stretches start where a sequence starts (a byte that is not a
    // continuation byte): whatever comes before a start that is all well
    // formed ends right there, so a stretch checked from its start finds
    // what the whole-text check finds from there, and the first stretch
    // that fails holds the first error.
    std::vector<size_t> starts{0};
    // Four threads over 1 MiB propose cuts at 262144, 524288 and 786432. A cut moves past at most
    // three continuation bytes, the most a well-formed sequence has; if a fourth follows, the cut
    // is dropped and the previous stretch runs on.
    for (unsigned k = 1; k < threads; ++k) {
        size_t at = s.size() / threads * k;
        const size_t limit = std::min(s.size(), at + 4);
        while (at < limit && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
        if (at < limit && at > starts.back()) starts.push_back(at);
    }
    starts.push_back(s.size());
    const size_t stretches = starts.size() - 1;
    std::vector<Utf8Error> errors(stretches);
    // One char per stretch, not vector<bool>, whose packed bits would make neighbouring stretches
    // write to the same byte from different threads.
    std::vector<char> good(stretches, 1);
    run_stretches(stretches, [&](size_t k) { good[k] = valid_utf8_from(s, starts[k], starts[k + 1], &errors[k]); });
    // Scanned in text order, since several stretches may have failed and only the earliest error
    // matches that of valid_utf8.
    for (size_t k = 0; k < stretches; ++k) {
        if (!good[k]) {
            if (error != nullptr) *error = errors[k];
            return false;
        }
    }
    return true;
}

std::string utf8_decode_message(std::string_view s, const Utf8Error& error)
{
    char buf[160];
    if (error.length <= 1) {
        const auto byte = error.position < s.size() ? static_cast<unsigned char>(s[error.position]) : 0;
        std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s", byte,
                      error.position, error.reason);
    } else {
        // The printed range includes its last byte: position 5 with length 2 reads 5-6.
        std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode bytes in position %zu-%zu: %s", error.position,
                      error.position + error.length - 1, error.reason);
    }
    return buf;
}

}  // namespace sealcask::detail
