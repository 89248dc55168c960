// How the process gives freed memory back to the system (glibc's malloc).
//
// Contract:
// - set_memory_release_thresholds() is called once at program start, before
//   any other thread exists. From then on a block of 128 KiB or more is
//   mapped on its own and unmapped when freed, and the free end of every
//   malloc arena (the worker threads' included) is returned to the system
//   once it passes 128 KiB. By default glibc raises both thresholds the
//   first time a large block is freed (up to 32 and 64 MiB), after which
//   the arenas of the threads that read and seal a large vault keep what a
//   lock frees, and each unlock adds to it.
// - Elsewhere than glibc it does nothing.
#pragma once

namespace qf::core {

void set_memory_release_thresholds();

}  // namespace qf::core
