// Shared helpers of the analysis tests: a fixed program clock and small
// vault records.
#pragma once

#include "common/json_text.h"
#include "support/fixed_clock.h"

#include <QDateTime>

#include <string>

namespace qf::testing {


// A vault entry with a service and a password, plus any other fields.
inline Json entry(const std::string& service, const std::string& password, Json extra = Json::object())
{
    Json e = {{"service", service}, {"password", password}};
    for (auto it = extra.begin(); it != extra.end(); ++it) e[it.key()] = it.value();
    return e;
}

}  // namespace qf::testing
