// Base64 of the vault file's byte fields: a strict, fast encoder and the
// lenient decoder the file reader has always used (characters outside the
// alphabet skipped, "=" at the start of a group skipped, decoding stops at
// the padding that completes a group).
#include "common/large_buffer.h"
#include "sealcask/internal_base64.h"
#include "sealcask/sealcask.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace sealcask {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char NOT_B64 = 0xFF;

constexpr std::array<unsigned char, 256> make_decode_table()
{
    std::array<unsigned char, 256> t{};
    for (auto& v : t) v = NOT_B64;
    for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(ALPHABET[i])] = i;
    return t;
}
constexpr auto DECODE = make_decode_table();

// Two output characters per 12 input bits, looked up at once.
struct PairTable {
    std::array<char, 4096 * 2> chars{};
    constexpr PairTable()
    {
        for (int i = 0; i < 4096; ++i) {
            chars[static_cast<size_t>(2 * i)] = ALPHABET[i >> 6];
            chars[static_cast<size_t>(2 * i + 1)] = ALPHABET[i & 63];
        }
    }
};
constexpr PairTable PAIRS;

// Decodes the code point starting at s[i] for the encoding error message.
std::string escape_char(std::string_view s, size_t i, size_t* len)
{
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xC0 && c < 0xE0) { cp = c & 0x1F; n = 2; }
    else if (c >= 0xE0 && c < 0xF0) { cp = c & 0x0F; n = 3; }
    else if (c >= 0xF0 && c < 0xF8) { cp = c & 0x07; n = 4; }
    if (i + n > s.size()) n = 1;
    if (n > 1) {
        for (size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) { n = 1; cp = c; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
    }
    *len = n;
    char buf[16];
    if (cp < 0x100) std::snprintf(buf, sizeof buf, "\\x%02x", cp);
    else if (cp < 0x10000) std::snprintf(buf, sizeof buf, "\\u%04x", cp);
    else std::snprintf(buf, sizeof buf, "\\U%08x", cp);
    return buf;
}

// The text is taken as ASCII: any other character fails like the ASCII codec.
[[noreturn]] void fail_not_ascii(std::string_view s, size_t first)
{
    size_t chars_before = 0;
    for (size_t i = 0; i < first; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++chars_before;
    }
    size_t len = 0;
    std::string first_char = escape_char(s, first, &len);
    // Run of consecutive characters outside ASCII.
    size_t run = 1;
    for (size_t i = first + len; i < s.size() && static_cast<unsigned char>(s[i]) >= 0x80;) {
        size_t l = 0;
        escape_char(s, i, &l);
        i += l;
        ++run;
    }
    std::string msg;
    if (run == 1) {
        msg = "'ascii' codec can't encode character '" + first_char + "' in position " +
              std::to_string(chars_before) + ": ordinal not in range(128)";
    } else {
        msg = "'ascii' codec can't encode characters in position " + std::to_string(chars_before) + "-" +
              std::to_string(chars_before + run - 1) + ": ordinal not in range(128)";
    }
    throw qf::UnicodeEncodeError(msg);
}

}  // namespace

namespace detail {

void b64_encode_into(char* o, std::string_view b)
{
    const auto* in = reinterpret_cast<const unsigned char*>(b.data());
    const size_t n = b.size();
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        const char* hi = &PAIRS.chars[(v >> 12) * 2];
        const char* lo = &PAIRS.chars[(v & 0xFFF) * 2];
        o[0] = hi[0];
        o[1] = hi[1];
        o[2] = lo[0];
        o[3] = lo[1];
        o += 4;
    }
    if (i + 1 == n) {
        const uint32_t v = uint32_t{in[i]} << 16;
        o[0] = ALPHABET[(v >> 18) & 63];
        o[1] = ALPHABET[(v >> 12) & 63];
        o[2] = '=';
        o[3] = '=';
    } else if (i + 2 == n) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8);
        o[0] = ALPHABET[(v >> 18) & 63];
        o[1] = ALPHABET[(v >> 12) & 63];
        o[2] = ALPHABET[(v >> 6) & 63];
        o[3] = '=';
    }
}

}  // namespace detail

std::string _b64e(std::string_view b)
{
    std::string out(detail::b64_length(b.size()), '\0');
    detail::b64_encode_into(out.data(), b);
    return out;
}

