/*
 * Exercises the process-wide debug collector: its ring of entries, log file, listeners, export,
 * logging bridge and the wrappers that trace calls. The fixture puts the shared collector into a
 * known state before a test and restores its log file afterwards. Most tests log something and
 * read it back through get_logs, which returns the newest entries with the oldest of them first.
 * While the collector is off it keeps DEBUG entries alone, so tests that need other levels enable
 * it first. Enabling and disabling record notices of their own, which matters wherever entries are
 * counted.
 */
#include "core/debug_manager.h"

#include "common/errors.h"
#include "core/clock.h"
#include "core/logging.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;

// Binary mode keeps line ends as written, so exact comparisons hold. A file that cannot be opened
// reads as an empty string.
std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The collector is process-wide: every test starts it off, empty (but for
// the "Logs cleared" notice), without listeners, writing into a temp folder.
class DebugManagerTest : public ::testing::Test {
protected:
    // The old log path is saved before it is replaced, so that TearDown can put it back. Clearing
    // comes last, so that notices left by the steps before it are gone from the ring.
    void SetUp() override
    {
        set_debug_mode(false);
        dm.disable();
        old_file_ = dm.log_file();
        dm.set_log_file(dirs_.root() / "quillforge_debug.log");
        set_console_sink_for_tests([](const std::string&) {}, true);
        dm.clear_logs();
    }
    // Listeners go first: they hold references to locals of the test body, which has already
    // returned, and the notice recorded by disable would still call them.
    void TearDown() override
    {
        for (int id : ids_) dm.remove_callback(id);
        dm.disable();
        set_debug_mode(false);
        set_console_sink_for_tests(nullptr);
        dm.set_log_file(old_file_);
        Clock::reset();
    }
    // Registers a listener and remembers its id for TearDown, so a test that stops early at a
    // failed assertion leaves none behind.
    int listen(DebugManager::Callback cb)
    {
        const int id = dm.register_callback(std::move(cb));
        ids_.push_back(id);
        return id;
    }
    std::string debug_file() const { return read_text(dirs_.root() / "quillforge_debug.log"); }

    DebugManager& dm = get_debug_manager();
    // The temporary folder lives until the fixture is destroyed, after TearDown has pointed the
    // collector back at its old file.
    qf::test::ScopedCoreDirs dirs_;
    fs::path old_file_;
    std::vector<int> ids_;
};

TEST_F(DebugManagerTest, ClearLeavesOnlyItsOwnNotice)
{
    const auto logs = dm.get_logs(1000);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, "DEBUG");
    EXPECT_EQ(logs[0].message, "Logs cleared");
    EXPECT_FALSE(logs[0].details.has_value());
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                    .match(QString::fromStdString(logs[0].timestamp))
                    .hasMatch())
        << logs[0].timestamp;
    // The caller reads file:function:line, and here it names the collector's own source because
    // clear_logs records the notice itself.
    EXPECT_TRUE(logs[0].caller.starts_with("debug_manager.cpp:clear_logs:")) << logs[0].caller;
}

TEST_F(DebugManagerTest, RingKeepsTheNewestThousand)
{
    dm.enable();
    dm.clear_logs();  // ring: "Logs cleared" = entry 1
    // The notice and the 1000 entries of the loop make 1001, one more than the ring holds, so the
    // notice drops out and "entry 2" becomes the oldest.
    for (int i = 2; i <= 1001; ++i) dm.log("INFO", "entry " + std::to_string(i));
    EXPECT_EQ(dm.log_count(), 1000u);
    const auto logs = dm.get_logs(1000);
    EXPECT_EQ(logs.front().message, "entry 2");
    EXPECT_EQ(logs.back().message, "entry 1001");
    const auto last = dm.get_logs();
    ASSERT_EQ(last.size(), 100u);
    // Without an argument get_logs returns the last 100 entries, here 902 to 1001.
    EXPECT_EQ(last.front().message, "entry 902");
}

