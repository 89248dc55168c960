/*
 * Drives BiometricAuth against small shell scripts that take the place of the fingerprint tool.
 * The fixture points the tool lookup at a temporary folder, and stand_in writes an fprintd-verify
 * script there. The tests then build a BiometricAuth for a named system and compare availability,
 * success, message and method.
 */
#include "app/biometric.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

using namespace qf::app;
namespace fs = std::filesystem;

namespace {

class BiometricTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no script is written to a path built from
        // an invalid folder.
        ASSERT_TRUE(tmp.isValid());
        dir = fs::path(tmp.path().toStdString());
        BiometricAuth::set_fprintd_dir_for_tests(dir);
    }
    void TearDown() override
    {
        // Both overrides are static and would otherwise carry over into later tests.
        BiometricAuth::set_fprintd_dir_for_tests({});
        BiometricAuth::set_fingerprint_timeout_for_tests(0);
    }
    // A stand-in fingerprint tool running `body`.
    void stand_in(const std::string& body, bool executable = true)
    {
        const fs::path tool = dir / "fprintd-verify";
        // The stream is a temporary that closes at the end of this statement; Linux refuses to run
        // a file that is still open for writing.
        std::ofstream(tool) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(tool, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }

    QTemporaryDir tmp;
    fs::path dir;
};

}  // namespace

TEST_F(BiometricTest, FingerprintResultsWithAStandInTool)
{
    struct Case {
        const char* body;
        bool success;
        const char* message;
    };
    // Only exit code 0 counts as success. Codes 1 and 2 give the same message, and what the script
    // prints does not appear in it.
    for (const Case& c : {Case{"exit 0", true, ""}, Case{"exit 1", false, "Fingerprint failed"},
                          Case{"echo no match; exit 2", false, "Fingerprint failed"}}) {
        stand_in(c.body);
        BiometricAuth auth("Linux");
        ASSERT_TRUE(auth.is_available());
        EXPECT_EQ(auth.available_methods, QStringList{"fingerprint"});
        const BiometricResult r = auth.authenticate();
        EXPECT_EQ(r.success, c.success) << c.body;
        EXPECT_EQ(r.error_message, c.message) << c.body;
        EXPECT_EQ(r.method, "fingerprint");
    }
}

TEST_F(BiometricTest, ToolArgumentsAreNeverPassedAndItRunsFromItsFolder)
{
    // The check passes no argument (the reason never reaches a command line).
    stand_in("[ $# -eq 0 ] || exit 9\nexit 0");
    BiometricAuth auth("Linux");
    // With any argument the script would exit with 9 and success would be false, so a true result
    // shows that it received none.
    EXPECT_TRUE(auth.authenticate("Unlock Quillforge vault; rm -rf /").success);
}

TEST_F(BiometricTest, TimeoutAndStartFailures)
{
    stand_in("sleep 5");
    // The 200 ms limit is far below the script's 5 seconds, so the call has to end by timeout.
    BiometricAuth::set_fingerprint_timeout_for_tests(200);
    BiometricAuth slow("Linux");
    const auto r = slow.authenticate();
    EXPECT_FALSE(r.success);
    // A tool that gives no verdict is reported as "Fingerprint error: ", apart from the
    // "Fingerprint failed" of a tool that ran and refused.
    EXPECT_TRUE(r.error_message.startsWith("Fingerprint error: ")) << r.error_message.toStdString();
    EXPECT_EQ(r.method, "fingerprint");

    stand_in("exit 0");
    BiometricAuth vanished("Linux");
    ASSERT_TRUE(vanished.is_available());
    // The script disappears after the availability check, so the failure comes when authenticate
    // tries to start it.
    fs::remove(dir / "fprintd-verify");
    const auto gone = vanished.authenticate();
    EXPECT_FALSE(gone.success);
    EXPECT_TRUE(gone.error_message.startsWith("Fingerprint error: "));
}

TEST_F(BiometricTest, UnavailableWithoutToolsOrOnOtherSystems)
{
    BiometricAuth none("Linux");  // empty folder
    EXPECT_FALSE(none.is_available());
    // The file exists but lacks the execute permission, which counts the same as having no tool.
    stand_in("exit 0", /*executable=*/false);
    EXPECT_FALSE(BiometricAuth("Linux").is_available());

    stand_in("exit 0");
    // A working script is in place, so only the system name can make these cases unavailable.
    for (const char* system : {"FreeBSD", "Windows", "Darwin", ""}) {
        BiometricAuth auth(system);
        EXPECT_FALSE(auth.is_available()) << system;
        const auto r = auth.authenticate();
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.error_message, "No biometric authentication available");
        // No method was tried, so none is named.
        EXPECT_TRUE(r.method.isEmpty());
    }
}
