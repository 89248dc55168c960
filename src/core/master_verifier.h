// The master-password verifier kept in the settings as `vault_master_hash`:
// "pbkdf2sha256$<iterations>$<salt b64>$<key b64>" (PBKDF2-HMAC-SHA256 over
// the password's UTF-8 bytes, 32-byte salt and key). An older form, the
// lower-case hexadecimal SHA-256 digest of the password, is still accepted.
// The main window's check and the first-launch wizard share this one
// implementation. Its log lines go to the application's logger
// "Quillforge.app", as the check is the main window's.
#pragma once

#include <string>
#include <string_view>

namespace qf::core {

inline constexpr int MASTER_VERIFIER_ITERATIONS = 600000;
// Iteration counts accepted when checking (the sealing library's upper bound);
// a verifier with any other count is unreadable and matches nothing.
inline constexpr long long MASTER_VERIFIER_MIN_ITERATIONS = 1000;
inline constexpr long long MASTER_VERIFIER_MAX_ITERATIONS = 10000000;

// A new verifier in the current form (fresh random salt each time).
std::string make_master_verifier(std::string_view password, int iterations = MASTER_VERIFIER_ITERATIONS);

// True when `password` matches `stored`; compares in constant time, never
// throws, never logs the password.
bool verify_master_password(std::string_view password, const std::string& stored);

}  // namespace qf::core
