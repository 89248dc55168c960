/*
 * Looks up one key in a vault record and converts what it finds to text, a whole number or a truth
 * value. The three converters share find_field, which reduces a non-map record and a missing key
 * to the same null pointer; entry_first_text builds on entry_text.
 */
#include "analysis/entry_fields.h"

#include "core/pytext.h"

#include <cmath>

namespace qf::analysis {

namespace {

// The pointer leads into `entry` itself, so it holds only while the record lives unchanged. A key
// holding null still gives a non-null pointer.
const Json* find_field(const Json& entry, std::string_view key)
{
    if (!entry.is_object()) return nullptr;
    const auto it = entry.find(key);
    return it == entry.end() ? nullptr : &*it;
}

}  // namespace

std::string entry_text(const Json& entry, std::string_view key, std::string_view fallback)
{
    const Json* v = find_field(entry, key);
    if (!v || v->is_null()) return std::string(fallback);
    if (v->is_string()) return v->get<std::string>();
    return core::py_str(*v);
}

long long entry_int(const Json& entry, std::string_view key)
{
    const Json* v = find_field(entry, key);
    if (!v) return 0;
    if (v->is_number_integer()) return v->get<long long>();
    if (v->is_number_unsigned()) return static_cast<long long>(v->get<unsigned long long>());
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // 2.9 gives 2 and -2.9 gives -2; NaN and infinity give 0.
        return std::isfinite(d) ? static_cast<long long>(std::trunc(d)) : 0;
    }
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    return 0;
}

bool entry_truthy(const Json& entry, std::string_view key)
{
    const Json* v = find_field(entry, key);
    if (!v) return false;
    switch (v->type()) {
    case Json::value_t::boolean: return v->get<bool>();
    case Json::value_t::number_integer: return v->get<long long>() != 0;
    case Json::value_t::number_unsigned: return v->get<unsigned long long>() != 0;
    case Json::value_t::number_float: return v->get<double>() != 0.0;
    case Json::value_t::string: return !v->get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !v->empty();
    default: return false;
    }
}

std::string entry_first_text(const Json& entry, std::string_view first, std::string_view second)
{
    // A null first field reads as "" and yields to the second, but 0 reads as "0" and wins.
    std::string text = entry_text(entry, first);
    if (!text.empty()) return text;
    return entry_text(entry, second);
}

}  // namespace qf::analysis
