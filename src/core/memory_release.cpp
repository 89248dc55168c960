#include "core/memory_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qf::core {

void set_memory_release_thresholds()
{
#if defined(__GLIBC__)
    // Setting them fixes them: glibc no longer raises them on its own.
    constexpr int threshold = 128 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, threshold);
    ::mallopt(M_TRIM_THRESHOLD, threshold);
#endif
}

}  // namespace qf::core
