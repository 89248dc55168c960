// Fuzzing the JSON reader: mutations of small documents of every kind the
// program reads must be read exactly as nlohmann's reader reads them (or be
// refused by both, or refused for nesting), and what is read must write
// back and read again unchanged.
#include "common/errors.h"
#include "common/json_text.h"
#include "fuzz_support.h"
#include "json_oracle.h"

#include <gtest/gtest.h>

namespace {

using qf::Json;

const std::vector<std::string>& corpus()
{
    // Built once on the first call and shared by reference, so mutating copies never alters the
    // seeds. The last seed holds number edges: the largest unsigned and the smallest signed 64-bit
    // integer, one integer beyond both, and the smallest positive double.
    static const std::vector<std::string> docs = {
        R"({"language": "fr", "idle_lock_sec": 300, "parano_mode": "no", "vault_master_hash": "pbkdf2sha256$600000$c2FsdA==$a2V5", "extra": {"list": [1, 2.5, -3, true, null]}})",
        "[\n  {\n    \"id\": \"1b4e28ba-2fa1-11d2-883f-0016d3cca427\",\n    \"origin\": \"vault: unlock\",\n    \"details\": \"profile=PRO\",\n    \"important\": 1\n  }\n]",
        R"({"backups": {"vault_pro_2026-03-12_17-07-35.ksb": {"timestamp": "2026-03-12_17-07-35", "datetime_iso": "2026-03-12T17:07:35.482113", "file_size": 4, "compression_ratio": 100.0, "content_hash": "ab"}}})",
        R"({"file_version": 14, "profile": "PRO", "kdf": {"algo": "PBKDF2-HMAC-SHA256", "salt_b64": "AAECAwQFBgcICQoLDA0ODw==", "iterations": 1000}, "cipher": {"algo": "AES-256-GCM", "nonce_b64": "ZGVmZ2hpamtsbW5v", "ciphertext_b64": "eyJ2ZXJzaW9uIjogMTR9", "tag_b64": "AAAAAAAAAAAAAAAAAAAAAA==", "aad": "Quillforge|PRO|14"}})",
        R"({"nav.vault": "Vault", "é": "€😀", "esc": "\" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00"})",
        "[1e16, 0.1, -0.0, 18446744073709551615, -9223372036854775808, 123456789012345678901234567890, 5e-324]",
    };
    return docs;
}

TEST(JsonReaderFuzz, MutatedDocumentsReadLikeNlohmannAndRoundTrip)
{
    qf_test::Mutator mutator(qf_test::fuzz_seed());
    qf_test::FuzzTally tally{"json_reader"};
    const std::uint64_t runs = qf_test::fuzz_runs(3000);
    for (std::uint64_t i = 0; i < runs; ++i) {
        // The index is drawn before the mutation, both from one seeded generator, so repeating a
        // run's inputs takes the same seed and the same order of draws.
        const std::string input = mutator.mutate(corpus()[mutator.below(corpus().size())]);
        ++tally.runs;
        // A false result means there is no document to write back, so the round trip is skipped.
        // Differences between the readers are reported inside the helper.
        if (!qf_test::expect_same_as_nlohmann(input)) {
            ++tally.refused;
            continue;
        }
        ++tally.accepted;
        const Json doc = qf::json_loads(input);
        const Json again = qf::json_loads(qf::json_dumps(doc));
        // Documents are compared, not texts, because the writer may space the input or spell its
        // numbers differently.
        qf_test::expect_identical(again, doc, "round trip of " + input.substr(0, 200), false);
        // The failure flag covers the whole test, so this also catches a difference reported by
        // the comparison above. Stopping here leaves one failing input at the end of the log.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "input " << i << ": " << input.substr(0, 400);
            break;
        }
    }
    tally.print();
}

}  // namespace
