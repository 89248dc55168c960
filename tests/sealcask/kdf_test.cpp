// Known answers computed outside the project:
//   PBKDF2: python3 -c "import hashlib; print(hashlib.pbkdf2_hmac('sha256', PASSWORD, SALT, COUNT, 32).hex())"
//   Argon2id: echo -n password | argon2 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA -id -t 3 -m 16 -p 4 -l 32 -r
//             (Debian's argon2 command-line tool; -m 16 means 2^16 KiB)
#include "sealcask/sealcask.h"
#include "sealcask/testing.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>


using sealcask_test::catch_error;

namespace {

// Lower-case hex, two digits a byte, as the outside tools print it. The loop variable is unsigned
// so that bytes from 0x80 up do not become negative indexes: 0xfb gives 15 and 11, "fb".
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Argon2 simulated absent for the life of one test.
struct Argon2Absent {
    // The switch is global to the library. Resetting it in the destructor also covers a test that
    // leaves early through a failed ASSERT or an exception, so later tests find Argon2 again.
    Argon2Absent() { sealcask::testing::simulate_argon2_absent(true); }
    ~Argon2Absent() { sealcask::testing::simulate_argon2_absent(false); }
};

const std::string ARGON2_MISSING =
    "Argon2 non disponible. Installez: sudo apt-get install libargon2-1\n"
    "Ce vault nécessite Argon2id pour être ouvert.";

}  // namespace

TEST(Pbkdf2, MatchesIndependentVectors)
{
    using sealcask::derive_key_v14;
    EXPECT_EQ(hex(derive_key_v14("password", "salt", 1)),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    // The salt begins with a NUL byte, so its length is passed explicitly; taken as a C string it
    // would be empty.
    EXPECT_EQ(hex(derive_key_v14("mot de passe é", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16), 1000)),
              "adfd597047a8113656db51497cbaab707e0b54f233fd62291087618defc3d9e7");
    // Two arguments: 200000 iterations.
    EXPECT_EQ(hex(derive_key_v14("password", "0123456789abcdef")),
              "ce6a5b943f3250ef59ad6b7df2dbc91818dae05631cc908791a8e86ea44188fc");
    // The empty password derives a key like any other.
    EXPECT_EQ(hex(derive_key_v14("", "0123456789abcdef")),
              "3208ac892270f1f5fe38282bfa194ea15bccf02a02ffe6a64ab22251ac95a16d");
}

TEST(Pbkdf2, RefusesCountsBelowOne)
{
    // Zero is the nearest refused count; the first vector above shows that 1 is accepted.
    const auto got = catch_error([] { sealcask::derive_key_v14("pw", "salt", 0); });
    EXPECT_EQ(got.kind, "ValueError");
    EXPECT_EQ(got.message, "iteration value must be greater than 0.");
}

TEST(Argon2id, MatchesIndependentVector)
{
    // Stops here when the library is absent, since the derivations below would throw instead of
    // giving a key to compare.
    ASSERT_TRUE(sealcask::HAS_ARGON2) << "libargon2.so.1 must be installed on the test machine";
    EXPECT_EQ(hex(sealcask::derive_key_argon2id("password", std::string(32, 'A'))),
              "36f5c4f4bb8b4e44037b7f1ec19d7f9b6105a98604476fbfc9f4ffe1c78f6067");
    // Checks the length alone: an empty password is accepted and still gives a full key.
    EXPECT_EQ(sealcask::derive_key_argon2id("", std::string(32, 'A')).size(), 32u);
}

