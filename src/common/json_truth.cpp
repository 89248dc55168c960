/*
 * Maps a JSON value to true or false by its type; the second function answers for arrays and
 * objects itself and leaves the other types to the first.
 */
#include "common/json_truth.h"

#include <cstdint>
#include <string>

namespace qf {

bool json_truth(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer: return v.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
    // -0.0 equals 0.0 and is false; NaN differs from it and is true.
    case Json::value_t::number_float: return v.get<double>() != 0.0;
    case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !v.empty();
    case Json::value_t::binary: return !v.get_binary().empty();
    case Json::value_t::discarded: break;
    }
    return false;
}

bool json_truth_containers_true(const Json& v)
{
    return v.is_structured() || json_truth(v);
}

}  // namespace qf
