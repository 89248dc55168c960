// The library as a whole: constants, records, error kinds, the Argon2 probe
// and the hand-over of its logger to the program.
#include "sealcask/sealcask.h"
#include "sealcask/testing.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <typeinfo>
#include <sstream>
#include <vector>

using sealcask_test::fixture;

namespace {

// One recorded log call; the sink's last two arguments are not kept.
struct Line {
    sealcask::LogLevel level;
    std::string message;
};

// A program-side logger that records what the library writes.
struct Recorder {
    // Guards both vectors inside the callbacks and in count(). The tests read the vectors
    // directly, after the library calls have returned.
    std::mutex mutex;
    std::vector<std::string> units;
    std::vector<Line> lines;

    // Builds the two-step hook the library expects: called with a unit name, it notes the name and
    // returns the sink that records the lines. Both lambdas capture this, so neither may be called
    // once the recorder is gone.
    sealcask::LoggerProvider provider()
    {
        return [this](const std::string& unit) -> sealcask::LogSink {
            std::lock_guard lock(mutex);
            units.push_back(unit);
            return [this](sealcask::LogLevel level, const std::string& message, const char*, int) {
                std::lock_guard lock(mutex);
                lines.push_back({level, message});
            };
        };
    }
    size_t count(sealcask::LogLevel level)
    {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (const auto& l : lines) n += l.level == level ? 1 : 0;
        return n;
    }
};

// A library name that is not expected to exist, so that loading it fails as on a machine without
// Argon2.
constexpr const char* MISSING_LIBRARY = "libargon2-absent-for-tests.so.1";

// Leaves the library as loaded: real probe, no provider.
struct RestoreLibrary {
    // Passing nullptr makes the probe look for the real library again, which brings HAS_ARGON2
    // back to true where it is installed; other tests assert that.
    ~RestoreLibrary()
    {
        sealcask::testing::rerun_argon2_probe(nullptr);
        sealcask::set_logger_provider(nullptr);
    }
};

}  // namespace

TEST(Library, Constants)
{
    EXPECT_EQ(sealcask::VAULT_FILE_VERSION, 14);
    EXPECT_EQ(sealcask::PBKDF2_ITERATIONS_V14, 200000);
    EXPECT_EQ(sealcask::KEY_LENGTH, 32);
    EXPECT_EQ(sealcask::ARGON2_SALT_LENGTH, 32);
    EXPECT_EQ(sealcask::SALT_LENGTH, 16);
    EXPECT_EQ(sealcask::NONCE_LENGTH, 12);
    // The Argon2id vector in the key derivation tests was computed with these three costs (65536
    // KiB is 2^16), so changing one changes that key.
    EXPECT_EQ(sealcask::ARGON2_TIME_COST, 3);
    EXPECT_EQ(sealcask::ARGON2_MEMORY_COST, 65536);
    EXPECT_EQ(sealcask::ARGON2_PARALLELISM, 4);
    EXPECT_TRUE(sealcask::HAS_ARGON2);  // libargon2-1 is installed by scripts/deps.sh
}

TEST(Library, Records)
{
    // The explicit length keeps the leading NUL byte; without it the salt would be an empty
    // string.
    const sealcask::VaultKDFInfo a("PBKDF2-HMAC-SHA256", 200000, std::string("\x00\x41", 2));
    const sealcask::VaultKDFInfo b("PBKDF2-HMAC-SHA256", 200000, std::string("\x00\x41", 2));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, sealcask::VaultKDFInfo("PBKDF2-HMAC-SHA256", 1, std::string("\x00\x41", 2)));
    EXPECT_EQ(a.repr(), "VaultKDFInfo(algo='PBKDF2-HMAC-SHA256', iterations=200000, salt=b'\\x00A')");
    // The apostrophe in the ciphertext is deliberate: the printed form follows Python's bytes
    // notation, which switches to double quotes when the content holds a single one.
    const sealcask::VaultCipherInfo c("AES-256-GCM", "n", "c'", "t");
    EXPECT_EQ(c, sealcask::VaultCipherInfo("AES-256-GCM", "n", "c'", "t"));
    std::ostringstream os;
    os << c;
    EXPECT_EQ(os.str(), "VaultCipherInfo(algo='AES-256-GCM', nonce=b'n', ciphertext=b\"c'\", tag=b't')");
}

