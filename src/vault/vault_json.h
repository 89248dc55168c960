// Tolerant reads of the plain maps the vault document is made of.
#pragma once

#include "common/json_text.h"

#include <QString>

#include <string_view>

namespace qf::vault {

// Text value of `key`: a text as it is, a number or flag in its text form,
// an empty text for a missing key, null or a container.
QString json_text(const Json& map, std::string_view key);
// Whether json_text(map, key) is not empty, or holds more than blanks,
// read without making the text (for a password or a one-time-code secret,
// which must not be copied to be tested).
bool json_has_text(const Json& map, std::string_view key);
bool json_has_non_blank_text(const Json& map, std::string_view key);
// Truth of `key`: flags as they are, numbers non-zero, texts non-empty.
bool json_flag(const Json& map, std::string_view key);

}  // namespace qf::vault
