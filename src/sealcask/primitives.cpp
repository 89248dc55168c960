#include "sealcask/internal_crypto.h"

#include "common/errors.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

namespace sealcask::detail {
namespace {

struct Primitives {
    EVP_CIPHER* gcm = nullptr;
    EVP_MD* sha = nullptr;
    EVP_KDF* pbkdf2 = nullptr;
};

[[noreturn]] void fail_load(const char* what)
{
    std::fprintf(stderr, "sealcask: cannot load: OpenSSL offers no %s\n", what);
    std::abort();
}

// Held for the whole run (never freed: OpenSSL may already be shutting down
// when static objects are destroyed).
const Primitives& primitives()
{
    static const Primitives* p = [] {
        auto* q = new Primitives;
        q->gcm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
        if (q->gcm == nullptr) fail_load("AES-256-GCM");
        q->sha = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        if (q->sha == nullptr) fail_load("SHA-256");
        q->pbkdf2 = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
        if (q->pbkdf2 == nullptr) fail_load("PBKDF2");
        return q;
    }();
    return *p;
}

// Bind at load, so a machine without them fails at start, not at first use.
[[maybe_unused]] const bool bound_at_load = (primitives(), true);

}  // namespace

const EVP_CIPHER* aes_256_gcm() { return primitives().gcm; }
const EVP_MD* sha256() { return primitives().sha; }
EVP_KDF* pbkdf2() { return primitives().pbkdf2; }

std::string random_bytes(int n)
{
    std::string out(static_cast<size_t>(n), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1) {
        throw qf::RuntimeError("Source aléatoire du système indisponible");
    }
    return out;
}

void wipe(std::string& s) noexcept
{
    // The whole block: a text that shrank keeps bytes past its end.
    if (s.capacity() > 0) {
        OPENSSL_cleanse(s.data(), s.capacity());
    }
}

}  // namespace sealcask::detail