TEST(Library, LegacyFormatIsAnOrdinaryErrorDistinctFromInvalidTag)
{
    try {
        sealcask::decrypt_vault_bytes("[]x", "pw");
        FAIL();
    } catch (const std::exception& e) {
        // Caught as a plain std::exception, to show that error_kind finds the kind from the base
        // type and that the object is still a qf::Error.
        EXPECT_STREQ(qf::error_kind(e), "LegacyVaultFormat");
        EXPECT_NE(dynamic_cast<const qf::Error*>(&e), nullptr);
    }
    // The inner handler would take the error if InvalidTag were a kind of LegacyVaultFormat. As it
    // is not, the error passes on to the outer handler and the flag stays false.
    bool caught_as_legacy = false;
    try {
        try {
            sealcask::decrypt_vault_bytes(fixture("pbkdf2_perso.ksb"), "wrong");
        } catch (const sealcask::LegacyVaultFormat&) {
            caught_as_legacy = true;
        }
    } catch (const qf::InvalidTag&) {
    }
    EXPECT_FALSE(caught_as_legacy);
}

// The error kinds thrown inside the library are the program's own types, not
// copies private to the library: the thrown object's type information is the
// very object the program has, so a catch, typeid() or std::type_index match
// it whatever way the standard library compares types.
TEST(Library, ErrorKindsThrownInsideAreTheProgramsOwnTypes)
{
    const std::string sealed = sealcask::encrypt_vault_dict(nlohmann::ordered_json::object(), "pw", "PRO", false);
    std::string altered = sealed;
    // The searched text is 19 characters long, so this is the first Base64 character of the
    // ciphertext.
    char& first = altered[altered.find("\"ciphertext_b64\": \"") + 19];
    // Swaps in another valid Base64 character, so the text still decodes to the same length and
    // the failure comes from the authentication tag, not from the decoder.
    first = first == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::function<void()> open;
        // A reference is enough, as type_info objects live until the program ends.
        const std::type_info& type;
    };
    const Case cases[] = {
        {"wrong password", [&] { sealcask::decrypt_vault_bytes(sealed, "wrong"); }, typeid(qf::InvalidTag)},
        {"altered file", [&] { sealcask::decrypt_vault_bytes(altered, "pw"); }, typeid(qf::InvalidTag)},
        {"not a vault file", [] { sealcask::decrypt_vault_bytes("[]x", "pw"); }, typeid(qf::LegacyVaultFormat)},
        {"not a document",
         [] { sealcask::encrypt_vault_dict(nlohmann::ordered_json::array(), "pw", "PRO", false); },
         typeid(qf::TypeError)},
    };
    for (const auto& c : cases) {
        try {
            c.open();
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const qf::Error& e) {
            // typeid on the caught base reference gives the type actually thrown. Addresses are
            // compared because == on type_info may go by name, and would then accept a private
            // copy of the type.
            EXPECT_EQ(&typeid(e), &c.type) << c.what << ": " << typeid(e).name();
        }
    }
    EXPECT_THROW(sealcask::decrypt_vault_bytes(sealed, "wrong"), qf::InvalidTag);
    // The other opening function must report an altered file with the same type.
    EXPECT_THROW(sealcask::decrypt_owned_vault_bytes(altered, "pw"), qf::InvalidTag);
}

TEST(Logger, DebugLinesGoToTheProgramLoggerNamedAfterTheUnit)
{
    RestoreLibrary restore;
    Recorder rec;
    sealcask::set_logger_provider(rec.provider());
    sealcask::decrypt_vault_bytes(fixture("pbkdf2_perso.ksb"), "mot de passe é");
    sealcask::decrypt_vault_bytes(fixture("argon2id_pro.ksb"), "password");
    // Two files were opened but the name was asked for once, so the library keeps the sink it was
    // given.
    ASSERT_EQ(rec.units, std::vector<std::string>{"sealcask"});  // asked once, lazily
    // Has to be an ASSERT, since the lines are indexed below.
    ASSERT_EQ(rec.lines.size(), 2u);
    EXPECT_EQ(rec.lines[0].level, sealcask::LogLevel::Debug);
    // The 1000 is the fixture's own count, not the default of 200000: the file decides how it is
    // opened.
    EXPECT_EQ(rec.lines[0].message, "[sealcask] Déverrouillage avec PBKDF2 (V24 legacy, 1000 iterations)");
    EXPECT_EQ(rec.lines[1].message, "[sealcask] Déverrouillage avec Argon2id (V26)");
    // Sealing logs nothing.
    sealcask::encrypt_vault_dict(nlohmann::ordered_json::object(), "pw", "PRO", false);
    EXPECT_EQ(rec.lines.size(), 2u);
}

