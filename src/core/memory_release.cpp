#include "core/memory_release.h"

#if defined(__GLIBC__)
#include <dlfcn.h>
#include <malloc.h>
#endif

// Defined by the program's allocator settings (src/allocator.cpp), which
// only the program and its benchmarks link.
extern "C" void qf_allocator_keep_freed_pages(bool keep) __attribute__((weak));

namespace qf::core {

bool glibc_malloc()
{
#if defined(__GLIBC__)
    // jemalloc, when it serves malloc, brings its control call with it.
    static const bool glibc = ::dlsym(RTLD_DEFAULT, "mallctl") == nullptr;
    return glibc;
#else
    return false;
#endif
}

void set_memory_release_thresholds()
{
#if defined(__GLIBC__)
    if (!glibc_malloc()) return;
    // Setting them fixes them: glibc no longer raises them on its own.
    constexpr int threshold = 128 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, threshold);
    ::mallopt(M_TRIM_THRESHOLD, threshold);
#endif
}

void release_free_memory()
{
#if defined(__GLIBC__)
    if (glibc_malloc()) ::malloc_trim(0);
#endif
}

FreedPagesKept::FreedPagesKept()
{
    if (qf_allocator_keep_freed_pages != nullptr) qf_allocator_keep_freed_pages(true);
}

FreedPagesKept::~FreedPagesKept()
{
    if (qf_allocator_keep_freed_pages != nullptr) qf_allocator_keep_freed_pages(false);
}

}  // namespace qf::core
