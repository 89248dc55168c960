// How much a new password resembles passwords already in the vault.
//
// The similarity of two passwords blends two sequence ratios (see
// sequence_ratio.h): 0.7 x the ratio of the lower-cased texts plus 0.3 x the
// ratio of their shapes ("L" letter of any script, "D" digit, "S" anything
// else), rounded to two decimals on the exact binary value, ties to even.
// Either password empty gives 0.0. The order matters: ties in the run search
// favour the first password.
//
// Pure functions on the caller's thread; the entry list is never changed.
#pragma once

#include "common/json_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace qf::generators {

inline constexpr double DEFAULT_SIMILARITY_THRESHOLD = 0.75;

// One vault entry that resembles the new password.
struct SimilarMatch {
    std::string service;   // the entry's `service`, "Unknown" when absent
    std::string password;  // the entry's stored password
    double similarity = 0.0;
    std::string created;   // the entry's `created`, "N/A" when absent

    // {"service", "password", "similarity", "created"}
    qf::Json to_json() const;
};

// Pairwise summary of a list of passwords.
struct PasswordDiversity {
    double average_similarity = 0.0;  // mean blended similarity of all pairs (0.0 without pairs)
    int similar_pairs = 0;            // pairs at the default threshold or above
    double diversity_score = 100.0;   // 100 x (1 - mean), one decimal
    std::string recommendation;       // chosen at scores 80, 60 and 40
};

class SimilarityChecker {
public:
    // The blended similarity, 0.0 to 1.0 with two decimals.
    static double calculate_similarity(std::string_view first, std::string_view second);

    // The sequence ratio of the two shapes, unrounded.
    static double _check_pattern_similarity(std::string_view first, std::string_view second);

    // Shape of a password, one character per character.
    static std::u32string extract_pattern(std::u32string_view password);

    // Entries whose non-empty `password` is at least `threshold` similar to
    // `new_password` (the rounded value is compared; the new password is the
    // first text), most similar first; equal similarities keep vault order.
    // Entries that are not maps, and passwords that are not texts, are skipped.
    static std::vector<SimilarMatch> find_similar_passwords(std::string_view new_password, const qf::Json& entries,
                                                            double threshold = DEFAULT_SIMILARITY_THRESHOLD);

    static PasswordDiversity analyze_password_diversity(const std::vector<std::string>& passwords);
};

}  // namespace qf::generators
