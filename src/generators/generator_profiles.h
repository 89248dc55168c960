// Role profiles of the random and batch generators: a length and whether
// symbols are drawn, per role code.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::generators {

struct GeneratorProfile {
    std::string code;
    int length = 0;
    bool use_symbols = false;

    bool operator==(const GeneratorProfile&) const = default;
};

// Role code to profile, in menu order: user, tech, admin, infra.
extern const std::vector<std::pair<std::string, GeneratorProfile>> PROFILES;

// Translation key and built-in label of each role, in the order of PROFILES.
struct ProfileLabel {
    std::string code;
    std::string key;
    std::string default_text;
};
extern const std::vector<ProfileLabel> PROFILE_LABELS;

// The fallback when `value` is empty; otherwise the value trimmed and
// lower-cased when it names a profile, else the fallback.
std::string normalize_profile_code(std::string_view value, std::string_view fallback = "user");

// The profile of the code as normalize_profile_code() turns it. A fallback
// that is itself no profile gives the `user` profile.
const GeneratorProfile& get_profile(std::string_view code, std::string_view fallback = "user");

}  // namespace qf::generators
