// Uniform secure draws for the password generators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qf::generators {

inline constexpr std::string_view RANDOM_LOWER = "abcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view RANDOM_UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view RANDOM_DIGITS = "0123456789";
inline constexpr std::string_view RANDOM_SYMBOLS = "!@#$%&*?+-=_:";

// The classes that are on, in the order lower, upper, digits, symbols, with
// every character of `remove` taken out.
std::string build_charset(bool lower, bool upper, bool digits, bool symbols, std::string_view remove = {});

// `length` characters of the (single-byte) `charset`, each drawn uniformly
// and independently (core::secure_randbelow). Empty when the set is empty or the length not positive.
std::string draw_password(std::string_view charset, int length);

}  // namespace qf::generators
