// Truth of a stored JSON value, as the program's stores have always read
// their flags: false for false, null, 0, "" and empty containers; true for
// anything else (a text "false" included).
#pragma once

#include "common/json_text.h"

#include <string>

namespace qf::vault {

inline bool json_truth(const Json& v)
{
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return !v.empty();
}

}  // namespace qf::vault
