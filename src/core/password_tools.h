// Small password tools shared by the pages: the password policy (check and
// completion), French advice on a password, the coherent builder with its
// constants, and the passphrase helpers.
#pragma once

#include "common/json_text.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::core {

// ---- password policy ---------------------------------------------------------

// The only characters that count as symbols for the policy.
inline constexpr std::string_view POLICY_SYMBOLS_ = "!@#$%^&*()-_=+[]{};:,.<>/?";

struct PasswordPolicy {
    std::int64_t min_length = 12;   // policy_min_length
    std::int64_t min_types = 3;     // policy_min_types
    bool require_symbol = true;     // policy_require_symbol
};

// The policy in force: the core settings map, read at every call.
PasswordPolicy policy_from_settings();

// Whether `pwd` meets the policy (length, number of classes, symbol).
bool policy_check(std::string_view pwd);
bool policy_check(std::string_view pwd, const PasswordPolicy& policy);

// `pwd` followed by whatever characters the policy still needs (drawn from
// the secure random source); the given characters are kept as they are.
std::string policy_enforce(std::string_view pwd);
std::string policy_enforce(std::string_view pwd, const PasswordPolicy& policy);

// A record of a stricter policy that nothing applies; the policy in force is
// the settings' one.
struct SecurityPolicy {
    int min_length = 12;
    bool require_lower = true;
    bool require_upper = true;
    bool require_digit = true;
    bool require_symbol = true;
    int max_age_days = 365;
};
inline constexpr SecurityPolicy DEFAULT_SECURITY_POLICY{};

// ---- advice --------------------------------------------------------------------

struct PasswordAdvice {
    int score = 0;
    std::string level;
    std::vector<std::string> checks;   // French advice lines, in order
    // {"score": .., "level": .., "checks": [..]}
    qf::Json to_json() const;
};

PasswordAdvice analyze_password(std::string_view pwd);

// ---- coherent builder ------------------------------------------------------------

inline constexpr std::string_view DEFAULT_FORMAT = "{personal}{digits}{symbol}{site3}_{sys3}";
inline constexpr std::string_view PERSONAL_WORD = "";
// The coherent page's system codes; the page may replace them for the run.
extern std::vector<std::string> SYSTEM_LIST;
inline constexpr std::string_view COHERENT_SYMBOLS = "!@#$%&*?";

// Fills `fmt` in one pass with the fields personal, site, site3, system,
// sys3, digits and symbol ("{{" and "}}" stand for braces); a value is never
// expanded again. Throws qf::ValueError("Site obligatoire") for an empty
// site and qf::KeyError for a field outside the seven.
std::string generate_coherent_password(std::string_view personal, std::string_view site,
                                       std::string_view system, std::string_view fmt = DEFAULT_FORMAT);

// Digits and symbol derived from the site and system by SHA-256 (the same
// every time).
std::string coherent_digits(std::string_view site, std::string_view system);
std::string coherent_symbol(std::string_view site, std::string_view system);

// ---- passphrases ---------------------------------------------------------------------

// The word list read at start (or the built-in 42 words when it gave none).
const std::vector<std::string>& passphrase_words();
// Reads `file` (one word per line, blanks trimmed, empty and "#" lines
// skipped; unreadable means empty) and makes it the word list, falling back
// to the built-in list when no word is read. Returns the number of words read.
std::size_t load_passphrase_words(const std::filesystem::path& file);
// The core's start step: the list from `passphrase_words.txt` in the
// resource folder.
void load_default_passphrase_words();

std::string generate_passphrase(int num_words = 4, std::string_view separator = "-", bool capitalize = true,
                                bool add_number = false, bool add_symbol = false);

// (score 0..100, French level) of a passphrase of `num_words` words drawn
// from a list of `wordlist_size`.
std::pair<int, std::string> estimate_passphrase_strength(int num_words, std::int64_t wordlist_size);

}  // namespace qf::core
