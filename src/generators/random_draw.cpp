/*
 * Builds a character set from the chosen classes and draws passwords from such a set, one random
 * index per character.
 */
#include "generators/random_draw.h"

#include "core/crypto_basics.h"

namespace qf::generators {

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
    // Must come first: an empty set has no index to draw, and a negative length cast to size_t
    // would make reserve ask for a huge size.
    if (charset.empty() || length <= 0) return out;
    out.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) out += charset[core::secure_randbelow(static_cast<std::uint32_t>(charset.size()))];
    return out;
}

}  // namespace qf::generators
