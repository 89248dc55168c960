// Counts the copies of known secrets in this process's own memory: every
// readable and writable mapping listed in /proc/self/maps (the heap, the
// anonymous maps the allocators carve, thread stacks, the data of the
// program and its libraries) is read through /proc/self/mem and searched for
// each secret, in its UTF-8 form and in its UTF-16 form (a QString's).
//
// The secrets are written in the source through MaskedText, which keeps
// only their bytes XORed with a mask: the program's image, the needles and
// the read buffer never hold them in the clear, so whatever is found was
// made by the code under test. The read buffer is a mapping of its own, left
// out of the scan and wiped after each chunk.
//
// Under AddressSanitizer a freed block stays in the allocator's quarantine
// with its bytes: a copy freed without being wiped is counted, which makes
// the count strict. Mappings above 64 GiB (the sanitizers' shadow) are
// skipped.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_describe_address(void* addr);
#endif

namespace qf::testing {

inline constexpr unsigned char kSecretMask = 0xA7;

// A text given as a literal, kept masked: the literal itself is only read
// while compiling.
struct MaskedText {
    std::array<unsigned char, 96> bytes{};
    std::size_t size = 0;

    consteval MaskedText(const char* text)
    {
        while (text[size] != '\0') {
            bytes[size] = static_cast<unsigned char>(static_cast<unsigned char>(text[size]) ^ kSecretMask);
            ++size;
        }
    }
    // Byte i in the clear (one byte at a time, never the whole text).
    unsigned char at(std::size_t i) const { return static_cast<unsigned char>(bytes[i] ^ kSecretMask); }
};

// Appends the text in the clear to `out` without any copy of it elsewhere:
// `out` must have room (reserve first), so it does not move.
template <typename Out>
inline void append_clear(Out& out, const MaskedText& text)
{
    for (std::size_t i = 0; i < text.size; ++i) out.push_back(static_cast<char>(text.at(i)));
}

// A masked byte sequence to look for.
struct Needle {
    std::vector<unsigned char> masked;
};

// The UTF-8 form of a text.
inline Needle utf8_needle(const MaskedText& text)
{
    Needle n;
    n.masked.assign(text.bytes.begin(), text.bytes.begin() + static_cast<std::ptrdiff_t>(text.size));
    return n;
}

// The UTF-16 form (little-endian code units, as QString holds them).
inline Needle utf16_needle(const MaskedText& text)
{
    Needle n;
    auto unit = [&](std::uint32_t u) {
        n.masked.push_back(static_cast<unsigned char>((u & 0xFF) ^ kSecretMask));
        n.masked.push_back(static_cast<unsigned char>((u >> 8) ^ kSecretMask));
    };
    for (std::size_t i = 0; i < text.size;) {
        const unsigned char b = text.at(i);
        std::uint32_t cp = 0;
        std::size_t len = 1;
        if (b < 0x80) cp = b;
        else if (b < 0xE0) cp = b & 0x1F, len = 2;
        else if (b < 0xF0) cp = b & 0x0F, len = 3;
        else cp = b & 0x07, len = 4;
        for (std::size_t k = 1; k < len && i + k < text.size; ++k) cp = (cp << 6) | (text.at(i + k) & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return n;
}

struct MemoryHit {
    std::uintptr_t address = 0;
    std::size_t needle = 0;
};

struct MemoryScan {
    std::vector<std::size_t> counts;   // occurrences of each needle
    std::vector<MemoryHit> hits;       // the first ones, for a report
    std::size_t bytes_scanned = 0;
    std::size_t total() const
    {
        std::size_t n = 0;
        for (std::size_t c : counts) n += c;
        return n;
    }
};

// The search of one chunk read into `buf` (not instrumented by the
// sanitizer: it only reads the scanner's own buffer).
struct ChunkSearch {
    const std::vector<Needle>& needles;
    // Needles by their first two bytes (in the clear: two bytes say nothing),
    // and a bit for each pair that starts one.
    std::vector<std::vector<std::uint32_t>> by_start = std::vector<std::vector<std::uint32_t>>(65536);
    std::array<std::uint64_t, 1024> starts{};

#if defined(__SANITIZE_ADDRESS__)
    __attribute__((no_sanitize("address")))
#endif
    void run(const unsigned char* buf, std::size_t n, std::size_t starts_before, std::uintptr_t at, MemoryScan& out,
             std::size_t keep_hits) const
    {
        for (std::size_t i = 0; i + 1 < n && i < starts_before; ++i) {
            const unsigned key = buf[i] | (static_cast<unsigned>(buf[i + 1]) << 8);
            if ((starts[key >> 6] & (std::uint64_t{1} << (key & 63))) == 0) continue;
            for (std::uint32_t k : by_start[key]) {
                const auto& m = needles[k].masked;
                if (i + m.size() > n) continue;
                std::size_t j = 2;
                while (j < m.size() && static_cast<unsigned char>(buf[i + j] ^ kSecretMask) == m[j]) ++j;
                if (j != m.size()) continue;
                ++out.counts[k];
                if (out.hits.size() < keep_hits) out.hits.push_back({at + i, k});
            }
        }
    }
};

// Scans the process's readable and writable mappings for every needle.
inline MemoryScan scan_own_memory(const std::vector<Needle>& needles, std::size_t keep_hits = 64)
{
    MemoryScan out;
    out.counts.assign(needles.size(), 0);
    std::size_t longest = 0;
    ChunkSearch search{needles};
    for (std::size_t k = 0; k < needles.size(); ++k) {
        const auto& m = needles[k].masked;
        if (m.size() < 2) continue;
        longest = std::max(longest, m.size());
        const unsigned key = static_cast<unsigned>(m[0] ^ kSecretMask) | (static_cast<unsigned>(m[1] ^ kSecretMask) << 8);
        search.by_start[key].push_back(static_cast<std::uint32_t>(k));
        search.starts[key >> 6] |= std::uint64_t{1} << (key & 63);
    }

    struct Range {
        std::uintptr_t from, to;
    };
    std::vector<Range> ranges;
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, maps)) {
            unsigned long from = 0, to = 0;
            char perms[8] = {};
            if (std::sscanf(line, "%lx-%lx %7s", &from, &to, perms) != 3) continue;
            if (perms[0] != 'r' || perms[1] != 'w') continue;
            if (to - from > (std::uint64_t{64} << 30)) continue;
            if (std::strstr(line, "[vvar]") || std::strstr(line, "[vsyscall]")) continue;
            ranges.push_back({from, to});
        }
        std::fclose(maps);
    }

