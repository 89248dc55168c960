// Reading a vault file's key-derivation parameters from the front of its
// text, before the whole file has been read, so the derivation can start at
// once.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace sealcask::detail {

// The "kdf" member of the file's top-level object when it comes within the
// first 64 KiB of the text, after members whose names hold no escape; the
// value as the JSON reader gives it. Nothing when the front of the text has
// another shape or the member cannot be read; nothing here is an error: the
// full reading of the file decides.
std::optional<nlohmann::ordered_json> leading_kdf(std::string_view raw);

}  // namespace sealcask::detail
