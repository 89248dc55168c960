#include "common/large_buffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qf {

namespace {

// Smaller growths are not worth the two system calls.
constexpr std::size_t LARGE_GROWTH = std::size_t{8} << 20;
constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;

}  // namespace

void resize_large_buffer(std::string& buffer, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::size_t old = buffer.size();
    if (size > old && size - old >= LARGE_GROWTH) {
        buffer.reserve(size);
        // Only the whole huge pages inside the new bytes: the bytes around
        // them may share their pages with other blocks.
        const auto from = reinterpret_cast<std::uintptr_t>(buffer.data() + old);
        const auto to = reinterpret_cast<std::uintptr_t>(buffer.data() + size);
        const std::uintptr_t first = (from + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        const std::uintptr_t last = to & ~(HUGE_PAGE - 1);
        void* const start = reinterpret_cast<void*>(first);
        const bool marked = last > first && ::madvise(start, last - first, MADV_HUGEPAGE) == 0;
        buffer.resize(size);
        if (marked) ::madvise(start, last - first, MADV_NOHUGEPAGE);
        return;
    }
#endif
    buffer.resize(size);
}

}  // namespace qf
