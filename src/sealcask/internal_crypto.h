// Cryptographic primitives bound once when the library loads.
#pragma once

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <string>

namespace sealcask::detail {

// AES-256-GCM, SHA-256 and PBKDF2, fetched from OpenSSL at load (a failure stops
// the load). Shared read-only by every thread.
const EVP_CIPHER* aes_256_gcm();
const EVP_MD* sha256();
EVP_KDF* pbkdf2();

// Fills n bytes from the OS secure random source.
std::string random_bytes(int n);

// Overwrites a buffer that held a key or plaintext before it is freed.
void wipe(std::string& s) noexcept;

struct Wiper {
    std::string& s;
    ~Wiper() { wipe(s); }
};

}  // namespace sealcask::detail
