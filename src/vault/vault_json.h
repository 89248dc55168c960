// Tolerant reads of the plain maps the vault document is made of.
#pragma once

#include "common/json_text.h"

#include <QString>

#include <string_view>

namespace qf::vault {

// Text value of `key`: a text as it is, a number or flag in its text form,
// an empty text for a missing key, null or a container.
QString json_text(const Json& map, std::string_view key);
// Truth of `key`: flags as they are, numbers non-zero, texts non-empty.
bool json_flag(const Json& map, std::string_view key);

}  // namespace qf::vault
