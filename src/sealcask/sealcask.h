// sealcask: derives the vault key from the master password and seals the
// vault document into the sealed vault file, or opens such a file again.
//
// The library reads and writes no file: callers hand it the document or the
// file's bytes and get the other back. Sealed files are raw bytes held in a
// std::string; documents are ordered JSON maps (key order is part of the file).
//
// Errors are the program's error kinds (common/errors.h):
//   - qf::LegacyVaultFormat: the bytes are not a current vault file;
//   - qf::InvalidTag: wrong password or altered file (the cipher's
//     authentication failure), never LegacyVaultFormat;
//   - qf::TypeError, qf::ValueError, qf::AttributeError, qf::KeyError,
//     qf::RuntimeError, qf::UnicodeEncodeError, qf::UnicodeDecodeError,
//     qf::Base64DecodeError, qf::JSONDecodeError for the other defects.
//
// Every operation is stateless and may run on any thread.
//
// The library exports what this header marks SEALCASK_EXPORT and the type
// information of the error kinds it throws, nothing else; its test seams are
// in sealcask/testing.h.
#pragma once

#include "common/errors.h"
#include "sealcask/export.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace sealcask {

// ---------------------------------------------------------------- constants

inline constexpr int VAULT_FILE_VERSION = 14;
inline constexpr int PBKDF2_ITERATIONS_V14 = 200000;
inline constexpr int KEY_LENGTH = 32;
inline constexpr int SALT_LENGTH = 16;
inline constexpr int NONCE_LENGTH = 12;
inline constexpr int ARGON2_TIME_COST = 3;
inline constexpr int ARGON2_MEMORY_COST = 65536;  // KiB (64 MiB)
inline constexpr int ARGON2_PARALLELISM = 4;
inline constexpr int ARGON2_SALT_LENGTH = 32;

// Bounds of the PBKDF2 iteration count accepted from a vault file; any other
// count fails with ValueError before any derivation, so a crafted file cannot
// keep the program busy for hours.
inline constexpr std::int64_t PBKDF2_MIN_ITERATIONS = 1;
inline constexpr std::int64_t PBKDF2_MAX_ITERATIONS = 10000000;

// Fixed product label at the start of the cipher's associated data
// ("Quillforge|PRO|14").
inline constexpr std::string_view AAD_LABEL = "Quillforge";

// True when the Argon2 runtime library (libargon2.so.1) and its raw Argon2id
// hash could be loaded when this library loaded. Fixed for the whole run.
extern SEALCASK_EXPORT const bool& HAS_ARGON2;

// ------------------------------------------------------------ error kind

// The bytes handed to decrypt_vault_bytes are not a current vault file.
using LegacyVaultFormat = qf::LegacyVaultFormat;

// ------------------------------------------------------------ record types

// Plain records kept for completeness of the library's interface; the sealed
// file itself is built from JSON maps.
struct VaultKDFInfo {
    VaultKDFInfo(std::string algo, std::int64_t iterations, std::string salt)
        : algo(std::move(algo)), iterations(iterations), salt(std::move(salt)) {}
    std::string algo;
    std::int64_t iterations;
    std::string salt;  // bytes
    bool operator==(const VaultKDFInfo&) const = default;
    // VaultKDFInfo(algo='...', iterations=200000, salt=b'...')
    SEALCASK_EXPORT std::string repr() const;
};

struct VaultCipherInfo {
    VaultCipherInfo(std::string algo, std::string nonce, std::string ciphertext, std::string tag)
        : algo(std::move(algo)), nonce(std::move(nonce)), ciphertext(std::move(ciphertext)), tag(std::move(tag)) {}
    std::string algo;
    std::string nonce;       // bytes
    std::string ciphertext;  // bytes
    std::string tag;         // bytes
    bool operator==(const VaultCipherInfo&) const = default;
    SEALCASK_EXPORT std::string repr() const;
};

SEALCASK_EXPORT std::ostream& operator<<(std::ostream& os, const VaultKDFInfo& info);
SEALCASK_EXPORT std::ostream& operator<<(std::ostream& os, const VaultCipherInfo& info);

// ------------------------------------------------------------ operations

// Receives the text of a sealed vault file while a seal lays it out:
// consecutive parts, in order, whose concatenation is the text the seal
// returns. The first part (everything before the ciphertext) comes once the
// document has been checked, before the key is derived, so a caller can
// write the file while it is sealed. A sink that throws stops the seal with
// its error.
using SealedTextSink = std::function<void(std::string_view part)>;

