// Export files of other programs, kept under tests/fixtures/components.
#pragma once

#include "components/imported_entry.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qf::components::testing {

// Names are relative to the components folder: "chrome.csv" becomes "components/chrome.csv" under
// the shared fixtures.
inline std::filesystem::path fixture_path(const std::string& name)
{
    return qf::testing::fixture_path("components/" + name);
}

inline std::string fixture_bytes(const std::string& name) { return qf::testing::fixture_bytes("components/" + name); }

}  // namespace qf::components::testing

namespace qf::components {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of ImportedEntry, not in the testing one. PrintToString quotes and escapes each text, which
// makes empty values and control characters visible in a failure.
inline void PrintTo(const ImportedEntry& e, std::ostream* os)
{
    *os << "{service=" << ::testing::PrintToString(e.service) << " site=" << ::testing::PrintToString(e.site)
        << " username=" << ::testing::PrintToString(e.username) << " password=" << ::testing::PrintToString(e.password)
        << " note=" << ::testing::PrintToString(e.note) << " category=" << ::testing::PrintToString(e.category)
        << " totp=" << ::testing::PrintToString(e.totp_secret) << " favorite=" << e.favorite << "}";
}
}  // namespace qf::components
