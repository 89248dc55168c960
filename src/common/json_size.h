// The size of a document's one-line JSON text, counted without writing it
// (json_text.h writes it).
#pragma once

#include "common/json_text.h"

#include <cstddef>

namespace qf {

// The size in bytes of json_dumps(value), without writing the text.
std::size_t json_dumps_size(const Json& value);

}  // namespace qf
