// Shared by the one-time code tests: the RFC 6238 test key and a clock set
// to a chosen Unix time.
#pragma once

#include "core/clock.h"

#include <QString>

namespace qf::vault::test {

// RFC 6238 SHA-1 key "12345678901234567890" in Base32.
inline const QString kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

struct ClockGuard {
    ~ClockGuard() { qf::core::Clock::reset(); }
};

inline void set_unix_time(qint64 seconds)
{
    qf::core::Clock::set_source([seconds] { return seconds * 1000000; });
}

}  // namespace qf::vault::test
