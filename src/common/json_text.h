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
// The one-line form appended to `out`. A text written here may hold
// passwords: whenever a writer's text must grow, its old block is wiped
// before it is freed, so the only copy left is the text returned (or
// `out`), which the caller wipes when it holds secrets.
void json_dumps_into(std::string& out, const Json& value);
// The writers throw ValueError for nesting deeper than JSON_MAX_DEPTH.
// Indent-2 form, no final newline, [] and {} for empty containers.
std::string json_dumps_indent(const Json& value, int indent = 2);
// Any other layout.
std::string json_dumps_styled(const Json& value, const JsonStyle& style);

// Text form of one number, as the writer puts it in a file.
std::string json_number_text(double value);

// Python's dict.update on two objects: each member of `source` replaces the
// value of the member of that name in `target`, which keeps its place, or is
// appended. Time grows with the two sizes added, not multiplied. Throws
// TypeError when either is not an object.
void json_update(Json& target, const Json& source);

// Deepest nesting of arrays and objects that the reader takes and the writer
// writes (far above anything the program writes itself).
inline constexpr int JSON_MAX_DEPTH = 256;

// Reads UTF-8 JSON text (RFC 8259; a leading byte-order mark is passed over).
// Time and memory grow with the text's size only. A repeated member name
// keeps its first place and takes the last value. Non-negative integers read
// as unsigned, negative ones as signed, integers beyond 64 bits and numbers
// with a fraction or an exponent as doubles (too small ones as zero).
// Throws JSONDecodeError "<what>: line L column C (char N)" for malformed
// text, text that is not UTF-8, numbers too large for a double and nesting
// deeper than JSON_MAX_DEPTH. The message never quotes the text itself.
Json json_loads(std::string_view text);
// The same reading shared among up to `max_threads` threads (at most 8) when
// the text is large and its bulk is one array member of a top-level object,
// as in a vault document: same result, same errors as json_loads.
Json json_loads_parallel(std::string_view text, unsigned max_threads);

}  // namespace qf
