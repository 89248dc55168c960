// Export files of other programs, kept under tests/fixtures/components.
#pragma once

#include "components/imported_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qf::components::testing {

inline std::filesystem::path fixture_path(const std::string& name)
{
    const char* root = std::getenv("QF_TEST_FIXTURES");
    std::filesystem::path dir;
    if (root != nullptr) {
        dir = root;
    } else {  // run by hand, outside CTest
        dir = std::filesystem::path(__FILE__).parent_path() / ".." / "fixtures";
    }
    return dir / "components" / name;
}

inline std::string fixture_bytes(const std::string& name)
{
    std::ifstream in(fixture_path(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace qf::components::testing

namespace qf::components {
inline void PrintTo(const ImportedEntry& e, std::ostream* os)
{
    *os << "{service=" << ::testing::PrintToString(e.service) << " site=" << ::testing::PrintToString(e.site)
        << " username=" << ::testing::PrintToString(e.username) << " password=" << ::testing::PrintToString(e.password)
        << " note=" << ::testing::PrintToString(e.note) << " category=" << ::testing::PrintToString(e.category)
        << " totp=" << ::testing::PrintToString(e.totp_secret) << " favorite=" << e.favorite << "}";
}
}  // namespace qf::components
