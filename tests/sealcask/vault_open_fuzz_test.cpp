// Fuzzing the vault file opener: mutations of the sealed fixtures either
// open (the authenticated content was not changed) or fail with one of the
// program's error kinds; nothing else escapes and nothing crashes. Inputs
// whose key derivation would be long (an iteration count above 20,000, or
// none, which means 200,000) are skipped; the count's bound is tested apart.
#include "common/fuzz_support.h"
#include "sealcask/sealcask.h"
#include "sealcask/testing.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qf::Json;

struct Argon2Absent {
    Argon2Absent() { sealcask::testing::simulate_argon2_absent(true); }
    ~Argon2Absent() { sealcask::testing::simulate_argon2_absent(false); }
};

// Whether opening `raw` would derive with more than 20,000 iterations.
bool slow_derivation(const std::string& raw)
{
    Json file;
    try {
        file = qf::json_loads(raw);
    } catch (const qf::Error&) {
        return false;
    }
    if (!file.is_object()) return false;
    const auto kdf = file.find("kdf");
    if (kdf == file.end() || !kdf->is_object()) return false;
    const auto algo = kdf->find("algo");
    if (algo != kdf->end() && algo->is_string()) {
        std::string lower = algo->get<std::string>();
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("argon2") != std::string::npos) return false;  // refused: Argon2 is absent here
    }
    const auto it = kdf->find("iterations");
    if (it == kdf->end()) return true;
    if (it->is_number()) return std::fabs(it->get<double>()) > 20000;
    if (it->is_string()) {
        // As the library converts it: blanks, a sign, decimal digits.
        const std::string& s = it->get_ref<const std::string&>();
        std::size_t b = s.find_first_not_of(" \t\n\r\f\v");
        if (b == std::string::npos) return false;
        const std::size_t e = s.find_last_not_of(" \t\n\r\f\v") + 1;
        if (s[b] == '+' || s[b] == '-') ++b;
        const std::string digits = s.substr(b, e - b);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
        const std::size_t first = digits.find_first_not_of('0');
        return first != std::string::npos && (digits.size() - first > 5 || std::stoll(digits) > 20000);
    }
    return false;
}

TEST(VaultOpenFuzz, MutatedFilesOpenOrFailWithTheProgramsErrorKinds)
{
    Argon2Absent no_argon2;
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {sealcask_test::fixture("pbkdf2_perso.ksb"), "mot de passe é"},
        {sealcask_test::fixture("no_aad.ksb"), "mot de passe é"},
        {sealcask_test::fixture("entries_object.ksb"), "mot de passe é"},
        {sealcask_test::fixture("plaintext_list.ksb"), "mot de passe é"},
        {sealcask_test::fixture("argon2id_pro.ksb"), "password"},
    };
    qf_test::Mutator mutator(qf_test::fuzz_seed());
    qf_test::FuzzTally tally{"vault_open"};
    const std::uint64_t runs = qf_test::fuzz_runs(1000);
    for (std::uint64_t i = 0; i < runs; ++i) {
        const auto& [seed, password] = seeds[mutator.below(seeds.size())];
        const std::string input = mutator.mutate_text_or_structure(seed);
        ++tally.runs;
        if (slow_derivation(input)) {
            ++tally.skipped;
            continue;
        }
        try {
            const Json doc = sealcask::decrypt_vault_bytes(input, password);
            ++tally.accepted;
            ASSERT_TRUE(doc.is_object());
            ASSERT_TRUE(doc.contains("entries") && doc["entries"].is_array());
        } catch (const qf::Error&) {
            ++tally.refused;
        } catch (const std::exception& e) {
            FAIL() << "input " << i << " failed outside the error kinds: " << e.what() << "\n" << input.substr(0, 400);
        }
    }
    tally.print();
}

}  // namespace
