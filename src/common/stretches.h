// Work over a long list shared by a few threads: fn(from, to) runs over
// consecutive stretches of [0, count), on up to eight threads (the calling
// one included) when the list holds at least `per_thread` items per thread,
// else on the calling thread alone. A thread that cannot start leaves its
// stretch to the calling one. fn must only read what the others write, or
// write its own stretch.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace qf {

template <typename Fn>
void run_in_stretches(std::size_t count, std::size_t per_thread, const Fn& fn)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts = std::clamp<std::size_t>(count / std::max<std::size_t>(per_thread, 1), 1,
                                                      std::min<std::size_t>(cores, 8));
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    std::size_t started = 1;
    try {
        for (; started < parts; ++started) {
            helpers.emplace_back(fn, count * started / parts, count * (started + 1) / parts);
        }
    } catch (...) {
        // No thread to spare: this one takes the stretches left.
    }
    for (std::size_t t = started; t < parts; ++t) fn(count * t / parts, count * (t + 1) / parts);
    fn(std::size_t{0}, count / parts);
    for (std::thread& h : helpers) h.join();
}

}  // namespace qf
