/*
 * Checks that bytes are well-formed UTF-8, one sequence at a time, and reads a yes/no column by
 * ruling out a short list of negative words.
 */
#include "core/text_checks.h"

#include "common/errors.h"
#include "core/pytext.h"

#include <cstdio>
#include <string>

namespace qf::core {

void check_utf8(std::string_view bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // Always throws, so code after a call can rely on the check having passed. The callers pass
    // the lead byte's position, even when a later byte is the wrong one.
    const auto fail = [&](std::size_t pos, const char* reason) {
        char head[96];
        std::snprintf(head, sizeof head, "'utf-8' codec can't decode byte 0x%02x in position %zu: ", b[pos], pos);
        throw qf::UnicodeDecodeError(std::string(head) + reason);
    };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) len = 3;
        else if (c >= 0xF0 && c <= 0xF4) len = 4;
        else fail(i, "invalid start byte");
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= n) fail(i, "unexpected end of data");
            const unsigned char d = b[i + k];
            unsigned char lo = 0x80;
            unsigned char hi = 0xBF;
            // The second byte has tighter limits after four lead bytes: E0 and F0 exclude overlong
            // forms, ED excludes surrogates, F4 excludes values above U+10FFFF.
            if (k == 1) {
                if (c == 0xE0) lo = 0xA0;
                else if (c == 0xED) hi = 0x9F;
                else if (c == 0xF0) lo = 0x90;
                else if (c == 0xF4) hi = 0x8F;
            }
            if (d < lo || d > hi) fail(i, "invalid continuation byte");
        }
        i += len;
    }
}

bool favorite_from_text(std::string_view text)
{
    const std::string t = core::py_lower(core::py_strip(text));
    return !(t.empty() || t == "0" || t == "false" || t == "no" || t == "off");
}

}  // namespace qf::core