std::string _b64d(std::string_view s)
{
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    std::string out;
    out.resize(n / 4 * 3 + 3);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    auto* const start = o;

    size_t i = 0;
    // Fast path: clean groups of four data characters.
    while (i + 4 <= n) {
        const unsigned a = DECODE[in[i]], b = DECODE[in[i + 1]], c = DECODE[in[i + 2]], d = DECODE[in[i + 3]];
        if ((a | b | c | d) & 0x80) break;
        const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
        o += 3;
        i += 4;
    }

    // General path, one character at a time.
    int quad_pos = 0;
    int pads = 0;
    unsigned left = 0;
    for (; i < n; ++i) {
        const unsigned char ch = in[i];
        if (ch >= 0x80) fail_not_ascii(s, i);
        if (ch == '=') {
            // Padding completes a group of two or three data characters and
            // ends the text; elsewhere it is skipped.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) {
                // Anything after it must still be ASCII.
                for (size_t k = i + 1; k < n; ++k) {
                    if (in[k] >= 0x80) fail_not_ascii(s, k);
                }
                out.resize(static_cast<size_t>(o - start));
                return out;
            }
            continue;
        }
        const unsigned v = DECODE[ch];
        if (v == NOT_B64) continue;
        pads = 0;
        switch (quad_pos) {
        case 0:
            quad_pos = 1;
            left = v;
            break;
        case 1:
            quad_pos = 2;
            *o++ = static_cast<unsigned char>((left << 2) | (v >> 4));
            left = v & 0x0F;
            break;
        case 2:
            quad_pos = 3;
            *o++ = static_cast<unsigned char>((left << 4) | (v >> 2));
            left = v & 0x03;
            break;
        default:
            quad_pos = 0;
            *o++ = static_cast<unsigned char>((left << 6) | v);
            left = 0;
            break;
        }
    }
    if (quad_pos == 1) {
        const auto decoded = static_cast<size_t>(o - start);
        throw qf::Base64DecodeError("Invalid base64-encoded string: number of data characters (" +
                                    std::to_string(decoded / 3 * 4 + 1) +
                                    ") cannot be 1 more than a multiple of 4");
    }
    if (quad_pos != 0) {
        throw qf::Base64DecodeError("Incorrect padding");
    }
    out.resize(static_cast<size_t>(o - start));
    return out;
}

namespace detail {
namespace {

// Decodes clean groups of four data characters; false at the first other
// character.
bool decode_clean(std::string_view s, unsigned char* o)
{
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i + 4 <= s.size(); i += 4) {
        const unsigned a = DECODE[in[i]], b = DECODE[in[i + 1]], c = DECODE[in[i + 2]], d = DECODE[in[i + 3]];
        if ((a | b | c | d) & 0x80) return false;
        const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
        o += 3;
    }
    return true;
}

// Text decoded on several threads from this size on.
constexpr size_t SHARED_DECODE_MIN = size_t{1} << 20;
// About this much at the end of such a text is decoded as a whole text ends
// (its padding and anything after it).
constexpr size_t SHARED_DECODE_TAIL = 4096;

}  // namespace

std::string b64_decode_shared(std::string_view s, unsigned threads)
{
    if (threads < 2 || s.size() < SHARED_DECODE_MIN) return _b64d(s);
    // Stretches of whole groups, one per thread (this one's included), all
    // of which must be clean groups (as a sealed file's are); the last few
    // groups are decoded as a whole text ends. Anything else, and any
    // failure, is left to the one-thread decoding, which gives the same
    // bytes and the exact error.
    const size_t per = (s.size() - SHARED_DECODE_TAIL) / threads / 4 * 4;
    const size_t last = per * threads;
    std::string out;
    out.reserve(s.size() / 4 * 3 + 3);  // the tail is added without moving the rest
    qf::resize_large_buffer(out, last / 4 * 3);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::vector<char> clean(threads, 0);
    const auto decode_stretch = [&](size_t k) { clean[k] = decode_clean(s.substr(k * per, per), o + k * per / 4 * 3); };
    std::string tail;
    bool tail_good = false;
    {
        std::vector<std::thread> workers;
        try {
            for (size_t k = 0; k + 1 < threads; ++k) workers.emplace_back(decode_stretch, k);
        } catch (...) {
            for (auto& w : workers) w.join();
            return _b64d(s);
        }
        decode_stretch(threads - 1);
        try {
            tail = _b64d(s.substr(last));
            tail_good = true;
        } catch (...) {
            // Decoded again below, where the error names its true position.
        }
        for (auto& w : workers) w.join();
    }
    if (!tail_good || std::find(clean.begin(), clean.end(), 0) != clean.end()) return _b64d(s);
    out += tail;
    return out;
}

}  // namespace detail

}  // namespace sealcask
