/*
 * Wraps OpenSSL's SHA-256 and random generator, turning their failures into exceptions so that no
 * caller goes on with a missing digest or unfilled bytes. Hashing passes through one helper and a
 * digest holder that wipes itself when it leaves scope, also during an exception.
 */
#include "core/crypto_basics.h"

#include "common/errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <limits>

namespace qf::core {
namespace {

struct Digest {
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ~Digest() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

void sha256(std::string_view data, Digest& out)
{
    if (EVP_Digest(data.data(), data.size(), out.bytes, &out.length, EVP_sha256(), nullptr) != 1) {
        throw qf::RuntimeError("SHA-256 failed");
    }
}

}  // namespace

std::string sha256_hex(std::string_view bytes)
{
    Digest d;
    sha256(bytes, d);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(d.length * 2);
    for (unsigned int i = 0; i < d.length; ++i) {
        out += HEX[d.bytes[i] >> 4];
        out += HEX[d.bytes[i] & 0x0f];
    }
    return out;
}

bool equal_constant_time(std::string_view a, std::string_view b)
{
    Digest da;
    Digest db;
    sha256(a, da);
    sha256(b, db);
    // Hashing first gives both sides 32 bytes, so the comparison takes the same path whatever the
    // input lengths or the position of the first difference.
    return da.length == db.length && CRYPTO_memcmp(da.bytes, db.bytes, da.length) == 0;
}

std::uint32_t secure_randbelow(std::uint32_t n)
{
    if (n == 0) throw qf::ValueError("empty range for secure_randbelow");
    // Reject draws from the incomplete last block so every value is equally likely.
    const std::uint32_t limit = std::numeric_limits<std::uint32_t>::max() -
                                (std::numeric_limits<std::uint32_t>::max() % n + 1) % n;
    for (;;) {
        std::uint32_t r = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r) != 1) {
            throw qf::RuntimeError("The system's secure random source failed");
        }
        // For n = 10 the limit is 4294967295 - 6 = 4294967289, leaving 4294967290 accepted draws,
        // exactly 429496729 per result. When n is a power of two nothing is rejected.
        if (r <= limit) return r % n;
    }
}

std::string secure_random_bytes(std::size_t n)
{
    std::string out(n, '\0');
    if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
        throw qf::RuntimeError("The system's secure random source failed");
    }
    return out;
}

}  // namespace qf::core
