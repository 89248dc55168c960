// Test seams of the sealing library. Not part of its interface: they are
// exported only from a build that makes tests or benchmarks (the build defines
// SEALCASK_TEST_HOOKS there); the shipped library keeps them hidden.
#pragma once

#include "sealcask/export.h"

#ifdef SEALCASK_TEST_HOOKS
#define SEALCASK_TESTING_EXPORT SEALCASK_EXPORT
#else
#define SEALCASK_TESTING_EXPORT
#endif

namespace sealcask::testing {

// Simulates the absence (absent = true) or presence again (false) of the
// Argon2 runtime library: HAS_ARGON2 reads false while simulated absent.
// For tests only; nothing in the environment or in a file calls it.
SEALCASK_TESTING_EXPORT void simulate_argon2_absent(bool absent);
// Runs the Argon2 probe again against the given library name (for example a
// name that does not exist), exactly as the load does, pending warning
// included. Returns the new HAS_ARGON2. Pass nullptr for the real library.
SEALCASK_TESTING_EXPORT bool rerun_argon2_probe(const char* library_name);
// Drops the logger resolved from the provider, so the next line asks again.
SEALCASK_TESTING_EXPORT void reset_logger();
// Whether a prepared derivation block is ready and not yet taken.
SEALCASK_TESTING_EXPORT bool derivation_memory_ready();

}  // namespace sealcask::testing