    constexpr std::size_t CHUNK = std::size_t{1} << 20;
    const std::size_t buffer_size = CHUNK + 4096;
    void* mapped = ::mmap(nullptr, buffer_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return out;
    auto* buf = static_cast<unsigned char*>(mapped);
    const auto own_from = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t own_to = own_from + buffer_size;
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ::munmap(mapped, buffer_size);
        return out;
    }
    const std::size_t overlap = longest > 0 ? longest - 1 : 0;
    for (const Range& r : ranges) {
        if (r.from < own_to && own_from < r.to) continue;
        for (std::uintptr_t at = r.from; at < r.to; at += CHUNK) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uintptr_t>(CHUNK + overlap, r.to - at));
            const ssize_t got = ::pread(fd, buf, want, static_cast<off_t>(at));
            if (got <= 0) continue;
            const auto n = static_cast<std::size_t>(got);
            out.bytes_scanned += std::min(n, CHUNK);
            search.run(buf, n, std::min(n, CHUNK), at, out, keep_hits);
            std::memset(buf, 0, n);
            __asm__ __volatile__("" : : "r"(buf) : "memory");
        }
    }
    ::close(fd);
    ::munmap(mapped, buffer_size);
    return out;
}

// Writes what the sanitizer knows of each hit's block (where it was
// allocated, and freed) to standard error; nothing without the sanitizer.
inline void describe_hits(const MemoryScan& scan, std::size_t limit = 16)
{
#if defined(__SANITIZE_ADDRESS__)
    for (std::size_t i = 0; i < scan.hits.size() && i < limit; ++i) {
        std::fprintf(stderr, "---- copy of secret %zu at %#lx\n", scan.hits[i].needle,
                     static_cast<unsigned long>(scan.hits[i].address));
        __asan_describe_address(reinterpret_cast<void*>(scan.hits[i].address));
    }
#else
    (void)scan;
    (void)limit;
#endif
}

}  // namespace qf::testing
