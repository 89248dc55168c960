/*
 * Turns a vault path and a password into either a document or a typed failure. UnlockAttempt first
 * offers a password released by the biometric check, then runs the caller's prompt, and open()
 * hands whichever password came out to open_vault_file(). That function reads on a second thread,
 * and errors from the read end in classify_open_failure() instead of reaching the caller. The
 * attempt's by_biometric_ flag links the steps: biometric_candidate() sets it and open() reads it
 * to decide whether the kept password must go.
 */
#include "vault/vault_unlock.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "common/errors.h"
#include "core/pytext.h"
#include "core/vault_io.h"
#include "sealcask/sealcask.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <future>
#include <system_error>

namespace qf::vault {
namespace {

// The unlock's lines keep the vault page's logger.
constexpr const char* kUnit = "pages.page_vault";

// How long the prompt is open before the derivation's memory is prepared.
constexpr int kPrepareAfterMs = 200;

}  // namespace

OpenFailure classify_open_failure(const std::exception& error)
{
    OpenFailure failure;
    failure.error_kind = qf::error_kind(error);
    failure.text = error.what();
    // The chain stops at the first type that matches, and an error matching none of the three
    // becomes unreadable, so a new error type lands there until it gets its own branch.
    if (dynamic_cast<const LegacyVaultFormat*>(&error)) failure.kind = OpenFailureKind::legacy_format;
    else if (dynamic_cast<const InvalidTag*>(&error)) failure.kind = OpenFailureKind::wrong_password;
    else if (dynamic_cast<const FileNotFoundError*>(&error)) failure.kind = OpenFailureKind::missing_file;
    else failure.kind = OpenFailureKind::unreadable;
    return failure;
}

Json read_vault_file(const std::filesystem::path& path, std::string_view password)
{
    return core::decrypt_vault_file(path, password);
}

bool vault_file_exists(const std::filesystem::path& path)
{
    // The overload taking an error_code reports a failed lookup as false instead of throwing, and
    // the code itself is dropped.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

OpenResult open_vault_file(const std::filesystem::path& path, const core::Secret& password, const AroundReading& around)
{
    OpenResult result;
    const auto read_here = [&] { result.document = read_vault_file(path, password.view()); };
    try {
        // The second thread touches nothing but the file and the document it
        // makes; nothing else runs on this one until it is done.
        std::future<Json> reading;
        try {
            // The lambda holds references to the caller's path and password. That works because a
            // future from std::async waits in its destructor: even if `around` throws, leaving
            // this block joins the reader before the references end.
            reading = std::async(std::launch::async, [&path, &password] { return read_vault_file(path, password.view()); });
        } catch (const std::system_error& e) {
            // Only a failure to start the thread arrives here; an error of the read itself is
            // stored in the future. The assignment then did not happen, so `reading` stays invalid
            // and the next test picks the read on this thread.
            app::log_debug(kUnit, QString("[vault] reading on this thread: ") + e.what());
        }
        if (!reading.valid()) {
            if (around) around(read_here);
            else read_here();
        } else {
            const auto wait = [&reading] { reading.wait(); };
            if (around) around(wait);
            else wait();
            // get() rethrows here what the reader threw, which brings it to the catch below. It
            // also waits by itself if `around` returned without calling `wait`.
            result.document = reading.get();
        }
    } catch (const std::exception& e) {
        // In the single-thread path the document may already be filled when `around` throws after
        // the read; clearing it keeps the rule that a failed result carries no document.
        result.document = Json();
        result.failure = classify_open_failure(e);
    }
    return result;
}

bool long_enough_for_new_master(const core::Secret& password)
{
    // Five emoji take 20 bytes in UTF-8 but count as 5, so they are refused.
    return core::py_len(password.view()) >= 6;
}

void keep_for_biometric(app::PageHost& host, const core::Secret& password)
{
    try {
        host.set_biometric_session_password(password);
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[Biometric] session password not kept: ") + e.what());
    }
}

UnlockAttempt::UnlockAttempt(app::PageHost& host) : host_(host) {}

UnlockAttempt::~UnlockAttempt() { sealcask::release_derivation_memory(); }

std::optional<core::Secret> UnlockAttempt::biometric_candidate()
{
    // Cleared first, so a second call that finds no candidate does not leave the flag of an
    // earlier success for open() to act on.
    by_biometric_ = false;
    try {
        if (host_.biometric_ready()) {
            // The kept password is looked up before the system's check, so the user is not asked
            // to authenticate when there is nothing to release.
            if (std::optional<core::Secret> candidate = host_.biometric_session_password()) {
                const auto check = host_.biometric_authenticate("Unlock Quillforge vault");
                if (check.success) {
                    by_biometric_ = true;
                    return candidate;
                }
                app::log_debug(kUnit, "[Biometric] Vault unlock fallback to password: " + check.message);
            }
        }
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[Biometric] Vault unlock check failed: ") + e.what());
    }
    return std::nullopt;
}

std::optional<core::Secret> UnlockAttempt::prompt(const std::function<std::optional<core::Secret>()>& ask)
{
    QTimer prepare;
    prepare.setSingleShot(true);
    QObject::connect(&prepare, &QTimer::timeout, [] {
        app::best_effort("vault.prepare_derivation", [] { sealcask::prepare_derivation_memory(); }, kUnit);
    });
    // The timer can fire only while `ask` runs an event loop on this thread. An answer after 150
    // ms reaches stop() first and nothing is prepared; one after 2 s finds the preparation already
    // started.
    prepare.start(kPrepareAfterMs);
    std::optional<core::Secret> answer = ask();
    prepare.stop();
    return answer;
}

OpenResult UnlockAttempt::open(const std::filesystem::path& path, const core::Secret& password,
                               const AroundReading& around)
{
    OpenResult result = open_vault_file(path, password, around);
    // A kept password that no longer opens the file is dropped (a file of
    // the old format says nothing of the password).
    if (!result.ok() && result.failure->kind != OpenFailureKind::legacy_format && by_biometric_)
        host_.forget_biometric_session_password();
    return result;
}

}  // namespace qf::vault
