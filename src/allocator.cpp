// The allocator's settings, read by jemalloc when the process starts (the
// program and its benchmarks link it; see the top CMakeLists).
//
// Pages freed are handed back to the system at once rather than kept for a
// while for reuse: unlocking a large vault frees hundreds of MB made on
// several threads, and a lock is when the user expects the memory back.
extern "C" {
__attribute__((used, visibility("default"))) const char* malloc_conf = "dirty_decay_ms:0,muzzy_decay_ms:0";
}
