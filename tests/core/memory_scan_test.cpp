// The memory scan the secret tests rely on: it must see every place a copy
// can sit (a live block, a block freed unwiped in the allocator's keeping, a
// mapping of its own) and count each copy once, also where one straddles the
// scan's read chunks or ends a mapping.
#include "support/memory_scan.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qf::testing::MaskedText;

// One secret per test: a copy freed by one test stays in the sanitizer's
// keeping for the next.
constexpr MaskedText kFreed = "Hv3$Qm8-tNz5!Bw2Lc";
constexpr MaskedText kMapped = "Rp6&Xe1-kWs9?Jd4Gy";

std::size_t copies_in_memory(const MaskedText& secret)
{
    return qf::testing::scan_own_memory({qf::testing::utf8_needle(secret)}).total();
}

// Writes the secret in the clear at `at` (byte by byte from its masked form).
void put_secret(unsigned char* at, const MaskedText& secret)
{
    for (std::size_t i = 0; i < secret.size; ++i) at[i] = secret.at(i);
    __asm__ __volatile__("" : : "r"(at) : "memory");
}

TEST(MemoryScan, SeesALiveHeapBlockAndUnderTheSanitizerAFreedOne)
{
    ASSERT_EQ(copies_in_memory(kFreed), 0u);
    auto* live = new unsigned char[256];
    put_secret(live + 64, kFreed);
    EXPECT_EQ(copies_in_memory(kFreed), 1u);

    std::memset(live, 0, 256);
    __asm__ __volatile__("" : : "r"(live) : "memory");
    EXPECT_EQ(copies_in_memory(kFreed), 0u);

    // Freed without being overwritten: the sanitizer's allocator keeps the
    // block (its quarantine), bytes and all, where the scan must find it.
    put_secret(live + 64, kFreed);
    delete[] live;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(copies_in_memory(kFreed), 1u);
#endif
}

TEST(MemoryScan, CountsACopyOnceAcrossReadChunksAndAtTheEndOfAMapping)
{
    // A writable mapping between two inaccessible pages, so its bounds (and
    // the scan's 1 MiB chunks, counted from its start) are known.
    constexpr std::size_t page = 4096, chunk = std::size_t{1} << 20, size = 2 * chunk + 2 * page;
    void* base = ::mmap(nullptr, size + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    auto* from = static_cast<unsigned char*>(base) + page;
    ASSERT_EQ(::mprotect(from, size, PROT_READ | PROT_WRITE), 0);

    put_secret(from + chunk - 5, kMapped);            // across the first chunk's end
    put_secret(from + 2 * chunk - 1, kMapped);        // across the second's
    put_secret(from + size - kMapped.size, kMapped);  // the mapping's last bytes
    put_secret(from, kMapped);                        // its first
    EXPECT_EQ(copies_in_memory(kMapped), 4u);

    std::memset(from, 0, size);
    __asm__ __volatile__("" : : "r"(from) : "memory");
    EXPECT_EQ(copies_in_memory(kMapped), 0u);
    ::munmap(base, size + 2 * page);
}

TEST(MemoryScan, FindsTheUtf16FormOfTextsOutsideAscii)
{
    constexpr MaskedText accented = "Çé9kLm§Pq2-ñWz4ü";
    const qf::testing::Needle needle = qf::testing::utf16_needle(accented);
    // "Ç" is U+00C7, "é" U+00E9: little-endian code units.
    ASSERT_GE(needle.masked.size(), 4u);
    EXPECT_EQ(needle.masked[0] ^ qf::testing::kSecretMask, 0xC7);
    EXPECT_EQ(needle.masked[1] ^ qf::testing::kSecretMask, 0x00);
    EXPECT_EQ(needle.masked[2] ^ qf::testing::kSecretMask, 0xE9);
    EXPECT_EQ(needle.masked.size(), 2 * 16u);         // 16 characters
}

}  // namespace
