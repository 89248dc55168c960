// Strength score of a single password: 0..100 and one of five levels.
//
// One rule rates every password in the program (entry scores, the weak test,
// the vault score, the advice, the generator and analysis labels). It is
// offered under three names that give identical results.
#pragma once

#include <QString>

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace qf::core {

inline constexpr std::string_view LEVEL_VERY_WEAK = "very_weak";
inline constexpr std::string_view LEVEL_WEAK = "weak";
inline constexpr std::string_view LEVEL_MEDIUM = "medium";
inline constexpr std::string_view LEVEL_STRONG = "strong";
inline constexpr std::string_view LEVEL_VERY_STRONG = "very_strong";

// Lower-case texts that score as "common" (every member has 5+ characters).
extern const std::array<std::string_view, 28> COMMON_PASSWORDS;
// Three-character runs (alphabet, digits, keyboard rows); "fgh" stands twice.
extern const std::array<std::string_view, 36> SEQUENCES;
// Look-alike replacements, applied in this order.
extern const std::array<std::pair<char, char>, 7> SUBSTITUTIONS;

struct PasswordScore {
    int score = 0;           // 0..100
    std::string level;       // very_weak, weak, medium, strong, very_strong
    bool operator==(const PasswordScore&) const = default;
};

// The score and level of a UTF-8 password.
PasswordScore score_single_password(std::string_view pwd);
// The score of a text (its UTF-8 form), its working copies wiped.
int score_of_text(const QString& password);
PasswordScore estimate_password_strength(std::string_view pwd);
PasswordScore score_password(std::string_view pwd);

// Level of a final score (85+ very_strong, 70+ strong, 50+ medium, 30+ weak).
std::string_view level_for_score(int score);

// The program's weak test: empty, or a score below 50.
bool is_weak_password(std::string_view pwd);

// Colour shown next to a level; "#9ca3af" for any other text.
std::string_view get_level_color(std::string_view level);

}  // namespace qf::core
