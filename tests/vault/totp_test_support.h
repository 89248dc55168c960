// Shared by the one-time code tests: the RFC 6238 test key and a clock set
// to a chosen Unix time.
#pragma once

#include "support/fixed_clock.h"

#include <QString>

namespace qf::vault::test {

// RFC 6238 SHA-1 key "12345678901234567890" in Base32.
inline const QString kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

using qf::testing::ClockGuard;
using qf::testing::set_unix_time;

}  // namespace qf::vault::test
