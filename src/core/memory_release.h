// How the process gives freed memory back to the system.
//
// The program is linked with jemalloc, set to hand freed pages back at once
// (src/allocator.cpp): then both calls below do nothing. They serve a build
// on glibc's malloc (the sanitized test build has the sanitizers' own
// allocator, on which they do nothing useful either).
//
// Contract:
// - glibc_malloc() tells whether glibc's malloc serves this process.
// - set_memory_release_thresholds() is called once at program start, before
//   any other thread exists. Under glibc's malloc, from then on a block of
//   128 KiB or more is mapped on its own and unmapped when freed, and the
//   free end of every malloc arena (the worker threads' included) is
//   returned to the system once it passes 128 KiB. By default glibc raises
//   both thresholds the first time a large block is freed (up to 32 and
//   64 MiB), after which the arenas of the threads that read and seal a
//   large vault keep what a lock frees, and each unlock adds to it.
// - release_free_memory() hands the free pages malloc holds back to the
//   system (glibc's malloc_trim), for after a large vault's document, text
//   or copies are freed.
// - While a FreedPagesKept is alive (on any thread), the program's
//   allocator keeps the pages freed in its arenas for reuse instead of
//   handing them back at once: an operation that makes and frees a few
//   hundred MB of short-lived memory (opening a large vault) then faults
//   far fewer pages in. When the last one ends, the arenas hand back what
//   they kept at once. Without the program's allocator (the tests) it does
//   nothing.
#pragma once

namespace qf::core {

bool glibc_malloc();
void set_memory_release_thresholds();
void release_free_memory();

class FreedPagesKept {
public:
    FreedPagesKept();
    ~FreedPagesKept();
    FreedPagesKept(const FreedPagesKept&) = delete;
    FreedPagesKept& operator=(const FreedPagesKept&) = delete;
};

}  // namespace qf::core
