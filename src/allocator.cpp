// The allocator's settings, read by jemalloc when the process starts (the
// program and its benchmarks link it; see the top CMakeLists).
//
// Pages freed are handed back to the system at once rather than kept for a
// while for reuse: unlocking a large vault frees hundreds of MB made on
// several threads, and a lock is when the user expects the memory back.
//
// While the program asks for it (qf_allocator_keep_freed_pages, through
// core::FreedPagesKept), the arenas keep what is freed for reuse instead:
// opening a large vault makes and frees a few hundred MB of short-lived
// texts and lists while it builds the document, and faulting each page in
// anew was most of the open's time. When the last caller is done, every
// arena hands back what it kept at once, as before.
#include <jemalloc/jemalloc.h>

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>

extern "C" {
__attribute__((used, visibility("default"))) const char* malloc_conf = "dirty_decay_ms:0,muzzy_decay_ms:0";
}

namespace {

// How long a kept page may wait for reuse: longer than any open.
constexpr ssize_t KEPT_DECAY_MS = 10000;

std::mutex keep_mutex;
int keep_callers = 0;

// The page decay of every automatic arena and of the arenas made from now
// on (the arena of very large blocks keeps handing them back at once).
void set_page_decay(ssize_t ms)
{
    mallctl("arenas.dirty_decay_ms", nullptr, nullptr, &ms, sizeof(ms));
    unsigned automatic = 0;
    std::size_t size = sizeof(automatic);
    if (mallctl("opt.narenas", &automatic, &size, nullptr, 0) != 0) return;
    for (unsigned i = 0; i < automatic; ++i) {
        // An arena not in use yet refuses it; it is made with the default.
        const std::string name = "arena." + std::to_string(i) + ".dirty_decay_ms";
        mallctl(name.c_str(), nullptr, nullptr, &ms, sizeof(ms));
    }
}

}  // namespace

extern "C" void qf_allocator_keep_freed_pages(bool keep)
{
    const std::lock_guard lock(keep_mutex);
    if (keep) {
        if (keep_callers++ == 0) set_page_decay(KEPT_DECAY_MS);
        return;
    }
    if (keep_callers == 0 || --keep_callers != 0) return;
    set_page_decay(0);
    // What the arenas kept goes back now (MALLCTL_ARENAS_ALL).
    mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
}