TEST_F(DebugManagerTest, WhileOffOnlyDebugEntriesAreKept)
{
    std::vector<std::string> seen;
    listen([&](const DebugLogEntry& e) { seen.push_back(e.level + ":" + e.message); });
    dm.log("INFO", "ignored");
    dm.log("WARN", "ignored too");
    dm.log("DEBUG", "kept", "some details");
    EXPECT_EQ(seen, (std::vector<std::string>{"DEBUG:kept"}));
    // The two entries are the "Logs cleared" notice from SetUp and "kept".
    EXPECT_EQ(dm.log_count(), 2u);
    const std::string file = debug_file();
    EXPECT_EQ(file.find("ignored"), std::string::npos);
    // The level is padded to eight characters, so DEBUG is followed by three spaces.
    EXPECT_NE(file.find("] [DEBUG   ] kept | some details (debug_manager_test.cpp:"), std::string::npos) << file;
}

TEST_F(DebugManagerTest, FileLineWithoutDetailsHasNoSeparator)
{
    // The logging call must stay on the very next line, since the test expects that line number in
    // the file.
    const int line = __LINE__ + 1;
    debug_log("plain");
    const std::string file = debug_file();
    const auto pos = file.find("] [DEBUG   ] plain (");
    ASSERT_NE(pos, std::string::npos) << file;
    const std::string rest = file.substr(pos);
    EXPECT_EQ(rest.find(" | "), std::string::npos);
    EXPECT_NE(rest.find(":" + std::to_string(line) + ")\n"), std::string::npos) << rest;
}

TEST_F(DebugManagerTest, EnableAndDisableRecordTheirNotices)
{
    dm.enable();
    EXPECT_TRUE(dm.enabled());
    EXPECT_TRUE(dm.bridge_attached());
    EXPECT_EQ(dm.get_logs(1)[0].message, "OK Debug mode ENABLED");
    dm.disable();
    EXPECT_FALSE(dm.enabled());
    EXPECT_FALSE(dm.bridge_attached());
    EXPECT_EQ(dm.get_logs(1)[0].message, "[X] Debug mode DISABLED");
    dm.toggle();
    EXPECT_TRUE(dm.enabled());
    dm.toggle();
    EXPECT_FALSE(dm.enabled());
}

TEST_F(DebugManagerTest, BridgeForwardsEachRecordOnceWithItsOrigin)
{
    // Enabling already attaches the bridge. Attaching it twice more must not make a record arrive
    // several times.
    dm.enable();
    dm.attach_logging_bridge();
    dm.attach_logging_bridge();
    // Keep the warning directly below this line, as its number is compared with the origin in the
    // details.
    const int line = __LINE__ + 1;
    get_logger("quillforge.pages.vault").warning("Coffre verrouillé");
    const auto logs = dm.get_logs(1000);
    int count = 0;
    for (const auto& e : logs) {
        if (e.message != "Coffre verrouillé") continue;
        ++count;
        EXPECT_EQ(e.level, "WARN");
        // The details hold the logger's name with a capital first letter, then the file and line
        // of the original call, not those of the bridge.
        EXPECT_EQ(e.details.value_or(""),
                  "Quillforge.pages.vault (debug_manager_test.cpp:" + std::to_string(line) + ")");
    }
    EXPECT_EQ(count, 1);

    // Levels: CRITICAL arrives as ERROR.
    get_logger("quillforge.core").critical("boom");
    EXPECT_EQ(dm.get_logs(1)[0].level, "ERROR");

    // Pausing detaches the bridge although the outputs stay at DEBUG.
    set_debug_mode(true);
    // The collector is on, so toggle switches it off. The count is taken after that, because the
    // switch records a notice too.
    dm.toggle();
    const auto before = dm.log_count();
    get_logger("quillforge.core").info("not forwarded");
    EXPECT_EQ(dm.log_count(), before);
}

