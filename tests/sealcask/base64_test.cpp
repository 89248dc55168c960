/*
 * Pins the exact text the sealing library's Base64 encoder gives, and which irregular texts its
 * decoder accepts or refuses. One test feeds encoder output straight back to the decoder; the
 * lenient and refused texts are tables, walked with the text named on failure. Refusals go through
 * catch_error, which turns the thrown error into a kind and a message to compare. The tests share
 * no state and can run in any order.
 */
#include "sealcask/sealcask.h"
#include "test_support.h"

#include <gtest/gtest.h>

using sealcask::_b64d;
using sealcask::_b64e;
using sealcask_test::catch_error;

TEST(Base64, EncodesStandardAlphabetWithPadding)
{
    EXPECT_EQ(_b64e(""), "");
    EXPECT_EQ(_b64e("f"), "Zg==");
    EXPECT_EQ(_b64e("fo"), "Zm8=");
    EXPECT_EQ(_b64e("foo"), "Zm9v");
    EXPECT_EQ(_b64e("foobar"), "Zm9vYmFy");
    // These 24 bits split into the sextets 62, 63, 62, 63, the two symbols in which the standard
    // and URL-safe alphabets differ.
    EXPECT_EQ(_b64e(std::string("\xfb\xff\xbf", 3)), "+/+/");
    // Each started group of three bytes gives four characters: 32 bytes make 11 groups, so 44.
    EXPECT_EQ(_b64e(std::string(32, 'A')).size(), 44u);
    EXPECT_EQ(_b64e(std::string(16, 'A')).size(), 24u);
    EXPECT_EQ(_b64e(std::string(12, 'A')).size(), 16u);
}

TEST(Base64, RoundTripsEveryLengthAndByte)
{
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        // 37 is odd, so 256 steps in a row visit each byte value once; 300 steps cover them all,
        // at lengths 1 to 300.
        bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
        ASSERT_EQ(_b64d(_b64e(bytes)), bytes) << "length " << bytes.size();
    }
}

TEST(Base64, DecodesLeniently)
{
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"Q UJD", "ABC"},
        {"QU\nJD", "ABC"},
        {"QUJ-D", "ABC"},
        {"Q_U\r\tJ D", "ABC"},
        {"QUJD=", "ABC"},
        {"=QUJD", "ABC"},      // "=" at the start of a group is skipped
        {"QUJD==QUJD", "ABCABC"},
        {"QUI=", "AB"},        // three data characters and one "="
        {"QQ==", "A"},         // two data characters and "=="
        {"QQ==QUJD", "A"},     // the padding that completes a group ends the text
        {"QU=JD", "ABC"},      // a lone "=" inside a group is skipped
        {"", ""},
        {" \n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_b64d(c.text), c.bytes) << "text: " << c.text;
    }
}

TEST(Base64, RejectsBadLastGroupAndNonAscii)
{
    struct Case {
        std::string text;
        std::string kind;
        std::string message;
    };
    // Positions count characters, not bytes: the two euro signs take six bytes but are reported as
    // 4-5. That row also shows that the ASCII check covers text after a completed padding.
    const Case cases[] = {
        {"QUI", "Base64DecodeError", "Incorrect padding"},
        {"QQ=", "Base64DecodeError", "Incorrect padding"},
        {"QQ=QUJD", "Base64DecodeError", "Incorrect padding"},
        {"Q", "Base64DecodeError",
         "Invalid base64-encoded string: number of data characters (1) cannot be 1 more than a multiple of 4"},
        {"QUJDQ", "Base64DecodeError",
         "Invalid base64-encoded string: number of data characters (5) cannot be 1 more than a multiple of 4"},
        {"QUJD\xc3\xa9", "UnicodeEncodeError",
         "'ascii' codec can't encode character '\\xe9' in position 4: ordinal not in range(128)"},
        {"QQ==\xe2\x82\xac\xe2\x82\xac", "UnicodeEncodeError",
         "'ascii' codec can't encode characters in position 4-5: ordinal not in range(128)"},
    };
    for (const auto& c : cases) {
        const auto got = catch_error([&] { _b64d(c.text); });
        EXPECT_EQ(got.kind, c.kind) << "text: " << c.text;
        EXPECT_EQ(got.message, c.message) << "text: " << c.text;
    }
    // Both are value errors to a general handler.
    EXPECT_THROW(_b64d("Q"), qf::ValueError);
    EXPECT_THROW(_b64d("\xc3\xa9"), qf::ValueError);
}
