// Tolerant reads of vault entry fields shared by the analysis units (the
// analytics, the audit report and the PDF report). Every reader accepts a
// record that is not a map, a missing key and a value of another kind.
#pragma once

#include "common/json_text.h"

#include <string>
#include <string_view>

namespace qf::analysis {

// The field's text; `fallback` when the record is not a map, the key is
// missing or holds null; any other non-text value in its Python text form
// (42 -> "42", true -> "True").
std::string entry_text(const Json& entry, std::string_view key, std::string_view fallback = {});

// The field as a whole number: integers as they are, fractions cut toward
// zero, booleans as 0/1; 0 for anything else.
long long entry_int(const Json& entry, std::string_view key);

// Python truth of a field: missing, null, false, 0, "" and empty containers
// are false.
bool entry_truthy(const Json& entry, std::string_view key);

// The first of `first` and `second` whose text is not empty ("" when both
// are).
std::string entry_first_text(const Json& entry, std::string_view first, std::string_view second);

}  // namespace qf::analysis
