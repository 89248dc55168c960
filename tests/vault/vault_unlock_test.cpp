// Opening a vault file for an unlock without a widget: the document or a
// typed failure for each kind of file, the read on a second thread while the
// caller waits, the biometric candidate and the derivation's memory.
#include "vault/vault_unlock.h"

#include "sealcask/sealcask.h"
#include "sealcask/testing.h"
#include "support/fake_page_host.h"
#include "vault/vault_files_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <thread>

using namespace vault_files_test;
using qf::core::Secret;
using qf::vault::OpenFailureKind;
using qf::vault::OpenResult;
using qf::vault::UnlockAttempt;

namespace {

// The one password that opens the fixture's sealed bytes; every other password in these tests is
// there to fail.
constexpr const char* kPassword = "right-password";

// Seals a three-entry document once per test and keeps the bytes in memory, so a test can write
// them whole, cut or altered under any file name.
class VaultUnlock : public ScratchFolder {
protected:
    // The host of a vault page that runs alone.
    const std::unique_ptr<qf::app::PageHost> standalone_host = qf::app::standalone_page_host();

    void SetUp() override
    {
        // An override replaces the base's SetUp, so the base has to be called by hand or its own
        // preparation would not run.
        ScratchFolder::SetUp();
        sealed_ = seal(sample_document(3, "u"), kPassword);
    }
    fs::path file(const std::string& name, const std::string& bytes)
    {
        const fs::path path = root() / name;
        write(path, bytes);
        return path;
    }
    fs::path folder(const std::string& name)
    {
        const fs::path path = root() / name;
        fs::create_directories(path);
        return path;
    }
    // A host whose biometric road is usable, holding `kept`.
    static void biometric_host(qf::testing::FakePageHost& host, const char* kept, bool check_passes)
    {
        host.biometric_method = true;
        host.biometric_setting = true;
        host.kept_password = Secret(kept);
        // The second member is the text that goes with a refusal; it stays empty when the check
        // passes.
        host.biometric_answer = {check_passes, check_passes ? "" : "refused"};
    }

