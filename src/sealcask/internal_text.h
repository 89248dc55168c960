// Text helpers for the library's messages: the value type names and printed
// forms the messages quote ("'int' object ...", "'14'", "None"), and UTF-8
// checks.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace sealcask::detail {

using Json = nlohmann::ordered_json;

// "NoneType", "bool", "int", "float", "str", "list", "dict".
const char* type_name(const Json& v);
// Printed form of a value: None, True, 13, 14.5, '14', [1, 2], {'a': 1}.
std::string repr(const Json& v);
// Printed form of a text: 'abc' (or "it's").
std::string repr_text(std::string_view s);
// Printed form of bytes: b'\x00A'.
std::string repr_bytes(std::string_view b);

struct Utf8Error {
    std::size_t position = 0;   // byte offset of the bad sequence
    std::size_t length = 1;     // bytes in it
    const char* reason = "";    // "invalid start byte", ...
};
// True when s is well-formed UTF-8 (no surrogates, no overlong forms).
bool valid_utf8(std::string_view s, Utf8Error* error = nullptr);
// The same check of a large text on up to `threads` threads: the same answer
// and the same first error.
bool valid_utf8_shared(std::string_view s, unsigned threads, Utf8Error* error = nullptr);
// "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"
std::string utf8_decode_message(std::string_view s, const Utf8Error& error);

}  // namespace sealcask::detail
