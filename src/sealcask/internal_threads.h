// Work shared out over threads: stretch 0 runs on the calling thread, each
// other stretch on a thread of its own; a stretch no thread could be started
// for runs on the calling thread once the others are done. `fn` must not
// throw (a stretch keeps its own outcome).
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace sealcask::detail {

template <typename Fn>
void run_stretches(std::size_t count, Fn fn)
{
    if (count == 0) return;
    std::vector<std::thread> workers;
    try {
        for (std::size_t k = 1; k < count; ++k) workers.emplace_back([&fn, k] { fn(k); });
    } catch (...) {
        // No thread to spare: the stretches not started run below.
    }
    fn(std::size_t{0});
    for (auto& w : workers) w.join();
    for (std::size_t k = workers.size() + 1; k < count; ++k) fn(k);
}

}  // namespace sealcask::detail
