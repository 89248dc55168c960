/*
 * Turns a master password into a storable text and later checks a password against such a text.
 * New texts hold the iteration count, a random salt and the derived key, so verification can
 * repeat the same derivation and compare the results. A plain SHA-256 hex digest is accepted as an
 * older form. Verification reports every failure as false, so a caller cannot tell a wrong
 * password from an unreadable text except through the log.
 */
#include "core/master_verifier.h"

#include "common/errors.h"
#include "core/crypto_basics.h"
#include "core/logging.h"

#include <openssl/evp.h>

#include <QByteArray>

#include <charconv>
#include <string_view>
#include <vector>

namespace qf::core {

namespace {

Logger& app_log()
{
    // Fetched on first use rather than at load, so logging is not set up until something here
    // needs to log.
    static Logger& log = get_logger("quillforge.app");
    return log;
}

constexpr std::string_view PREFIX = "pbkdf2sha256$";
constexpr std::size_t KEY_LEN = 32;
constexpr std::size_t SALT_LEN = 32;

// The password is passed with its length, so embedded zero bytes count. The same password, salt
// and iterations must give the same 32 bytes, which is what verification relies on.
std::string derive(std::string_view password, const std::string& salt, int iterations)
{
    std::string out(KEY_LEN, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1) {
        throw qf::RuntimeError("PBKDF2 derivation failed");
    }
    return out;
}

// Standard Base64, characters outside the alphabet skipped.
std::string b64_decode_lenient(std::string_view text)
{
    QByteArray clean;
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
            c == '=')
            clean.append(c);
    }
    // Only stray characters are forgiven: "QU\nJD" decodes to "ABC", but an "=" in the middle is
    // still an error and throws.
    auto result = QByteArray::fromBase64Encoding(clean, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) throw qf::ValueError("Incorrect padding");
    return result.decoded.toStdString();
}

// 64 lowercase hex digits are the 32 bytes of a SHA-256 digest. Uppercase digits do not match and
// end up as an unknown format.
bool is_legacy_hex(const std::string& s)
{
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

// Each call draws a new salt, so the same password gives a different text every time. The
// iteration count must lie within the limits that verify_master_password checks, or the result
// will be refused there. Salt and key take 44 Base64 characters each.
std::string make_master_verifier(std::string_view password, int iterations)
{
    const std::string salt = secure_random_bytes(SALT_LEN);
    const std::string key = derive(password, salt, iterations);
    return std::string(PREFIX) + std::to_string(iterations) + "$" +
           QByteArray::fromStdString(salt).toBase64().toStdString() + "$" +
           QByteArray::fromStdString(key).toBase64().toStdString();
}

bool verify_master_password(std::string_view password, const std::string& stored)
{
    if (stored.empty()) return false;
    try {
        if (stored.rfind(PREFIX, 0) == 0) {
            try {
                // Four fields split at the first three "$".
                std::vector<std::string_view> fields;
                std::string_view rest(stored);
                // At most three cuts, so any further "$" stays in the last field. A text with a
                // single "$" gives two fields and is refused below.
                for (int i = 0; i < 3; ++i) {
                    const auto pos = rest.find('$');
                    if (pos == std::string_view::npos) break;
                    fields.push_back(rest.substr(0, pos));
                    rest.remove_prefix(pos + 1);
                }
                fields.push_back(rest);
                if (fields.size() != 4)
                    throw qf::ValueError("not enough values to unpack (expected 4, got " +
                                         std::to_string(fields.size()) + ")");
                long long iterations = 0;
                const auto count = fields[1];
                const auto [ptr, ec] = std::from_chars(count.data(), count.data() + count.size(), iterations);
                // The whole field must be a number: an empty field, "1000x" or a value too large
                // for long long is refused.
                if (count.empty() || ec != std::errc() || ptr != count.data() + count.size())
                    throw qf::ValueError("invalid literal for int() with base 10: '" + std::string(count) + "'");
                // Checked before the cast to int and before the derivation, whose running time
                // grows with this count.
                if (iterations < MASTER_VERIFIER_MIN_ITERATIONS || iterations > MASTER_VERIFIER_MAX_ITERATIONS)
                    throw qf::ValueError("iteration count out of range: " + std::string(count) + " (accepted: " +
                                         std::to_string(MASTER_VERIFIER_MIN_ITERATIONS) + " to " +
                                         std::to_string(MASTER_VERIFIER_MAX_ITERATIONS) + ")");
                const std::string salt = b64_decode_lenient(fields[2]);
                const std::string expected = b64_decode_lenient(fields[3]);
                const std::string derived = derive(password, salt, static_cast<int>(iterations));
                if (expected.size() != KEY_LEN) return false;
                // Compared in constant time so that the duration does not show how many leading
                // bytes matched.
                return equal_constant_time(derived, expected);
            } catch (const std::exception& e) {
                // The errors thrown above quote at most the iteration field, so the salt and key
                // are not copied into the log.
                app_log().error(std::string("[ERROR app._verify_hash] ") + e.what());
                return false;
            }
        }
        if (is_legacy_hex(stored)) {
            // Logged before the comparison, so a wrong password against an old digest gives this
            // warning too.
            app_log().warning("[SECURITY] Hash SHA-256 legacy détecté — migration PBKDF2 au prochain save");
            return equal_constant_time(sha256_hex(password), stored);
        }
        app_log().error("[ERROR app._verify_hash] Format de hash inconnu");
        return false;
    } catch (...) {
        // Also catches failures from the older-format path and exceptions not derived from
        // std::exception, so the caller gets false instead of an exception.
        return false;
    }
}

}  // namespace qf::core