// Seals the document under the password for the profile; returns the bytes
// of the sealed vault file (handed to `sink` too, when given, as they are
// laid out). use_argon2: nullopt follows HAS_ARGON2, true means Argon2id
// when available (PBKDF2 otherwise), false means PBKDF2.
// Throws TypeError "vault_data doit être un dict" when vault_data is not a map.
SEALCASK_EXPORT std::string encrypt_vault_dict(const nlohmann::ordered_json& vault_data, std::string_view password,
                                               std::string_view profile, std::optional<bool> use_argon2 = std::nullopt,
                                               const SealedTextSink& sink = {});

// The two halves of encrypt_vault_dict, for a caller that reads the
// document on one thread and seals it on another:
// - vault_document_text: the document checked as a seal checks it (the same
//   errors) and written in the one-line form; a large one on several
//   threads;
// - encrypt_vault_text: seals that text (taken over and wiped) into the same
//   file encrypt_vault_dict gives for the document.
SEALCASK_EXPORT std::string vault_document_text(const nlohmann::ordered_json& vault_data);
SEALCASK_EXPORT std::string encrypt_vault_text(std::string document_text, std::string_view password,
                                               std::string_view profile, std::optional<bool> use_argon2 = std::nullopt,
                                               const SealedTextSink& sink = {});

// Opens the bytes of a sealed vault file with the password and returns the
// document, whose "entries" is always a list.
SEALCASK_EXPORT nlohmann::ordered_json decrypt_vault_bytes(std::string_view raw, std::string_view password);
// The same open, taking the file's bytes over: they are released as soon as
// they have been read, which lowers the peak memory of opening a large
// vault.
SEALCASK_EXPORT nlohmann::ordered_json decrypt_owned_vault_bytes(std::string raw, std::string_view password);
// The same open, begun from the file's first bytes: `head` starts the key
// derivation (when it holds the key parameters), then `read_rest` appends
// the rest of the file to it while the key is derived. What opens, and every
// failure, is what decrypt_owned_vault_bytes gives for the whole file; a
// failure of `read_rest` stops the open with its error.
SEALCASK_EXPORT nlohmann::ordered_json decrypt_vault_reading(std::string head,
                                                             const std::function<void(std::string&)>& read_rest,
                                                             std::string_view password);

// PBKDF2-HMAC-SHA256 over the password's bytes; 32-byte key.
SEALCASK_EXPORT std::string derive_key_v14(std::string_view password, std::string_view salt,
                                           std::int64_t iterations = PBKDF2_ITERATIONS_V14);

// Raw Argon2id (v0x13, t=3, m=65536 KiB, p=4) over the password's bytes;
// the salt must be exactly 32 bytes. 32-byte key.
SEALCASK_EXPORT std::string derive_key_argon2id(std::string_view password, std::string_view salt);

// Prepares the memory of the next Argon2id derivation ahead of it (64 MiB
// faulted in by a worker thread, for example while the password prompt is
// open), which makes that derivation quicker. The next derivation on any
// thread takes the block once it is ready (one not ready yet is left for a
// later one); the derivation wipes it and frees it when done. A block not
// taken stays until release_derivation_memory() or the end of the process.
// Does nothing without the Argon2 library or while a block is held.
SEALCASK_EXPORT void prepare_derivation_memory();
// Frees a prepared block that no derivation took.
SEALCASK_EXPORT void release_derivation_memory();

// "argon2id" or "pbkdf2" for the "kdf" map of a vault file.
SEALCASK_EXPORT std::string detect_kdf_algo(const nlohmann::ordered_json& kdf_info);

// Standard Base64 with padding, no line breaks.
SEALCASK_EXPORT std::string _b64e(std::string_view b);
// Lenient Base64 decoding: characters outside the alphabet are skipped.
SEALCASK_EXPORT std::string _b64d(std::string_view s);

// ------------------------------------------------------------ logging

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40 };
using LogSink = std::function<void(LogLevel level, const std::string& message, const char* file, int line)>;
// Installed by the program's logging: given the unit name "sealcask", returns a sink for the
// logger "Quillforge.sealcask"; may throw, in which case the plain "sealcask" logger is used.
using LoggerProvider = std::function<LogSink(const std::string& unit)>;

// Installs (or, with an empty provider, removes) the program's logging hook.
//
// The library resolves its logger lazily: the provider is asked for a sink
// the first time the library logs after the provider was installed. Until a
// provider is installed, lines go to the plain "sealcask" logger, which
// writes warnings and errors to standard error (debug lines need the
// program's logging).
//
// The one load-time warning (Argon2 runtime library missing) is held back
// when the library loads and written exactly once, at the first of:
//   - set_logger_provider() with a provider: it goes to the program's log;
//   - the first seal, open or Argon2id derivation;
//   - the end of the process, on the plain logger.
// So a program that installs its provider early at start gets the warning in
// its own log.
SEALCASK_EXPORT void set_logger_provider(LoggerProvider provider);

}  // namespace sealcask
