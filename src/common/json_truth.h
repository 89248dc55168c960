// Truth of a stored JSON value, as Python tests a value in a condition. One
// rule for every reader of flags and marks: the settings' flag rule, the
// backup index, the vault document and its stores, the importers and the
// sealing library.
#pragma once

#include "common/json_text.h"

namespace qf {

// False for null, false, 0, 0.0, the empty text and empty arrays and
// objects; true for everything else (the text "false" included).
bool json_truth(const Json& v);

// The history file's marks: as json_truth, except that an array or an
// object counts as true even when empty.
bool json_truth_containers_true(const Json& v);

}  // namespace qf