TEST_F(DebugManagerTest, ACollectorTakesItsBridgeAlongWhenItGoes)
{
    {
        // The inner block destroys the collector while its bridge is still attached. The record
        // logged after the block would reach a dead object if the destructor left the bridge in
        // place.
        DebugManager local;
        local.set_log_file(dirs_.root() / "local.log");
        local.enable();
        get_logger("quillforge.core").info("seen by the local collector");
        EXPECT_EQ(local.get_logs(1)[0].message, "seen by the local collector");
    }
    EXPECT_NO_FATAL_FAILURE(get_logger("quillforge.core").info("no collector left to reach"));
}

TEST_F(DebugManagerTest, FailingListenerDoesNotStopTheOthers)
{
    int later = 0;
    // The failing listener is registered first, so the counter shows that the call after it still
    // happens.
    listen([](const DebugLogEntry&) { throw qf::RuntimeError("listener broke"); });
    listen([&](const DebugLogEntry&) { ++later; });
    testing::internal::CaptureStdout();
    dm.log("DEBUG", "x");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(later, 1);
    // The failure goes to standard output and not into the ring, where "x" stays the newest entry.
    EXPECT_EQ(out, "[ERROR debug_manager.operation] listener broke\n");
    EXPECT_EQ(dm.get_logs(1)[0].message, "x");
}

TEST_F(DebugManagerTest, ListenerMayLogInTurn)
{
    int depth = 0;
    // The listener logs from inside a log call, which would hang if the collector held a
    // non-recursive lock while calling it. The message check and the depth counter stop the
    // recursion after one entry.
    listen([&](const DebugLogEntry& e) {
        if (e.message == "outer" && depth++ == 0) dm.log("DEBUG", "inner");
    });
    dm.log("DEBUG", "outer");
    const auto logs = dm.get_logs(2);
    // "outer" comes first because an entry is stored before its listeners run.
    EXPECT_EQ(logs[0].message, "outer");
    EXPECT_EQ(logs[1].message, "inner");
}

TEST_F(DebugManagerTest, ExportLayout)
{
    // The clock is fixed before the ring is cleared, so that the notice carries the expected time
    // too.
    Clock::set_fixed(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    dm.enable();
    dm.clear_logs();
    dm.log("WARN", "with details", "the details");
    const fs::path target = dirs_.root() / "export.log";
    ASSERT_EQ(dm.export_logs(target), target);
    const std::string text = read_text(target);
    const std::string head =
        "Quillforge Debug Log Export\nGenerated: 2026-03-04 05:06:07\n" + std::string(80, '=') + "\n\n";
    ASSERT_TRUE(text.starts_with(head)) << text;
    const std::string body = text.substr(head.size());
    // The anchored pattern must match the whole body. It therefore also proves that an entry
    // without details gets no Details line, and that the export notice checked below is recorded
    // too late to be in the file.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                                       "\\[05:06:07\\.000\\] \\[DEBUG   \\] Logs cleared\n"
                                       "  Caller: debug_manager\\.cpp:clear_logs:\\d+\n\n"
                                       "\\[05:06:07\\.000\\] \\[WARN    \\] with details\n"
                                       "  Details: the details\n"
                                       "  Caller: debug_manager_test\\.cpp:[^:]+:\\d+\n\n"))
                    .match(QString::fromStdString(body))
                    .hasMatch())
        << body;
    EXPECT_EQ(dm.get_logs(1)[0].message, "Logs exported to " + target.string());
}

TEST_F(DebugManagerTest, ExportOfAnEmptyRingHasTheHeaderOnly)
{
    Clock::set_fixed(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 250)));
    // Clearing the shared collector would not do here, because that leaves a notice in the ring.
    DebugManager fresh;  // a new collector holds no entry
    fresh.set_log_file(dirs_.root() / "fresh.log");
    const fs::path target = dirs_.root() / "empty.log";
    ASSERT_TRUE(fresh.export_logs(target));
    // The header prints the fraction when there is one: 250 ms gives .250000, whereas the whole
    // second in the test above has none.
    EXPECT_EQ(read_text(target),
              "Quillforge Debug Log Export\nGenerated: 2026-03-04 05:06:07.250000\n" + std::string(80, '=') + "\n\n");
}

