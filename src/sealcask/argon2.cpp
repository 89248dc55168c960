// Argon2id through the Argon2 runtime library, looked up when this library
// loads. A machine without libargon2 still loads: HAS_ARGON2 is false, one
// warning is logged, and seals fall back to PBKDF2.
#include "sealcask/internal_log.h"
#include "sealcask/sealcask.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace sealcask {
namespace {

// The raw Argon2id hash of libargon2 (argon2.h), declared here so that no
// development header is needed: the runtime library is enough.
using Argon2idHashRaw = int (*)(uint32_t t_cost, uint32_t m_cost, uint32_t parallelism, const void* pwd,
                                size_t pwdlen, const void* salt, size_t saltlen, void* hash, size_t hashlen);
using Argon2ErrorMessage = const char* (*)(int error_code);

constexpr const char* ARGON2_LIBRARY = "libargon2.so.1";
constexpr const char* LOAD_WARNING =
    "[sealcask] Bibliothèque Argon2 non installée : la dérivation de clé se replie sur PBKDF2 (legacy)";
constexpr const char* INSTALL_HINT = "sudo apt-get install libargon2-1";

std::atomic<Argon2idHashRaw> hash_raw{nullptr};
std::atomic<Argon2ErrorMessage> error_message{nullptr};
bool found = false;           // what the probe found
bool has_argon2_flag = false; // what HAS_ARGON2 reads

enum class Probe { Found, Missing, Broken };

// Opens the library and looks up its hash. Only the library's absence is
// tolerated; a library without the Argon2id hash is broken.
Probe probe(const char* library)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return Probe::Missing;
    }
    auto fn = reinterpret_cast<Argon2idHashRaw>(dlsym(handle, "argon2id_hash_raw"));
    if (fn == nullptr) {
        dlclose(handle);
        return Probe::Broken;
    }
    // The library stays loaded for the rest of the run.
    hash_raw = fn;
    error_message = reinterpret_cast<Argon2ErrorMessage>(dlsym(handle, "argon2_error_message"));
    return Probe::Found;
}

void apply(Probe result)
{
    found = result == Probe::Found;
    has_argon2_flag = found;
    if (found) {
        detail::clear_pending_load_warning();
    } else {
        detail::set_pending_load_warning(LOAD_WARNING);
    }
}

struct LoadProbe {
    LoadProbe()
    {
        const Probe result = probe(ARGON2_LIBRARY);
        if (result == Probe::Broken) {
            std::fprintf(stderr, "sealcask: cannot load: %s offers no argon2id_hash_raw\n", ARGON2_LIBRARY);
            std::abort();
        }
        apply(result);
    }
};
const LoadProbe load_probe;

}  // namespace

const bool& HAS_ARGON2 = has_argon2_flag;

std::string derive_key_argon2id(std::string_view password, std::string_view salt)
{
    detail::flush_pending_load_warning();
    if (!has_argon2_flag) {
        throw qf::RuntimeError(std::string("Argon2 non disponible. Installez: ") + INSTALL_HINT +
                               "\nCe vault nécessite Argon2id pour être ouvert.");
    }
    if (salt.size() != static_cast<size_t>(ARGON2_SALT_LENGTH)) {
        throw qf::ValueError("Salt Argon2 doit faire 32 bytes, reçu " + std::to_string(salt.size()));
    }
    std::string key(KEY_LENGTH, '\0');
    const int rc = hash_raw.load()(ARGON2_TIME_COST, ARGON2_MEMORY_COST, ARGON2_PARALLELISM,
                                   password.empty() ? "" : password.data(), password.size(), salt.data(),
                                   salt.size(), key.data(), key.size());
    if (rc != 0) {
        const auto msg_fn = error_message.load();
        const char* text = msg_fn != nullptr ? msg_fn(rc) : nullptr;
        const std::string failure =
            text != nullptr ? std::string(text) : "Argon2 error code " + std::to_string(rc);
        auto cause = std::make_exception_ptr(qf::RuntimeError(failure));
        throw qf::RuntimeError("Erreur dérivation Argon2id: " + failure, cause);
    }
    return key;
}

namespace testing {

void simulate_argon2_absent(bool absent)
{
    has_argon2_flag = absent ? false : found;
}

bool rerun_argon2_probe(const char* library_name)
{
    const Probe result = probe(library_name != nullptr ? library_name : ARGON2_LIBRARY);
    if (result == Probe::Broken) {
        throw qf::RuntimeError(std::string(library_name) + " offers no argon2id_hash_raw");
    }
    if (result == Probe::Missing) {
        hash_raw = nullptr;
    }
    apply(result);
    return has_argon2_flag;
}

}  // namespace testing
}  // namespace sealcask
