// Biometric unlock: finds which user verification the operating system
// offers and runs it, so a user who typed the master password once in this
// run can unlock again by a check of the system instead.
//
// Linux uses the fingerprint tools of the system's fprintd service, always
// run from the system's own program folder (never looked up on PATH, where
// anyone could plant a program of that name). Touch ID and Windows Hello go
// through small platform layers that answer "unavailable" on other systems.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>

namespace qf::app {

struct BiometricResult {
    bool success = false;
    QString error_message;
    QString method;  // "touchid", "windows_hello" or "fingerprint"; empty when nothing ran
};

class BiometricAuth {
public:
    // Probes the running system.
    BiometricAuth();
    // Probes as the given system would ("Darwin", "Windows", "Linux" or any
    // other name).
    explicit BiometricAuth(const QString& system_name);

    bool is_available() const { return !available_methods.isEmpty(); }
    // Runs the check of the first available method. Never throws.
    BiometricResult authenticate(const QString& reason = "Unlock Quillforge");

    // "Darwin", "Windows", "Linux" or another name.
    static QString current_system();

    QString system;
    QStringList available_methods;

    // ---- Test seams ---------------------------------------------------
    // Folder of the fingerprint tools (default /usr/bin); empty restores it.
    static void set_fprintd_dir_for_tests(const std::filesystem::path& dir);
    // Time limit of the fingerprint check in milliseconds (default 30,000);
    // 0 or less restores it.
    static void set_fingerprint_timeout_for_tests(int milliseconds);

private:
    void probe();
    BiometricResult authenticate_fingerprint();
    BiometricResult authenticate_touchid(const QString& reason);
    BiometricResult authenticate_windows_hello(const QString& reason);
};

// The system's own user verification (Touch ID on macOS, Windows Hello on
// Windows). On every other system, and where the service cannot verify the
// current user, can_verify() is false and verify() answers unavailable.
namespace platform_verifier {
enum class Outcome { Verified, Refused, Timeout, Unavailable, Failed };
struct Answer {
    Outcome outcome = Outcome::Unavailable;
    QString error_text;
};
bool touchid_can_verify();
Answer touchid_verify(const QString& reason, int timeout_ms);
bool windows_hello_can_verify();
Answer windows_hello_verify(const QString& reason, int timeout_ms);
}  // namespace platform_verifier

}  // namespace qf::app
