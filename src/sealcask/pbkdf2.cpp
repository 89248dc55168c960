/*
 * Derives KEY_LENGTH bytes from a password and salt with PBKDF2-HMAC-SHA256. The algorithm object
 * from pbkdf2() is shared, while each call makes its own context, so calls keep no state between
 * them.
 */
#include "sealcask/internal_crypto.h"
#include "sealcask/sealcask.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <climits>
#include <memory>

namespace sealcask {

std::string derive_key_v14(std::string_view password, std::string_view salt, std::int64_t iterations)
{
    // Tested while still signed: the later cast to uint64_t would turn -1 into a huge count.
    if (iterations < 1) {
        throw qf::ValueError("iteration value must be greater than 0.");
    }
    if (iterations > INT_MAX) {
        throw qf::ValueError("iteration value is too great.");
    }
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(detail::pbkdf2()),
                                                                   &EVP_KDF_CTX_free);
    if (!ctx) {
        throw qf::RuntimeError("PBKDF2 indisponible");
    }
    // OpenSSL never writes through these; its parameter API is not const.
    char* pwd = const_cast<char*>(password.empty() ? "" : password.data());
    char* slt = const_cast<char*>(salt.empty() ? "" : salt.data());
    uint64_t iter = static_cast<uint64_t>(iterations);
    char digest[] = "SHA256";
    int pkcs5 = 1;  // plain RFC 8018: no lower bounds on salt or count
    // The entries point at the locals above, which must therefore live until EVP_KDF_derive
    // returns. The digest's length of 0 makes OpenSSL measure the string itself.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, pwd, password.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, slt, salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    std::string key(KEY_LENGTH, '\0');
    if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(key.data()), key.size(), params) != 1) {
        throw qf::ValueError("PBKDF2-HMAC-SHA256 a refusé ses paramètres");
    }
    return key;
}

}  // namespace sealcask
