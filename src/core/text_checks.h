// Checks on outside text shared by the import readers and the merge of
// another vault file.
#pragma once

#include <string_view>

namespace qf::core {

// Throws qf::UnicodeDecodeError ("'utf-8' codec can't decode byte 0xff in
// position 3: invalid start byte") unless `bytes` are well-formed UTF-8.
void check_utf8(std::string_view bytes);

// A favourite column's text: "", "0", "false", "no" and "off" (any case,
// blanks around ignored) are false, any other text is true.
bool favorite_from_text(std::string_view text);

}  // namespace qf::core
