// What a generator page hands to the main window for the vault: a plain map
// with `site`, `password`, `category`, `tag` and `notes`; the coherent page
// adds `user` (empty) and `metadata` (`created_date`, `expiry_date`,
// `validity_days`, `system`, `profile`). The main window only checks that it
// is a map and keeps it in its single pending slot; the vault page reads it.
#pragma once

#include "common/json_text.h"

#include <string>

namespace qf::app {

using GeneratorPayload = qf::Json;

// The common fields, in their order.
inline GeneratorPayload make_generator_payload(const std::string& site, const std::string& password,
                                               const std::string& category = {}, const std::string& tag = {},
                                               const std::string& notes = {})
{
    GeneratorPayload payload = qf::Json::object();
    payload["site"] = site;
    payload["password"] = password;
    payload["category"] = category;
    payload["tag"] = tag;
    payload["notes"] = notes;
    return payload;
}

}  // namespace qf::app
