// Resizing a large buffer: what was there stays, the new bytes are zero,
// whether the growth takes large pages or not.
#include "common/large_buffer.h"

#include <gtest/gtest.h>

#include <string>

TEST(LargeBuffer, KeepsTheBytesAndZeroesTheGrowth)
{
    const std::size_t mb = std::size_t{1} << 20;
    struct Case {
        std::size_t before;
        std::size_t after;
    };
    for (const Case c : {Case{0, 16 * mb}, Case{3, 9 * mb + 7}, Case{5 * mb, 6 * mb}, Case{10 * mb, 2 * mb}}) {
        std::string buffer(c.before, '\x5a');
        qf::resize_large_buffer(buffer, c.after);
        ASSERT_EQ(buffer.size(), c.after);
        const std::size_t kept = std::min(c.before, c.after);
        EXPECT_EQ(buffer.find_first_not_of('\x5a'), kept == c.after ? std::string::npos : kept) << c.before;
        if (c.after > c.before) {
            EXPECT_EQ(buffer.find_first_not_of('\0', c.before), std::string::npos) << c.before;
        }
    }
}
