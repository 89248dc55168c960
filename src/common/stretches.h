// Work over a long list shared by a few threads: fn(part, from, to) runs over
// consecutive stretches of [0, count), one per part, on up to eight threads
// (the calling one included) when the list holds at least `per_thread` items
// per thread, else on the calling thread alone (stretch_parts() tells how
// many parts, for results kept per part). A thread that cannot start leaves
// its stretch to the calling one. fn must only read what the others write,
// or write its own stretch.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace qf {

inline std::size_t stretch_parts(std::size_t count, std::size_t per_thread)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(count / std::max<std::size_t>(per_thread, 1), 1, std::min<std::size_t>(cores, 8));
}

template <typename Fn>
void run_in_stretches(std::size_t count, std::size_t per_thread, const Fn& fn)
{
    const std::size_t parts = stretch_parts(count, per_thread);
    const auto run = [&](std::size_t part) { fn(part, count * part / parts, count * (part + 1) / parts); };
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    std::size_t started = 1;
    try {
        for (; started < parts; ++started) helpers.emplace_back(run, started);
    } catch (...) {
        // No thread to spare: this one takes the stretches left.
    }
    for (std::size_t part = started; part < parts; ++part) run(part);
    run(0);
    for (std::thread& h : helpers) h.join();
}

}  // namespace qf
