// The one writer of JSON text for every file the program owns.
//
// Two forms are used: one line with ", " and ": " between items (the sealed
// vault file), and an indent-2 form (settings, history, indexes, stores).
// Both write non-ASCII as raw UTF-8, escape control characters as \u00xx
// (lower-case hex), never escape "/", and write fractions in the shortest
// form that reads back as a fraction (1.0, 0.25, 1e+16).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace qf {

using Json = nlohmann::ordered_json;

struct JsonStyle {
    int indent = -1;               // < 0: everything on one line
    std::string_view item_separator = ", ";
    std::string_view key_separator = ": ";
};

// One-line form: {"a": 1, "b": [1, 2]}
std::string json_dumps(const Json& value);
// Indent-2 form, no final newline, [] and {} for empty containers.
std::string json_dumps_indent(const Json& value, int indent = 2);
// Any other layout.
std::string json_dumps_styled(const Json& value, const JsonStyle& style);

// Text form of one number, as the writer puts it in a file.
std::string json_number_text(double value);

// Parses JSON text; throws JSONDecodeError (with the parser's message) on
// malformed text.
Json json_loads(std::string_view text);

}  // namespace qf
