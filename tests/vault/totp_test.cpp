// One-time codes: RFC vectors, secrets, countdown and otpauth:// links.
#include "totp_test_support.h"
#include "vault/totp.h"

#include <gtest/gtest.h>

using namespace qf::vault;

using namespace qf::vault::test;

TEST(Totp, MatchesRfc6238Sha1VectorsReducedToSixDigits)
{
    // The counter is the time divided by 30, so 59 gives counter 1 and the same 287082 as entry 1
    // of the table in the next test. Codes are text because leading zeros count, as in 005924. The
    // last time does not fit in 32 bits.
    const struct {
        qint64 time;
        const char* code;
    } vectors[] = {{59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
                   {1234567890, "005924"}, {2000000000, "279037"}, {20000000000LL, "353130"}};
    for (const auto& v : vectors) {
        EXPECT_EQ(generate_totp_at(kRfcSecret, v.time).value(), v.code) << v.time;
    }
    // The variant without a time must read the clock and agree with the third-party value for that
    // second.
    ClockGuard guard;
    set_unix_time(1111111109);
    EXPECT_EQ(generate_totp(kRfcSecret).value(), "081804");
}

TEST(Totp, HotpMatchesRfc4226Table)
{
    // _hotp takes the raw key bytes, not base32 text, and returns a number, so padding with zeros
    // is left to the code that formats it.
    const QByteArray key("12345678901234567890");
    const std::uint32_t expected[] = {755224, 287082, 359152, 969429, 338314, 254676, 287922, 162583, 399871, 520489};
    for (std::uint64_t i = 0; i < 10; ++i) EXPECT_EQ(_hotp(key, i), expected[i]) << i;
}

TEST(Totp, LowerCaseGroupedSecretGivesSameCode)
{
    // Case, spaces and hyphens are ignored before decoding, so a secret can be pasted the way it
    // is displayed.
    const auto a = generate_totp_at("gezd gnbv-gy3t qojq gezdgnbvgy3tqojq", 59);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, "287082");
}

TEST(Totp, SecretChecks)
{
    const struct {
        const char* secret;
        bool ok;
        const char* message;
    } cases[] = {
        {"", false, "Secret cannot be empty"},
        {"   ", false, "Secret cannot be empty"},
        // Separators and padding only: no key at all.
        {"- -", false, "Secret cannot be empty"},
        {"==", false, "Secret cannot be empty"},
        {"ABCDEFGHI", false, "Invalid base32 secret"},  // 9 characters
        {"ABCDEFGHIJ", true, ""},                       // 10, padded to 16
        {"ABCDEFG1", false, "Invalid base32 secret"},   // digit 1
        {"ABCDEFG8", false, "Invalid base32 secret"},   // digit 8
        {"JBFHX9CSUMMI2IFV", true, ""},
        {"jbsw y3dp-ehpk 3pxp", true, ""},
    };
    for (const auto& c : cases) {
        const auto [ok, message] = validate_totp_secret(c.secret);
        EXPECT_EQ(ok, c.ok) << c.secret;
        EXPECT_EQ(message, QString(c.message)) << c.secret;
    }
    // Generating a code refuses a bad secret by itself with an empty result, so it does not depend
    // on an earlier validation.
    EXPECT_FALSE(generate_totp_at("ABCDEFGHI", 0).has_value());
}

TEST(Totp, RemainingSecondsCountsDownFromThePeriod)
{
    ClockGuard guard;
    // 30000 is a multiple of 30, so a period has just begun and the full 30 is shown, not 0. At 29
    // seconds in, 1 is left; the range is 1 to 30.
    set_unix_time(30 * 1000);
    EXPECT_EQ(totp_remaining_seconds(), 30);
    set_unix_time(30 * 1000 + 29);
    EXPECT_EQ(totp_remaining_seconds(), 1);
}

TEST(Totp, ParsesOtpauthLinks)
{
    // The link has no issuer parameter, so the issuer comes from the label before the colon, with
    // %20 decoded. The missing digits parameter falls back to 6.
    const auto p = parse_otpauth_uri("otpauth://totp/ACME%20Co:john@example.com?secret=JBFHX9CSUMMI2IFV&period=60");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->secret, "JBFHX9CSUMMI2IFV");
    EXPECT_EQ(p->issuer, "ACME Co");
    EXPECT_EQ(p->account, "john@example.com");
    EXPECT_EQ(p->period, 60);
    EXPECT_EQ(p->digits, 6);
    // Each of these links breaks one condition: the type must be totp, a secret must be present
    // and the scheme must be otpauth.
    EXPECT_FALSE(parse_otpauth_uri("otpauth://hotp/x?secret=AAAA").has_value());
    EXPECT_FALSE(parse_otpauth_uri("otpauth://totp/x?issuer=a").has_value());
    EXPECT_FALSE(parse_otpauth_uri("https://totp/x?secret=AAAA").has_value());
}
