/*
 * Finds out which user check the system offers and runs it, reporting each outcome as a
 * BiometricResult. The constructor probes once and fills available_methods; authenticate() then
 * takes the first entry and hands over to the function for that method. Fingerprint checks run an
 * external tool through run_tool(), while the other two go through platform_verifier. The waits
 * block the calling thread. The tool folder and time limit that tests may replace are shared by
 * all instances and guarded by one mutex.
 */
#include "app/biometric.h"

#include "app/log.h"
#include "common/errors.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>

#include <algorithm>

#include <mutex>

namespace qf::app {

namespace {

constexpr const char* kLogUnit = "biometric";

// Limit for all three kinds of check; only the fingerprint one can be overridden, through its
// seam.
constexpr int CHECK_TIMEOUT_MS = 30000;

std::mutex seam_mutex;
std::filesystem::path fprintd_dir_seam;
int fingerprint_timeout_seam = 0;

// Returns a copy made under the lock, so a test changing the seam cannot disturb a path already in
// use.
std::filesystem::path fprintd_dir()
{
    std::lock_guard lock(seam_mutex);
    return fprintd_dir_seam.empty() ? std::filesystem::path("/usr/bin") : fprintd_dir_seam;
}

int fingerprint_timeout_ms()
{
    std::lock_guard lock(seam_mutex);
    return fingerprint_timeout_seam > 0 ? fingerprint_timeout_seam : CHECK_TIMEOUT_MS;
}

QString tool_path(const char* name)
{
    return QString::fromStdString((fprintd_dir() / name).string());
}

// A folder can carry the execute permission too, hence the test for a regular file.
bool is_executable_file(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Read exit_code only when started is true and timed_out is false; it stays at -1 when the program
// never ran, was killed or crashed.
struct RunOutcome {
    bool started = false;
    bool timed_out = false;
    int exit_code = -1;
    QString error_text;
};

// Runs `program` (a full path) with an argument list, output captured,
// killing it when it outlives `timeout_ms` (no limit when negative).
RunOutcome run_tool(const QString& program, const QStringList& args, int timeout_ms)
{
    RunOutcome out;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadOnly);
    // Starting and finishing are waited for separately, each with the full limit, so a limit of
    // 2000 can take nearly 4 seconds in all. The wait for the start is at least 1 ms, even for a
    // limit of 0.
    if (!process.waitForStarted(timeout_ms < 0 ? -1 : std::max(timeout_ms, 1))) {
        out.error_text = process.errorString();
        return out;
    }
    out.started = true;
    if (!process.waitForFinished(timeout_ms < 0 ? -1 : timeout_ms)) {
        out.timed_out = true;
        process.kill();
        // Gives the killed process up to a second to end before the QProcess object is destroyed.
        process.waitForFinished(1000);
        // The limit is shown in seconds: 30000 gives 30 and 1500 gives 1.5.
        out.error_text = QString("Command '['%1']' timed out after %2 seconds")
                             .arg(program)
                             .arg(timeout_ms / 1000.0);
        return out;
    }
    // A crash leaves no meaningful exit code, so it is reported through error_text, which
    // authenticate_fingerprint() tests before it looks at the code.
    if (process.exitStatus() != QProcess::NormalExit) {
        out.error_text = process.errorString();
        out.exit_code = -1;
        return out;
    }
    out.exit_code = process.exitCode();
    return out;
}

// Formats names for the debug log: one method gives ['fingerprint'], none gives []. Quotes inside
// an item are not escaped.
QString python_list(const QStringList& items)
{
    QStringList quoted;
    for (const auto& s : items) quoted << "'" + s + "'";
    return "[" + quoted.join(", ") + "]";
}

QString windows_powershell_path()
{
    // The fallback folder is used when the environment has no SystemRoot.
    const QString root = QProcessEnvironment::systemEnvironment().value("SystemRoot", "C:\\Windows");
    return root + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
}

}  // namespace

void BiometricAuth::set_fprintd_dir_for_tests(const std::filesystem::path& dir)
{
    std::lock_guard lock(seam_mutex);
    fprintd_dir_seam = dir;
}

void BiometricAuth::set_fingerprint_timeout_for_tests(int milliseconds)
{
    std::lock_guard lock(seam_mutex);
    fingerprint_timeout_seam = milliseconds;
}

// Chosen at compile time on the three known systems; elsewhere the kernel's name is returned,
// which matches no branch of probe() and so yields no methods.
QString BiometricAuth::current_system()
{
#if defined(Q_OS_MACOS)
    return "Darwin";
#elif defined(Q_OS_WIN)
    return "Windows";
#elif defined(Q_OS_LINUX)
    return "Linux";
#else
    return QSysInfo::kernelType();
#endif
}

BiometricAuth::BiometricAuth() : BiometricAuth(current_system()) {}

// Takes any name, so a test can follow another system's branch of probe() on the machine at hand.
BiometricAuth::BiometricAuth(const QString& system_name) : system(system_name)
{
    probe();
}

void BiometricAuth::probe()
{
    // Starts from an empty list, so a system with no matching branch, or a failed check, offers
    // nothing.
    available_methods.clear();
    try {
        if (system == "Darwin") {
            const RunOutcome r = run_tool("/usr/bin/bioutil", {"-r"}, 2000);
            // The verification layer is asked only after the tool has exited with 0, and both must
            // agree before the method is listed.
            if (r.started && !r.timed_out && r.exit_code == 0 && platform_verifier::touchid_can_verify())
                available_methods << "touchid";
        } else if (system == "Windows") {
            const QString query =
                "Get-WmiObject -Namespace \"root/cimv2/security/microsofttpm\" -Class Win32_Tpm "
                "-ErrorAction SilentlyContinue | Select-Object -First 1; if ($?) { exit 0 } else { exit 1 }";
            const RunOutcome r = run_tool(windows_powershell_path(),
                                          {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", query},
                                          5000);
            if (r.started && !r.timed_out && r.exit_code == 0 && platform_verifier::windows_hello_can_verify())
                available_methods << "windows_hello";
        } else if (system == "Linux") {
            // The tool the check runs, where the system installs it.
            if (is_executable_file(tool_path("fprintd-verify"))) available_methods << "fingerprint";
        }
    } catch (...) {
        // A probe that throws counts as finding no method, so constructing the object does not
        // fail because of it.
        available_methods.clear();
    }
    log_debug(kLogUnit, "[Biometric] Available methods: " + python_list(available_methods).toStdString());
}

BiometricResult BiometricAuth::authenticate(const QString& reason)
{
    try {
        if (available_methods.isEmpty()) return {false, "No biometric authentication available", {}};
        // Only the first method is tried; a failed check does not fall through to another.
        const QString method = available_methods.first();
        if (method == "fingerprint") return authenticate_fingerprint();
        if (method == "touchid") return authenticate_touchid(reason);
        if (method == "windows_hello") return authenticate_windows_hello(reason);
        return {false, "No biometric authentication available", {}};
    } catch (...) {
        // Exceptions become a failed result with an empty method name, so callers need to test
        // only success.
        return {false, "Biometric error: " + QString::fromStdString(current_error_text()), {}};
    }
}

// The reason text is not passed on, as the tool is started without arguments.
BiometricResult BiometricAuth::authenticate_fingerprint()
{
    const RunOutcome r = run_tool(tool_path("fprintd-verify"), {}, fingerprint_timeout_ms());
    // A tool that did not start, ran too long or crashed gives "Fingerprint error" with the cause;
    // a normal exit with a code other than 0 gives "Fingerprint failed".
    if (!r.started || r.timed_out || !r.error_text.isEmpty())
        return {false, "Fingerprint error: " + r.error_text, "fingerprint"};
    if (r.exit_code == 0) return {true, {}, "fingerprint"};
    return {false, "Fingerprint failed", "fingerprint"};
}

BiometricResult BiometricAuth::authenticate_touchid(const QString& reason)
{
    const auto a = platform_verifier::touchid_verify(reason, CHECK_TIMEOUT_MS);
    // Only Verified gives success. The default branch takes Unavailable and Failed, and adds the
    // layer's own error text.
    switch (a.outcome) {
    case platform_verifier::Outcome::Verified:
        return {true, {}, "touchid"};
    case platform_verifier::Outcome::Refused:
        return {false, "Touch ID cancelled or failed", "touchid"};
    case platform_verifier::Outcome::Timeout:
        return {false, "Touch ID timeout", "touchid"};
    default:
        return {false, "Touch ID error: " + a.error_text, "touchid"};
    }
}

BiometricResult BiometricAuth::authenticate_windows_hello(const QString& reason)
{
    const auto a = platform_verifier::windows_hello_verify(reason, CHECK_TIMEOUT_MS);
    // Maps outcomes as authenticate_touchid() does, so a new Outcome value would end in the
    // default branch as an error in both.
    switch (a.outcome) {
    case platform_verifier::Outcome::Verified:
        return {true, {}, "windows_hello"};
    case platform_verifier::Outcome::Refused:
        return {false, "Windows Hello cancelled", "windows_hello"};
    case platform_verifier::Outcome::Timeout:
        return {false, "Windows Hello error: timed out", "windows_hello"};
    default:
        return {false, "Windows Hello error: " + a.error_text, "windows_hello"};
    }
}

// ---- Platform layers ---------------------------------------------------------
// This build carries no binding to the Touch ID or Windows Hello services:
// both layers report that they cannot verify the user, so those methods are
// never offered and no answer of a user ever counts as a verification.
namespace platform_verifier {

bool touchid_can_verify()
{
    return false;
}

// Returns at once without using the reason or the time limit.
Answer touchid_verify(const QString&, int)
{
    return {Outcome::Unavailable, "Touch ID is not available on this system"};
}

bool windows_hello_can_verify()
{
    return false;
}

Answer windows_hello_verify(const QString&, int)
{
    return {Outcome::Unavailable, "Windows Hello is not available on this system"};
}

}  // namespace platform_verifier

}  // namespace qf::app
