/*
 * Builds every reading from a base, the installed source or else the system clock, plus an offset
 * moved by advance_seconds. now and now_seconds both derive from now_micros, and one mutex guards
 * source and offset together.
 */
#include "core/clock.h"

#include <chrono>
#include <mutex>

namespace qf::core {
namespace {

std::mutex g_mutex;
std::function<qint64()> g_source;
qint64 g_offset_micros = 0;

qint64 system_micros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

qint64 Clock::now_micros()
{
    // The source runs with this non-recursive mutex held, so it must not call back into Clock.
    std::lock_guard<std::mutex> lock(g_mutex);
    const qint64 base = g_source ? g_source() : system_micros();
    return base + g_offset_micros;
}

QDateTime Clock::now()
{
    return QDateTime::fromMSecsSinceEpoch(now_micros() / 1000);
}

double Clock::now_seconds()
{
    return static_cast<double>(now_micros()) / 1e6;
}

void Clock::set_source(std::function<qint64()> source)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_source = std::move(source);
    // A new source starts without earlier advances, so set_fixed reads back exactly the given
    // time.
    g_offset_micros = 0;
}

void Clock::set_fixed(const QDateTime& when)
{
    const qint64 micros = when.toMSecsSinceEpoch() * 1000;
    set_source([micros] { return micros; });
}

void Clock::advance_seconds(double seconds)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_offset_micros += static_cast<qint64>(seconds * 1e6);
}

void Clock::reset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_source = nullptr;
    g_offset_micros = 0;
}

}  // namespace qf::core
