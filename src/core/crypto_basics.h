// Low-level rules shared by every unit that digests, compares or draws
// secrets: SHA-256 in hexadecimal, comparison in constant time, and draws
// from the operating system's secure source without modulo bias.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qf::core {

// SHA-256 of the bytes as 64 lower-case hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

// Whether the two byte strings are equal, in time that depends on neither
// their content nor their lengths (their SHA-256 digests are compared with
// a constant-time comparison; the digests are wiped afterwards).
bool equal_constant_time(std::string_view a, std::string_view b);

// A whole number in [0, n), every value equally likely (draws from the
// incomplete last block are drawn again). Throws qf::ValueError when n is
// 0 and qf::RuntimeError when the secure source fails.
std::uint32_t secure_randbelow(std::uint32_t n);

// `n` bytes from the secure source. Throws qf::RuntimeError when it fails.
std::string secure_random_bytes(std::size_t n);

}  // namespace qf::core
