/*
 * Turns typed text into values: one function parses a whole number in a single pass over decoded
 * characters, the other cuts a text into trimmed lines. Both strip blanks through core::py_strip
 * and keep no state between calls.
 */
#include "generators/typed_input.h"

#include "core/pytext.h"

#include <QChar>

#include <limits>

namespace qf::generators {

std::optional<long long> parse_whole_number(std::string_view text)
{
    const std::u32string chars = core::to_u32(core::py_strip(text));
    std::size_t i = 0;
    bool negative = false;
    if (i < chars.size() && (chars[i] == U'+' || chars[i] == U'-')) {
        negative = chars[i] == U'-';
        ++i;
    }
    if (i >= chars.size()) return std::nullopt;
    // This is 2^63, one more than the largest long long and exactly the size of the smallest one.
    constexpr unsigned long long limit = static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1;
    unsigned long long magnitude = 0;
    bool overflow = false;
    bool previous_was_digit = false;
    for (; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == U'_') {
            // Only between two digits.
            if (!previous_was_digit || i + 1 >= chars.size() || chars[i + 1] == U'_') return std::nullopt;
            previous_was_digit = false;
            continue;
        }
        if (QChar::category(c) != QChar::Number_DecimalDigit) return std::nullopt;
        const int digit = QChar::digitValue(c);
        if (digit < 0) return std::nullopt;
        previous_was_digit = true;
        // After an overflow the loop goes on only to check the remaining characters, so a long
        // number with a stray letter at its end is still refused.
        if (overflow) continue;
        // Tests before multiplying, so that magnitude x 10 + digit never exceeds the limit or
        // wraps.
        if (magnitude > (limit - static_cast<unsigned>(digit)) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + static_cast<unsigned>(digit);
    }
    if (!previous_was_digit) return std::nullopt;
    // A magnitude equal to the limit saturates here too: negating it after a cast to long long
    // would not work, and for a minus sign the smallest value is the exact answer.
    if (overflow || magnitude >= limit) {
        return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    }
    return negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
}

std::vector<std::string> nonblank_lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The last line sets start to size + 1, which ends the loop. With "<=", an empty text or a
    // final "\n" yields one more empty line, dropped below.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = core::py_strip(text.substr(start, end - start));
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace qf::generators
