// Opening the profile's vault file for an unlock, without any widget: the
// read on a second thread while the caller shows that it is busy, the key
// derivation's memory prepared while the password prompt is open, and the
// password kept from an earlier unlock that the system's biometric check
// releases. The result is the document or a typed failure; the prompts, the
// messages and the busy window stay with the caller (the vault page).
//
// An unlock goes:
//   UnlockAttempt attempt(host);
//   password = attempt.biometric_candidate(), else attempt.prompt(ask);
//   result = attempt.open(path, password, around_wait);
//   result.ok(): session.adopt(result.document, password), else the failure's
//   message.
// The master-password change proves its new file with read_vault_file();
// the creation and the change keep their new password for a later biometric
// unlock with keep_for_biometric().
#pragma once

#include "common/json_text.h"
#include "core/secret.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qf::app {
class PageHost;
}

namespace qf::vault {

// Why a vault file did not open.
enum class OpenFailureKind {
    // No file at the path (qf::FileNotFoundError).
    missing_file,
    // Not a current vault file (qf::LegacyVaultFormat).
    legacy_format,
    // The cipher's authentication failed: a wrong password or an altered
    // file (qf::InvalidTag).
    wrong_password,
    // Anything else: a damaged or truncated file, a read error...
    unreadable,
};

struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::unreadable;
    // The error's kind name ("InvalidTag", ...) and text, as the friendly
    // messages and the log lines quote them.
    std::string error_kind;
    std::string text;
};

// The failure a caught error stands for.
OpenFailure classify_open_failure(const std::exception& error);

struct OpenResult {
    // The opened document (`entries` as the file held it; the session
    // normalises it when it adopts it). Null when the file did not open.
    Json document;
    std::optional<OpenFailure> failure;

    bool ok() const { return !failure.has_value(); }
};

// Reads and opens the vault file at `path`; the errors of the file reader
// and of the sealing library pass unchanged. It reads nothing of the session
// or the settings, so it may run on another thread.
Json read_vault_file(const std::filesystem::path& path, std::string_view password);

// Whether a file lies at `path` (a folder that cannot be read counts as none).
bool vault_file_exists(const std::filesystem::path& path);

// Runs on the calling thread while the file is read: it calls `wait`, which
// returns once the reading thread is done (the vault page shows its busy
// window around that call).
using AroundReading = std::function<void(const std::function<void()>& wait)>;

// Reads and opens the file on a second thread while `around` runs on this one
// (on this thread alone when no thread can be started); a failure of the
// file comes back as the result's failure, never thrown.
OpenResult open_vault_file(const std::filesystem::path& path, const core::Secret& password,
                           const AroundReading& around = {});

// The creation's rule for a new master password: at least 6 characters,
// counted as code points (an emoji is one).
bool long_enough_for_new_master(const core::Secret& password);

// Keeps `password` as the host's password for a later biometric unlock (the
// host keeps it only while biometric unlock is usable); a failure is logged
// at debug level.
void keep_for_biometric(app::PageHost& host, const core::Secret& password);

// One unlock attempt. It holds the memory of the key derivation prepared
// while the prompt was open and frees it, when no derivation took it, as it
// goes.
class UnlockAttempt {
public:
    explicit UnlockAttempt(app::PageHost& host);
    ~UnlockAttempt();
    UnlockAttempt(const UnlockAttempt&) = delete;
    UnlockAttempt& operator=(const UnlockAttempt&) = delete;

    // The password kept from an earlier unlock of this run, when biometric
    // unlock is usable and the system's own check of the user succeeds
    // (reason "Unlock Quillforge vault"). None otherwise, the reason logged
    // at debug level: the prompt follows.
    std::optional<core::Secret> biometric_candidate();
    bool by_biometric() const { return by_biometric_; }

    // Runs `ask` (the password prompt). Once it has been open a moment a
    // worker thread prepares the derivation's memory, so that a password
    // given at once is not slowed by the two competing.
    std::optional<core::Secret> prompt(const std::function<std::optional<core::Secret>()>& ask);

    // open_vault_file(); when the biometric candidate does not open the file
    // (a file of the old format aside), the kept password is forgotten, so
    // the next attempt asks for it.
    OpenResult open(const std::filesystem::path& path, const core::Secret& password, const AroundReading& around);

private:
    app::PageHost& host_;
    bool by_biometric_ = false;
};

}  // namespace qf::vault
