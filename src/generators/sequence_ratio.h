// Ratcliff/Obershelp "gestalt" similarity of two texts, counted in Unicode
// characters, exactly as the platform's sequence matcher computes it:
//
// - the longest common run is found first; among runs of one length the one
//   that starts earliest in the first text wins, then earliest in the second;
// - the search is repeated on the parts left and right of that run until no
//   common character is left;
// - when the second text has 200 characters or more, characters occurring
//   more than (length / 100) + 1 times in it are "popular": they are left out
//   of the search, and the run found without them is then lengthened over
//   equal characters (popular ones included) at both ends;
// - ratio = 2 * matched / (len(first) + len(second)), 1.0 for two empty texts.
//
// No character is ever ignored otherwise. Pure functions, no state.
#pragma once

#include <cstddef>
#include <string_view>

namespace qf::generators {

// Number of characters the matching blocks cover.
std::size_t sequence_match_count(std::u32string_view first, std::u32string_view second);

// The ratio described above.
double sequence_ratio(std::u32string_view first, std::u32string_view second);

}  // namespace qf::generators