TEST_F(DebugManagerTest, ExportToMissingFolderFails)
{
    // The collector must be on for the ERROR entry to be kept.
    dm.enable();
    EXPECT_FALSE(dm.export_logs(dirs_.root() / "missing" / "x.log").has_value());
    const auto last = dm.get_logs(1)[0];
    EXPECT_EQ(last.level, "ERROR");
    EXPECT_TRUE(last.message.starts_with("Failed to export logs: ")) << last.message;
}

TEST_F(DebugManagerTest, TraceFunctionShowsArgumentKindsNeverValues)
{
    auto check = trace_function("check_password", [](const std::string& pw, int n, double x, bool b) {
        return static_cast<int>(pw.size()) + n + static_cast<int>(x) + (b ? 1 : 0);
    });
    // Off: no entries at all.
    const auto before = dm.log_count();
    // The wrapper returns the function's own result, on or off: 7 characters + 1 + 2 + 1 = 11.
    EXPECT_EQ(check(std::string("hunter2"), 1, 2.0, true), 11);
    EXPECT_EQ(dm.log_count(), before);

    dm.enable();
    EXPECT_EQ(check(std::string("hunter2"), 1, 2.0, true), 11);
    auto logs = dm.get_logs(2);
    EXPECT_EQ(logs[0].level, "TRACE");
    EXPECT_EQ(logs[0].message, "-> check_password()");
    // The first three argument kinds are listed and the rest is covered by the total.
    EXPECT_EQ(logs[0].details.value_or(""), "args: <str>, <int>, <float>, ... (4 total)");
    EXPECT_EQ(logs[1].message, "<- check_password()");
    EXPECT_TRUE(QRegularExpression("^OK in \\d+\\.\\d\\dms$")
                    .match(QString::fromStdString(logs[1].details.value_or("")))
                    .hasMatch());
    for (const auto& e : dm.get_logs(1000)) {
        EXPECT_EQ(e.details.value_or("").find("hunter2"), std::string::npos);
    }

    auto failing = trace_function("explode", [](int) -> int { throw qf::ValueError("no luck"); });
    // The wrapper records the failure and lets the exception through to the caller. It leaves two
    // entries, one with the duration and message and one with the error's type.
    EXPECT_THROW(failing(3), qf::ValueError);
    logs = dm.get_logs(2);
    EXPECT_EQ(logs[0].level, "ERROR");
    EXPECT_EQ(logs[0].message, "❌ explode()");
    EXPECT_TRUE(logs[0].details.value_or("").starts_with("FAILED in ")) << *logs[0].details;
    EXPECT_TRUE(logs[0].details.value_or("").ends_with("ms: no luck")) << *logs[0].details;
    EXPECT_EQ(logs[1].message, "Traceback:");
    EXPECT_EQ(logs[1].details.value_or(""), "ValueError: no luck");
}

TEST_F(DebugManagerTest, ButtonAndPageTraces)
{
    int calls = 0;
    auto lock = trace_button("Lock", [&] { ++calls; });
    auto page = trace_page("vault", [&](int x) { return x * 2; });
    const auto before = dm.log_count();
    lock();
    EXPECT_EQ(page(4), 8);
    EXPECT_EQ(dm.log_count(), before);  // off: nothing recorded

    dm.enable();
    lock();
    // Both clicks count: the wrapper runs the action while tracing is off and merely skips the
    // entry.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(dm.get_logs(1)[0].level, "UI");
    EXPECT_EQ(dm.get_logs(1)[0].message, "🖱️ Button clicked: Lock");
    EXPECT_EQ(page(5), 10);
    const auto logs = dm.get_logs(2);
    EXPECT_EQ(logs[0].message, "📄 Loading page: vault");
    EXPECT_EQ(logs[1].message, "OK Page loaded: vault");
    EXPECT_TRUE(logs[1].details.value_or("").starts_with("in "));
}

}  // namespace
