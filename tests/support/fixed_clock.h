// The program clock held still for a scope: at a local date and time, at an
// ISO text, or at a Unix time; the real clock comes back when it ends.
#pragma once

#include "core/clock.h"

#include <QDateTime>

namespace qf::testing {

class FixedClock {
public:
    explicit FixedClock(const QDateTime& when) { core::Clock::set_fixed(when); }
    explicit FixedClock(const char* iso) : FixedClock(QDateTime::fromString(iso, Qt::ISODate)) {}
    ~FixedClock() { core::Clock::reset(); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

// Puts the real clock back when it ends, whatever the test set meanwhile.
struct ClockGuard {
    ClockGuard() = default;
    ~ClockGuard() { core::Clock::reset(); }
    ClockGuard(const ClockGuard&) = delete;
    ClockGuard& operator=(const ClockGuard&) = delete;
};

// The program clock at a Unix time, in seconds (until reset).
inline void set_unix_time(qint64 seconds)
{
    core::Clock::set_source([seconds] { return seconds * 1000000; });
}

}  // namespace qf::testing
