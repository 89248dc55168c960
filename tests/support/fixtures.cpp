/*
 * Finds test fixtures and reads them whole as bytes, from the folder named by QF_TEST_FIXTURES or,
 * when that is unset or empty, the compiled-in one.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qf::testing {

std::filesystem::path fixtures_dir()
{
    if (const char* root = std::getenv("QF_TEST_FIXTURES"); root != nullptr && *root != '\0') return root;
    return QF_FIXTURES_DIR;
}

std::filesystem::path fixture_path(const std::string& relative) { return fixtures_dir() / relative; }

std::string fixture_bytes(const std::string& relative)
{
    const std::filesystem::path path = fixture_path(relative);
    std::ifstream in(path, std::ios::binary);
    // This does not stop the test: a missing file is reported and an empty string returned.
    EXPECT_TRUE(in.good()) << "missing fixture " << path;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace qf::testing
