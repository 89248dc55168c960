/*
 * Renders the two records as one-line, constructor-style text, with text fields quoted through
 * repr_text and byte fields through repr_bytes; the stream operators print that same text.
 */
#include "sealcask/internal_text.h"
#include "sealcask/sealcask.h"

namespace sealcask {

std::string VaultKDFInfo::repr() const
{
    return "VaultKDFInfo(algo=" + detail::repr_text(algo) + ", iterations=" + std::to_string(iterations) +
           ", salt=" + detail::repr_bytes(salt) + ")";
}

std::string VaultCipherInfo::repr() const
{
    // The ciphertext is written whole, at up to four characters a byte.
    return "VaultCipherInfo(algo=" + detail::repr_text(algo) + ", nonce=" + detail::repr_bytes(nonce) +
           ", ciphertext=" + detail::repr_bytes(ciphertext) + ", tag=" + detail::repr_bytes(tag) + ")";
}

std::ostream& operator<<(std::ostream& os, const VaultKDFInfo& info) { return os << info.repr(); }
std::ostream& operator<<(std::ostream& os, const VaultCipherInfo& info) { return os << info.repr(); }

}  // namespace sealcask
