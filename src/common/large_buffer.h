// Large byte buffers filled in one go: a vault file read whole, the bytes
// its cipher text decodes to.
#pragma once

#include <cstddef>
#include <string>

namespace qf {

// Resizes `buffer` to `size` bytes, the new ones zero. When it grows by
// several MiB, the fresh memory is faulted in with transparent huge pages
// where the system allows them (its setting "madvise" or "always"): one
// fault per 2 MiB instead of one per 4 KiB, which is most of the time of
// filling such a buffer otherwise. Once faulted, the range is marked back
// for small pages, so that memory later carved from it (the allocator keeps
// freed address space for reuse) is faulted in small pages again.
void resize_large_buffer(std::string& buffer, std::size_t size);

}  // namespace qf
