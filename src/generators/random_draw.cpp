#include "generators/random_draw.h"

#include <QRandomGenerator>

#include <limits>
#include <stdexcept>

namespace qf::generators {

std::uint32_t secure_index(std::uint32_t n)
{
    if (n == 0) throw std::invalid_argument("secure_index: empty range");
    // Largest multiple of n that fits: values at or above it would favour
    // the low results, so they are drawn again.
    const std::uint64_t span = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
    const std::uint64_t limit = span - span % n;
    for (;;) {
        const std::uint32_t value = QRandomGenerator::system()->generate();
        if (value < limit) return static_cast<std::uint32_t>(value % n);
    }
}

std::string build_charset(bool lower, bool upper, bool digits, bool symbols, std::string_view remove)
{
    std::string set;
    if (lower) set += RANDOM_LOWER;
    if (upper) set += RANDOM_UPPER;
    if (digits) set += RANDOM_DIGITS;
    if (symbols) set += RANDOM_SYMBOLS;
    std::string out;
    for (char c : set) {
        if (remove.find(c) == std::string_view::npos) out += c;
    }
    return out;
}

std::string draw_password(std::string_view charset, int length)
{
    std::string out;
    if (charset.empty() || length <= 0) return out;
    out.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) out += charset[secure_index(static_cast<std::uint32_t>(charset.size()))];
    return out;
}

}  // namespace qf::generators
