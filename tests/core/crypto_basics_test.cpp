// SHA-256 in hexadecimal, comparison in constant time and unbiased secure
// draws: the one home of these rules.
#include "core/crypto_basics.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace qf::core;

// The second digest is the published SHA-256 test vector for "abc". The last text needs its
// explicit length of 2, because a plain literal would stop at the NUL and hash an empty string;
// its 32-byte digest must print as 64 digits.
TEST(CryptoBasics, Sha256HexOfKnownTexts)
{
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(std::string("\0\xff", 2)).size(), 64u);
}

TEST(CryptoBasics, EqualConstantTimeComparesWholeByteStrings)
{
    // The explicit lengths keep the bytes after the NUL. A comparison that stopped there would
    // take "a\0b" and "a\0c" for equal.
    const struct {
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"mot de passe é", "mot de passe é", true},
        {"mot de passe é", "mot de passe e", false},
        {"abc", "abcd", false},
        {"abc", "", false},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
        {std::string("a\0b", 3), "a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(equal_constant_time(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(CryptoBasics, DrawsAreUniformAndInRange)
{
    // 3 does not divide 2^32: a modulo draw would favour 0. With 60,000
    // draws each value lands within a few percent of 20,000.
    std::map<std::uint32_t, int> seen;
    for (int i = 0; i < 60000; ++i) ++seen[secure_randbelow(3)];
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [value, count] : seen) {
        EXPECT_LT(value, 3u);
        // One count has a standard deviation of about 115 (the root of 60,000 × 1/3 × 2/3), so a
        // margin of 800 practically never fails by chance.
        EXPECT_NEAR(count, 20000, 800);
    }
    std::set<std::uint32_t> sevens;
    for (int i = 0; i < 500; ++i) {
        const auto v = secure_randbelow(7);
        ASSERT_LT(v, 7u);
        sevens.insert(v);
    }
    EXPECT_EQ(sevens.size(), 7u);
    EXPECT_EQ(secure_randbelow(1), 0u);
    // A bound of 0 leaves no value to draw, so it throws, while a bound of 1 leaves just 0.
    EXPECT_THROW(secure_randbelow(0), qf::ValueError);

    EXPECT_EQ(secure_random_bytes(32).size(), 32u);
    EXPECT_NE(secure_random_bytes(32), secure_random_bytes(32));
    EXPECT_EQ(secure_random_bytes(0), "");
}

}  // namespace
