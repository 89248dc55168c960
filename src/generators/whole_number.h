// Reading a whole number typed by the user, by the rules of Python's int()
// on a text: blanks around are ignored, one optional sign, decimal digits of
// any script, single underscores between digits. "5.0", "abc" and "" are not
// whole numbers. A number too large for 64 bits is still a whole number: it
// saturates at the largest (or smallest) value, so range checks still hold.
#pragma once

#include <optional>
#include <string_view>

namespace qf::generators {

std::optional<long long> parse_whole_number(std::string_view text);

}  // namespace qf::generators
