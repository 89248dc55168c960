// Master-password verifier: written form, accepted and refused forms.
#include "core/master_verifier.h"

#include "core/logging.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <openssl/evp.h>

namespace qf::core {
namespace {

std::string b64(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// A verifier made "elsewhere" by the same rule, with a chosen salt and count.
std::string reference_verifier(const std::string& password, const std::string& salt, int iterations, int key_len = 32)
{
    // The buffer gets its full length first, because the derivation writes key_len bytes straight
    // into it.
    std::string key(static_cast<size_t>(key_len), '\0');
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                      EVP_sha256(), key_len, reinterpret_cast<unsigned char*>(key.data()));
    // Four fields separated by "$": scheme, iteration count, salt and key, the last two in base64.
    return "pbkdf2sha256$" + std::to_string(iterations) + "$" + b64(salt) + "$" + b64(key);
}

TEST(MasterVerifier, WrittenFormChecksOnlyTheRightPassword)
{
    const std::string v = make_master_verifier("Correct horse 1");
    // The prefix up to the second "$" has 20 characters; salt and key of 32 bytes take 44 each in
    // base64, and one "$" stands between them: 20 + 44 + 1 + 44 = 109.
    EXPECT_EQ(v.size(), 109u);
    EXPECT_EQ(v.rfind("pbkdf2sha256$600000$", 0), 0u);
    EXPECT_TRUE(verify_master_password("Correct horse 1", v));
    // Near misses in case, a trailing space and a missing end: the password is neither trimmed nor
    // folded before the check.
    for (const char* wrong : {"correct horse 1", "Correct horse 1 ", "", "Correct horse"})
        EXPECT_FALSE(verify_master_password(wrong, v)) << wrong;
    // A fresh salt each time: two verifiers differ and both check.
    const std::string v2 = make_master_verifier("Correct horse 1");
    EXPECT_NE(v, v2);
    EXPECT_TRUE(verify_master_password("Correct horse 1", v2));
}

TEST(MasterVerifier, AcceptsUtf8AndTheStoredIterationCount)
{
    const std::string salt(32, '\x07');
    const std::string pw = "Mot-de-passe-é€漢";
    // The verifier says 1000 iterations, not the 600000 used for new ones, so the check must take
    // the count from the text.
    EXPECT_TRUE(verify_master_password(pw, reference_verifier(pw, salt, 1000)));
    EXPECT_FALSE(verify_master_password("Mot-de-passe-e", reference_verifier(pw, salt, 1000)));
}

TEST(MasterVerifier, RefusesMalformedVerifiers)
{
    const std::string salt(32, 's');
    const std::string good = reference_verifier("pw", salt, 1000);
    // Made from the right password and salt, so only the key length can be the reason for the
    // refusal below.
    const std::string key16 = reference_verifier("pw", salt, 1000, 16);
    const char* cases[] = {
        "",
        "pbkdf2sha256$600000$QUJD",
        "pbkdf2sha256$abc$QUJD$QUJD",
        "pbkdf2sha256$0$QUJD$QUJD",
        "pbkdf2sha256$-5$QUJD$QUJD",
        "plain-text-password",
    };
    for (const char* c : cases) EXPECT_FALSE(verify_master_password("pw", c)) << c;
    // The control case: the same password passes with a well-formed verifier.
    EXPECT_TRUE(verify_master_password("pw", good));
    EXPECT_FALSE(verify_master_password("pw", key16));  // key of 16 bytes
}

TEST(MasterVerifier, IterationCountsOutsideTheBoundsAreUnreadable)
{
    std::vector<std::string> lines;
    set_console_sink_for_tests([&lines](const std::string& line) { lines.push_back(line); }, true);
    const std::string salt(32, 'b');
    // The right password, but a count below the bound: refused.
    EXPECT_FALSE(verify_master_password("pw", reference_verifier("pw", salt, 999)));
    EXPECT_TRUE(verify_master_password("pw", reference_verifier("pw", salt, 1000)));
    // Counts above the bound are refused before any derivation (2^31 - 1
    // would hold the window for minutes).
    const std::string key_part = reference_verifier("pw", salt, 1000).substr(std::string("pbkdf2sha256$1000$").size());
    // The first is refused just above 10000000, the second is the largest 32-bit signed value, and
    // the third no longer fits into 32 bits.
    for (const char* count : {"10000001", "2147483647", "99999999999"}) {
        EXPECT_FALSE(verify_master_password("pw", std::string("pbkdf2sha256$") + count + "$" + key_part)) << count;
    }
    // The sink refers to the local vector, so it is removed before the lines are counted and the
    // vector goes away.
    set_console_sink_for_tests(nullptr);
    int refused = 0;
    for (const auto& line : lines) {
        if (line.find("[ERROR app._verify_hash]") != std::string::npos &&
            line.find("out of range") != std::string::npos) {
            ++refused;
        }
    }
    // One log line for 999 and one for each of the three large counts; the accepted 1000 adds
    // none.
    EXPECT_EQ(refused, 4);
}

TEST(MasterVerifier, OlderHexDigestFormOnlyInLowerCase)
{
    const std::string hex =
        QCryptographicHash::hash(QByteArray("legacy pw"), QCryptographicHash::Sha256).toHex().toStdString();
    EXPECT_TRUE(verify_master_password("legacy pw", hex));
    EXPECT_FALSE(verify_master_password("other", hex));
    // The same digest in capitals is refused, so the letter case is part of the accepted form.
    EXPECT_FALSE(verify_master_password("legacy pw", QString::fromStdString(hex).toUpper().toStdString()));
}

}  // namespace
}  // namespace qf::core