TEST(Logger, MissingArgon2WarnsOnceInTheProgramLogInstalledAfterLoad)
{
    RestoreLibrary restore;
    // With no provider during the failed probe, the warning has nowhere in the program to go yet
    // and must be held back.
    sealcask::set_logger_provider(nullptr);
    // The probe as the load runs it, on a machine without the library.
    EXPECT_FALSE(sealcask::testing::rerun_argon2_probe(MISSING_LIBRARY));
    EXPECT_FALSE(sealcask::HAS_ARGON2);

    // The program installs its logging afterwards: the warning reaches it.
    Recorder rec;
    sealcask::set_logger_provider(rec.provider());
    // No library call stands between installing the provider and this check, so the installation
    // itself delivers the held warning.
    ASSERT_EQ(rec.count(sealcask::LogLevel::Warning), 1u);
    EXPECT_EQ(rec.lines[0].message,
              "[sealcask] Bibliothèque Argon2 non installée : la dérivation de clé se replie sur PBKDF2 (legacy)");

    // Seals go on with PBKDF2, and nothing warns again.
    const auto raw = sealcask::encrypt_vault_dict(nlohmann::ordered_json::object(), "pw", "PRO");
    // The sealed file names the derivation really used, so the fallback is read from there.
    EXPECT_EQ(qf::json_loads(raw)["kdf"]["algo"], "PBKDF2-HMAC-SHA256");
    // Asking for Argon2id by name has no fallback: it throws, where sealing turns to PBKDF2.
    EXPECT_THROW(sealcask::derive_key_argon2id("pw", std::string(32, 's')), qf::RuntimeError);
    EXPECT_EQ(rec.count(sealcask::LogLevel::Warning), 1u);

    // With the library present, the probe logs nothing.
    EXPECT_TRUE(sealcask::testing::rerun_argon2_probe(nullptr));
    sealcask::encrypt_vault_dict(nlohmann::ordered_json::object(), "pw", "PRO", false);
    // The count still stands at the one warning from the failed probe.
    EXPECT_EQ(rec.count(sealcask::LogLevel::Warning), 1u);
}

TEST(Logger, WithoutTheProgramTheWarningGoesToThePlainLogger)
{
    RestoreLibrary restore;
    sealcask::set_logger_provider(nullptr);
    // Runs before stderr is captured, so the text found below was written by the first derivation
    // and not by the probe.
    sealcask::testing::rerun_argon2_probe(MISSING_LIBRARY);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(sealcask::derive_key_argon2id("pw", std::string(32, 's')), qf::RuntimeError);
    EXPECT_THROW(sealcask::derive_key_argon2id("pw", std::string(32, 's')), qf::RuntimeError);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line =
        "WARNING:sealcask:[sealcask] Bibliothèque Argon2 non installée : la dérivation de clé se replie sur PBKDF2 "
        "(legacy)\n";
    // Comparing the whole output proves that two failed derivations print the warning once.
    EXPECT_EQ(err, line);
}

TEST(Logger, AFailingProviderFallsBackToThePlainLogger)
{
    RestoreLibrary restore;
    // Throws as soon as the library asks for its sink, before any line can be delivered.
    sealcask::set_logger_provider([](const std::string&) -> sealcask::LogSink { throw std::runtime_error("no logging"); });
    sealcask::testing::rerun_argon2_probe(MISSING_LIBRARY);
    ::testing::internal::CaptureStderr();
    // The logging failure must not reach the caller: an exception escaping from this seal would
    // fail the test.
    sealcask::encrypt_vault_dict(nlohmann::ordered_json::object(), "pw", "PRO");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Looks for the start of the line alone, so other text on stderr does not matter here.
    EXPECT_NE(err.find("WARNING:sealcask:[sealcask] Bibliothèque Argon2 non installée"), std::string::npos) << err;
}
