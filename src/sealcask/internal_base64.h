// Base64 encoding into a buffer the caller laid out (the sealed file's text
// is built once, its Base64 ciphertext written straight into its place).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sealcask::detail {

// Characters of the padded Base64 form of n bytes.
constexpr std::size_t b64_length(std::size_t n) { return (n + 2) / 3 * 4; }

// Writes the padded Base64 form of `in` (b64_length(in.size()) characters)
// at `out`.
void b64_encode_into(char* out, std::string_view in);

// _b64d of a large text on up to `threads` threads: the same bytes, and the
// same error for a text it refuses.
std::string b64_decode_shared(std::string_view s, unsigned threads);

}  // namespace sealcask::detail