    std::string sealed_;
};

TEST_F(VaultUnlock, EachKindOfFileGivesTheDocumentOrItsTypedFailure)
{
    std::string flipped = sealed_;
    // XOR with a non-zero value is certain to change the byte, whatever it was, while the file
    // keeps its length. The cast is needed because XOR on char yields an int.
    flipped[flipped.size() - 10] = static_cast<char>(flipped[flipped.size() - 10] ^ 0x5a);
    struct Case {
        const char* label;
        fs::path path;
        const char* password;
        std::optional<OpenFailureKind> failure;  // none: opens
        // Empty means the row does not pin the name; the loop then only requires that some name is
        // given.
        const char* error_kind;
    };
    // The files are written while this table is initialised, so each row needs its own file name.
    // The last row builds a path without writing anything there.
    const Case cases[] = {
        {"right password", file("good.ksb", sealed_), kPassword, std::nullopt, ""},
        {"wrong password", file("good2.ksb", sealed_), "not-it", OpenFailureKind::wrong_password, "InvalidTag"},
        // The cipher cannot tell an altered file from a wrong password.
        {"altered byte", file("altered.ksb", flipped), kPassword, OpenFailureKind::wrong_password, "InvalidTag"},
        // A cut file is no longer a file of the format.
        {"truncated file", file("cut.ksb", sealed_.substr(0, sealed_.size() / 2)), kPassword,
         OpenFailureKind::legacy_format, "LegacyVaultFormat"},
        {"empty file", file("empty.ksb", ""), kPassword, OpenFailureKind::legacy_format, "LegacyVaultFormat"},
        {"folder in its place", folder("folder.ksb"), kPassword, OpenFailureKind::unreadable, ""},
        {"not a vault file", file("notes.ksb", "just some text"), kPassword, OpenFailureKind::legacy_format,
         "LegacyVaultFormat"},
        {"missing file", root() / "gone.ksb", kPassword, OpenFailureKind::missing_file, "FileNotFoundError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int waits = 0;
        const OpenResult result = qf::vault::open_vault_file(c.path, Secret(c.password),
                                                             [&](const std::function<void()>& wait) {
                                                                 ++waits;
                                                                 wait();
                                                             });
        // The caller's wait is used exactly once for every row, even when the file is missing or
        // is a folder.
        EXPECT_EQ(waits, 1);
        if (!c.failure) {
            // The streamed text is evaluated only when the assertion fails, which is the case
            // where a failure exists to be read.
            ASSERT_TRUE(result.ok()) << result.failure->error_kind << ": " << result.failure->text;
            EXPECT_EQ(result.document["entries"], sample_document(3, "u")["entries"]);
            continue;
        }
        // This must be an ASSERT: the lines below dereference the failure, which a successful
        // result does not have.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure->kind, *c.failure) << result.failure->error_kind << ": " << result.failure->text;
        if (*c.error_kind) {
            EXPECT_EQ(result.failure->error_kind, c.error_kind);
        }
        EXPECT_FALSE(result.failure->error_kind.empty());
        EXPECT_TRUE(result.document.is_null());
    }
}

TEST_F(VaultUnlock, TheFileIsReadOnAnotherThreadWhileTheCallerWaits)
{
    const fs::path path = file("vault.ksb", sealed_);
    // Taken before the call, so the callback can tell whether it runs on the thread that asked for
    // the open.
    const auto caller = std::this_thread::get_id();
    bool waited_here = false;
    const OpenResult result = qf::vault::open_vault_file(path, Secret(kPassword), [&](const std::function<void()>& wait) {
        waited_here = std::this_thread::get_id() == caller;
        // The callback has to run the function it is handed; that is what waits for the read to
        // finish.
        wait();
    });
    EXPECT_TRUE(waited_here);
    ASSERT_TRUE(result.ok());
    // Without a caller's wait, the same document.
    const OpenResult plain = qf::vault::open_vault_file(path, Secret(kPassword));
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.document, result.document);
    // The direct read takes the password as plain text and returns the document itself instead of
    // a result; it must agree with the two opens above.
    EXPECT_EQ(qf::vault::read_vault_file(path, kPassword), result.document);
}

TEST_F(VaultUnlock, TheBiometricCandidateAndWhatAFailedOpenDoesToIt)
{
    const fs::path path = file("vault.ksb", sealed_);
    struct Case {
        const char* label;
        bool usable;
        const char* kept;
        bool check_passes;
        bool candidate;        // a password comes out
        // This and the next field are read only for rows that yield a candidate; the loop leaves
        // the other rows before the open.
        bool kept_after_open;  // the host still holds one after opening with it
        bool opens;
    };
    const Case cases[] = {
        {"check passes, kept password opens", true, kPassword, true, true, true, true},
        {"check passes, kept password is stale", true, "old-password", true, true, false, false},
        {"check refused", true, kPassword, false, false, true, false},
        {"biometric unlock not usable", false, kPassword, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qf::testing::FakePageHost host;
        biometric_host(host, c.kept, c.check_passes);
        // Must follow biometric_host, which always switches the method on; set earlier, the row's
        // value would be overwritten.
        host.biometric_method = c.usable;
        UnlockAttempt attempt(host);
        std::optional<Secret> candidate = attempt.biometric_candidate();
        EXPECT_EQ(candidate.has_value(), c.candidate);
        EXPECT_EQ(attempt.by_biometric(), c.candidate);
        // A usable method is asked once, even if it then refuses; an unusable one is not asked at
        // all.
        EXPECT_EQ(host.biometric_checks, c.usable ? 1 : 0);
        if (!candidate) continue;
        EXPECT_EQ(*candidate, c.kept);
        const OpenResult result = attempt.open(path, *candidate, {});
        EXPECT_EQ(result.ok(), c.opens);
        // A stale password that came from the biometric road is dropped by the failed open, so
        // "old-password" is gone afterwards, while the right one stays.
        EXPECT_EQ(host.kept_password.has_value(), c.kept_after_open);
    }

    // A typed password that fails leaves the kept one alone; so does a file
    // of the old format opened with the kept one.
    qf::testing::FakePageHost host;
    biometric_host(host, kPassword, false);
    UnlockAttempt typed(host);
    EXPECT_FALSE(typed.biometric_candidate());
    EXPECT_FALSE(typed.open(path, Secret("typo"), {}).ok());
    EXPECT_TRUE(host.kept_password.has_value());
    // The same host is set up again, now with a passing check and a password that does not match,
    // so a fresh attempt does get a candidate.
    biometric_host(host, "old-password", true);
    UnlockAttempt legacy(host);
    const auto candidate = legacy.biometric_candidate();
    ASSERT_TRUE(candidate);
    EXPECT_EQ(legacy.open(file("notes.ksb", "just some text"), *candidate, {}).failure->kind,
              OpenFailureKind::legacy_format);
    // The failure here is the file's format, not a wrong password, so it says nothing against the
    // kept password.
    EXPECT_TRUE(host.kept_password.has_value());

    // Without a host: no candidate, and keeping one is a no-op.
    UnlockAttempt alone(*standalone_host);
    EXPECT_FALSE(alone.biometric_candidate());
    qf::vault::keep_for_biometric(*standalone_host, Secret(kPassword));
}

TEST_F(VaultUnlock, TheDerivationMemoryIsPreparedWhileThePromptStaysOpenAndFreedAfter)
{
    if (!sealcask::HAS_ARGON2) GTEST_SKIP() << "no Argon2 library";
    // Holds the prompt open by running a nested event loop, so queued events and timers are still
    // served during the pause, which a plain sleep would prevent.
    const auto hold_prompt = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    {
        UnlockAttempt attempt(*standalone_host);
        // Starts as true so that the check below also fails if the prompt callback never runs.
        bool ready_at_once = true;
        const auto answer = attempt.prompt([&] {
            // A password given at once: nothing competes with the derivation.
            ready_at_once = sealcask::testing::derivation_memory_ready();
            return std::optional<Secret>(Secret(kPassword));
        });
        ASSERT_TRUE(answer);
        EXPECT_FALSE(ready_at_once);
    }
    // Declared outside the block because it is checked after the attempt has been destroyed.
    bool ready = false;
    {
        UnlockAttempt attempt(*standalone_host);
        (void)attempt.prompt([&] {
            QElapsedTimer open;
            open.start();
            // Polls in steps of 50 ms and stops as soon as the memory is ready; the ten-second
            // limit keeps a failing run from hanging.
            while (!ready && open.elapsed() < 10000) {
                hold_prompt(50);
                ready = sealcask::testing::derivation_memory_ready();
            }
            // No password is returned, so no derivation follows and the prepared block is left for
            // the attempt's end to release.
            return std::optional<Secret>();
        });
    }
    EXPECT_TRUE(ready);
    // The attempt is over: a block no derivation took is gone.
    EXPECT_FALSE(sealcask::testing::derivation_memory_ready());
}

TEST(VaultUnlockRules, ANewMasterPasswordCountsCodePoints)
{
    // Five code points are refused and the six of the next line pass. Those include four spaces,
    // so the password is not trimmed before counting.
    EXPECT_FALSE(qf::vault::long_enough_for_new_master(Secret("12345")));
    EXPECT_TRUE(qf::vault::long_enough_for_new_master(Secret("  ab  ")));
    // Ten bytes but three code points (4 + 4 + 2 bytes), so a count of bytes would wrongly accept
    // it.
    EXPECT_FALSE(qf::vault::long_enough_for_new_master(Secret("\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xC3\xA9")));
    // Six two-byte characters: twelve bytes, six code points, just enough.
    EXPECT_TRUE(qf::vault::long_enough_for_new_master(Secret("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")));
}

}  // namespace
