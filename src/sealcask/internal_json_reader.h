// Fast reader of JSON text into an ordered document, for the sealed file and
// the vault document (several megabytes each; opening must cost little next
// to the key derivation).
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace sealcask::detail {

// Reads UTF-8 JSON text (RFC 8259). Gives the same document as the program's
// JSON reader (qf::json_loads), which it falls back to for anything it does
// not take itself, so errors are that reader's JSONDecodeError.
nlohmann::ordered_json read_json(std::string_view text);

}  // namespace sealcask::detail
