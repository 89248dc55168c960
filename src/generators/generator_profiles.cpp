/*
 * Looks up the password length and symbol setting of a role, accepting codes with stray blanks or
 * capitals. get_profile() first normalises the code, then searches the fixed table, and always
 * ends on an existing row.
 */
#include "generators/generator_profiles.h"

#include <QString>

namespace qf::generators {

const std::vector<std::pair<std::string, GeneratorProfile>> PROFILES = {
    {"user", {"user", 12, false}},
    {"tech", {"tech", 16, true}},
    {"admin", {"admin", 20, true}},
    {"infra", {"infra", 24, true}},
};

const std::vector<ProfileLabel> PROFILE_LABELS = {
    {"user", "role.user", "Utilisateur"},
    {"tech", "role.tech", "Technicien"},
    {"admin", "role.admin", "Admin"},
    {"infra", "role.infra", "Infra"},
};

namespace {

// The pointer leads into the global table, so it stays valid after the call; an unknown code gives
// null.
const GeneratorProfile* find_profile(std::string_view code)
{
    for (const auto& [key, profile] : PROFILES) {
        if (key == code) return &profile;
    }
    return nullptr;
}

}  // namespace

std::string normalize_profile_code(std::string_view value, std::string_view fallback)
{
    if (value.empty()) return std::string(fallback);
    const std::string code =
        QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).trimmed().toLower().toStdString();
    if (find_profile(code)) return code;
    // The fallback is returned as given, neither trimmed nor checked.
    return std::string(fallback);
}

const GeneratorProfile& get_profile(std::string_view code, std::string_view fallback)
{
    if (const auto* profile = find_profile(normalize_profile_code(code, fallback))) return *profile;
    // Relies on `user` being the first row of PROFILES.
    return PROFILES.front().second;
}

}  // namespace qf::generators
