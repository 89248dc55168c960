// Reading what the user typed into the generator pages' fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::generators {

// A whole number by the rules of Python's int() on a text: blanks around are
// ignored, one optional sign, decimal digits of any script, single
// underscores between digits. "5.0", "abc" and "" are not whole numbers. A
// number too large for 64 bits is still a whole number: it saturates at the
// largest (or smallest) value, so range checks still hold.
std::optional<long long> parse_whole_number(std::string_view text);

// The lines of a multi-line text ("\n" separated), each with blanks
// stripped, empty ones dropped.
std::vector<std::string> nonblank_lines(std::string_view text);

}  // namespace qf::generators
