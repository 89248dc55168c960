// The test fixtures' folder (tests/fixtures) and its files, found from any
// working folder: the variable QF_TEST_FIXTURES when set, else the absolute
// path the build compiled in.
#pragma once

#include <filesystem>
#include <string>

namespace qf::testing {

std::filesystem::path fixtures_dir();

// Path of `relative` (for example "sealcask/v1.qfv") below the fixtures' folder.
std::filesystem::path fixture_path(const std::string& relative);

// Bytes of a fixture; records a test failure (and returns an empty text)
// when the file cannot be read.
std::string fixture_bytes(const std::string& relative);

}  // namespace qf::testing
