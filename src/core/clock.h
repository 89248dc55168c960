// The program's clock. Locks, backups, rotations and relative times read the
// time here, so tests can set it.
#pragma once

#include <QDateTime>

#include <functional>

namespace qf::core {

class Clock {
public:
    // Local wall-clock time (QDateTime keeps milliseconds; see now_micros).
    static QDateTime now();
    // Microseconds since the epoch.
    static qint64 now_micros();
    // Seconds since the epoch as a fraction.
    static double now_seconds();

    // Test seams: readings come from `source` (microseconds since the epoch)
    // until reset() is called.
    static void set_source(std::function<qint64()> source);
    static void set_fixed(const QDateTime& when);
    static void advance_seconds(double seconds);
    static void reset();
};

}  // namespace qf::core