TEST(Argon2id, PreparedMemoryGivesTheSameKeyAndIsUsedOnce)
{
    ASSERT_TRUE(sealcask::HAS_ARGON2);
    // Polls for up to about five seconds (500 waits of 10 ms), allowing for memory that becomes
    // ready after the prepare call has returned. The last query gives the answer after a timeout
    // too.
    auto wait_ready = [] {
        for (int i = 0; i < 500 && !sealcask::testing::derivation_memory_ready(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return sealcask::testing::derivation_memory_ready();
    };
    sealcask::prepare_derivation_memory();
    ASSERT_TRUE(wait_ready());
    sealcask::prepare_derivation_memory();  // one block at a time
    EXPECT_EQ(hex(sealcask::derive_key_argon2id("password", std::string(32, 'A'))),
              "36f5c4f4bb8b4e44037b7f1ec19d7f9b6105a98604476fbfc9f4ffe1c78f6067");
    // Shows that the derivation took the prepared block, and that the second prepare call did not
    // leave a spare one behind.
    EXPECT_FALSE(sealcask::testing::derivation_memory_ready());
    // The next one works in memory of its own, with the same result.
    EXPECT_EQ(hex(sealcask::derive_key_argon2id("password", std::string(32, 'A'))),
              "36f5c4f4bb8b4e44037b7f1ec19d7f9b6105a98604476fbfc9f4ffe1c78f6067");

    // A block nobody took is freed on request.
    sealcask::prepare_derivation_memory();
    // Waits for a finished block, so that the release below has something to free.
    ASSERT_TRUE(wait_ready());
    sealcask::release_derivation_memory();
    EXPECT_FALSE(sealcask::testing::derivation_memory_ready());
}

TEST(Argon2id, RefusesSaltsOfOtherLengths)
{
    // 31 and 33 are the direct neighbours of the accepted 32, and 16 is the length of the
    // library's other salt, SALT_LENGTH.
    for (size_t n : {0u, 16u, 31u, 33u}) {
        const auto got = catch_error([&] { sealcask::derive_key_argon2id("pw", std::string(n, 's')); });
        EXPECT_EQ(got.kind, "ValueError");
        EXPECT_EQ(got.message, "Salt Argon2 doit faire 32 bytes, reçu " + std::to_string(n));
        // The error is raised directly and does not wrap another one.
        EXPECT_FALSE(got.cause);
    }
}

TEST(Argon2id, UnavailableFailsWhateverTheSalt)
{
    // Has to come before the checks: HAS_ARGON2 follows the simulated state at run time.
    Argon2Absent absent;
    EXPECT_FALSE(sealcask::HAS_ARGON2);
    // With 16 bytes both conditions fail, and the RuntimeError shows that availability is tested
    // before the salt length.
    for (size_t n : {16u, 32u}) {
        const auto got = catch_error([&] { sealcask::derive_key_argon2id("pw", std::string(n, 's')); });
        EXPECT_EQ(got.kind, "RuntimeError");
        EXPECT_EQ(got.message, ARGON2_MISSING);
    }
}

TEST(DetectKdfAlgo, NamesTheDerivation)
{
    using J = nlohmann::ordered_json;
    struct Case {
        J kdf;
        std::string algo;
    };
    // "argon2" in either letter case, even in the middle of a name, counts as argon2id, including
    // argon2i and x-Argon2d. A missing, empty or other name such as scrypt falls to pbkdf2.
    const Case cases[] = {
        {J::object(), "pbkdf2"},
        {J{{"algo", "PBKDF2-HMAC-SHA256"}}, "pbkdf2"},
        {J{{"algo", "scrypt"}}, "pbkdf2"},
        {J{{"algo", ""}}, "pbkdf2"},
        {J{{"algo", "Argon2id"}}, "argon2id"},
        {J{{"algo", "ARGON2ID"}}, "argon2id"},
        {J{{"algo", "argon2i"}}, "argon2id"},
        {J{{"algo", "x-Argon2d"}}, "argon2id"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sealcask::detect_kdf_algo(c.kdf), c.algo) << c.kdf.dump();
    }
}

TEST(DetectKdfAlgo, NonMapOrNonTextAlgoIsAttributeError)
{
    using J = nlohmann::ordered_json;
    // The messages show two stages: the outer value must be a map, then its algo must be text. A
    // null algo is therefore an error, while a missing one means pbkdf2 in the table above.
    // J("Argon2id") uses parentheses because braces could build a one-element list.
    const std::pair<J, std::string> cases[] = {
        {J::array(), "'list' object has no attribute 'get'"},
        {J("Argon2id"), "'str' object has no attribute 'get'"},
        {J{{"algo", 5}}, "'int' object has no attribute 'lower'"},
        {J{{"algo", nullptr}}, "'NoneType' object has no attribute 'lower'"},
        {J{{"algo", J::array()}}, "'list' object has no attribute 'lower'"},
    };
    for (const auto& [kdf, message] : cases) {
        const auto got = catch_error([&] { sealcask::detect_kdf_algo(kdf); });
        EXPECT_EQ(got.kind, "AttributeError");
        EXPECT_EQ(got.message, message);
    }
}
