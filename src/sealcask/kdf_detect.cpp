/*
 * Maps a key-derivation description to one of two names, argon2id or pbkdf2, by a case-insensitive
 * search for argon2 in its algo member.
 */
#include "sealcask/internal_text.h"
#include "sealcask/sealcask.h"

namespace sealcask {

std::string detect_kdf_algo(const nlohmann::ordered_json& kdf_info)
{
    if (!kdf_info.is_object()) {
        throw qf::AttributeError("'" + std::string(detail::type_name(kdf_info)) + "' object has no attribute 'get'");
    }
    // Stands when algo is absent; an algo that is present but null throws instead.
    std::string algo = "PBKDF2-HMAC-SHA256";
    if (const auto it = kdf_info.find("algo"); it != kdf_info.end()) {
        if (!it->is_string()) {
            throw qf::AttributeError("'" + std::string(detail::type_name(*it)) + "' object has no attribute 'lower'");
        }
        algo = it->get<std::string>();
    }
    // Lower-casing only needs ASCII here: no other letter lowers to one of
    // "argon2".
    for (char& c : algo) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // A substring match: Argon2i also gives argon2id, while an unknown or empty name gives pbkdf2.
    return algo.find("argon2") != std::string::npos ? "argon2id" : "pbkdf2";
}

}  // namespace sealcask
