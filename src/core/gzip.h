// gzip streams (RFC 1952) of backups.
//
// A large input is compressed on several threads, as parallel gzip tools
// do: it is cut into pieces of GZIP_PIECE_BYTES, each piece is deflated on
// its own with the 32 KiB before it as its dictionary and ends on a byte
// boundary (a sync flush), and the pieces, their checksums combined, make
// one member with one header and one trailer. Any gzip reader reads it as
// the whole input; an input of one piece gives exactly zlib's own stream.
// The pieces do not depend on the number of threads: the same input and
// level always give the same bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qf::core {

inline constexpr std::size_t GZIP_PIECE_BYTES = 1 << 20;

// gzip stream (RFC 1952) of `data` at the given zlib level (9: best).
std::string gzip_compress(std::string_view data, int level = 9);
// The same stream handed to `sink` part by part, in order, as the pieces
// are done (the whole compressed stream is never held at once). Throws
// qf::RuntimeError when zlib fails, and what `sink` throws.
void gzip_compress_to(std::string_view data, int level, const std::function<void(std::string_view)>& sink);
// Bytes of a gzip stream (all members). Throws qf::ValueError on a damaged
// or truncated stream.
std::string gzip_decompress(std::string_view data);

}  // namespace qf::core
