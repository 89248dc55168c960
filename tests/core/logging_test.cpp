/*
 * Sends records through the logger and reads back its two outputs: the log file under the test's
 * own home folder and the standard-error copy, which the fixture catches in a string. The outputs
 * differ in line format and in the lowest level they accept, so most checks compare both. Debug
 * mode, the console sink and added outputs are shared by the whole process: the fixture resets the
 * first two around each test, and a test that adds outputs removes them itself. Further tests
 * cover roll-over, concurrent writers, a log folder that cannot be made, and the sealing library's
 * records.
 */
#include "core/logging.h"

#include "common/errors.h"
#include "core/debug_manager.h"
#include "core/paths_for_tests.h"
#include "core_test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "sealcask/sealcask.h"
#include "sealcask/testing.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;

// Reads the bytes unchanged, without newline translation. A file that cannot be opened gives an
// empty string, so a missing log shows up as a failed check on its text.
std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A final newline adds no empty last element, so for one-line records the size equals the number
// of records.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) out.push_back(line);
    return out;
}

// Anchored at both ends, so extra text before or after the expected line fails. Both strings are
// decoded from UTF-8, so an accented letter matches as one character.
bool full_match(const std::string& pattern, const std::string& text)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromStdString(pattern)));
    return re.match(QString::fromStdString(text)).hasMatch();
}

// Per-test log folder and a capture of the standard-error copy.
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_debug_mode(false);
        set_console_sink_for_tests(
            [this](const std::string& line) {
                // Records can come from several threads at once, and console() reads the same
                // string under this lock.
                std::lock_guard lock(mutex_);
                console_ += line;
            },
            true);
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        set_console_sink_for_tests(nullptr);
        set_debug_mode(false);
    }
    fs::path log_file() const { return dirs_.home() / ".quillforge" / "quillforge.log"; }
    std::string console()
    {
        std::lock_guard lock(mutex_);
        return console_;
    }

    qf::test::ScopedCoreDirs dirs_;
    std::mutex mutex_;
    std::string console_;
};

TEST(LoggingNames, UnitNamesMapUnderTheRootLogger)
{
    const std::pair<const char*, const char*> cases[] = {
        {"quillforge.core", "Quillforge.core"},
        {"quillforge.pages.vault", "Quillforge.pages.vault"},
        {"quillforge.settings_engine", "Quillforge.settings_engine"},
        {"quillforge", "Quillforge.root"},
        {"sealcask", "Quillforge.sealcask"},
        {"quillforgex", "Quillforge.quillforgex"},
    };
    for (const auto& [unit, expected] : cases) {
        // A "quillforge." prefix becomes "Quillforge.", the bare name maps to "root", and other
        // names are placed below the root. "quillforgex" shows that the prefix counts only with
        // its dot.
        EXPECT_EQ(get_logger(unit).name(), expected) << unit;
    }
    // The same name gives the same object, not just an equal one.
    EXPECT_EQ(&get_logger("quillforge.core"), &get_logger("quillforge.core"));
}

TEST(LoggingNames, QfDebugIsOnOnlyForOne)
{
    const std::pair<const char*, bool> cases[] = {
        {"1", true}, {" 1 ", true}, {"\t1\n", true}, {"true", false}, {"yes", false},
        {"01", false}, {"", false}, {"2", false}, {nullptr, false},
    };
    for (const auto& [value, expected] : cases) {
        // Surrounding whitespace is dropped, then the text must be exactly "1": "01" is refused,
        // so the value is not read as a number. A null pointer stands for an unset variable.
        EXPECT_EQ(debug_flag_from_env(value), expected) << (value ? value : "<unset>");
    }
}

TEST_F(LoggingTest, LineFormatsInFileAndOnStandardError)
{
    Logger& log = get_logger("quillforge.core");
    // The file line carries the line number of the logging call, so the call must stay directly
    // below this one; a line put between them breaks the match.
    const int line = __LINE__ + 1;
    log.warning("Coffre verrouillé");
    const auto file_lines = lines_of(read_text(log_file()));
    ASSERT_EQ(file_lines.size(), 1u);
    EXPECT_TRUE(full_match(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[WARNING\] Quillforge\.core \(logging_test\.cpp:)" +
                               std::to_string(line) + R"(\): Coffre verrouillé)",
                           file_lines[0]))
        << file_lines[0];
    // The standard-error copy leaves out the time and the call site that the file line has.
    EXPECT_EQ(console(), "[WARNING] Quillforge.core: Coffre verrouillé\n");
}

TEST_F(LoggingTest, LevelsPerOutputInNormalAndDebugMode)
{
    Logger& log = get_logger("quillforge.levels");
    log.debug("d1");
    log.info("i1");
    log.warning("w1");
    log.error("e1");
    std::string file = read_text(log_file());
    // In normal mode the file takes INFO and above, standard error only WARNING and above.
    EXPECT_EQ(file.find("d1"), std::string::npos);
    EXPECT_NE(file.find("[INFO] Quillforge.levels"), std::string::npos);
    EXPECT_NE(file.find("w1"), std::string::npos);
    EXPECT_NE(file.find("[ERROR]"), std::string::npos);
    EXPECT_EQ(console(), "[WARNING] Quillforge.levels: w1\n[ERROR] Quillforge.levels: e1\n");

    // Debug mode lowers the threshold of both outputs to DEBUG, for a logger obtained before the
    // switch as well.
    set_debug_mode(true);
    EXPECT_TRUE(is_debug_mode());
    log.debug("d2");
    log.info("i2");
    file = read_text(log_file());
    EXPECT_NE(file.find("[DEBUG] Quillforge.levels (logging_test.cpp:"), std::string::npos);
    EXPECT_NE(file.find("i2"), std::string::npos);
    EXPECT_NE(console().find("[DEBUG] Quillforge.levels: d2\n[INFO] Quillforge.levels: i2\n"), std::string::npos);

    set_debug_mode(false);
    EXPECT_FALSE(is_debug_mode());
    log.debug("d3");
    file = read_text(log_file());
    EXPECT_EQ(file.find("d3"), std::string::npos);
    EXPECT_NE(file.find("d2"), std::string::npos);  // earlier lines stay
}

TEST_F(LoggingTest, EachRecordWrittenOnceWhateverTheNumberOfLoggers)
{
    for (int i = 0; i < 5; ++i) get_logger("quillforge.unit" + std::to_string(i));
    get_logger("quillforge.unit3").error("only once");
    const std::string file = read_text(log_file());
    // The loggers share one set of outputs. If each brought its own, this record would appear
    // several times.
    EXPECT_EQ(lines_of(file).size(), 1u);
    EXPECT_EQ(console(), "[ERROR] Quillforge.unit3: only once\n");
}

TEST_F(LoggingTest, ExceptionTraceFollowsTheLine)
{
    try {
        throw qf::ValueError("bad value");
    } catch (...) {
        // Only the message is passed; type and text of the error come from the exception being
        // handled, so the call has to sit inside the catch block.
        get_logger("quillforge.pages.settings").exception("save failed");
    }
    EXPECT_EQ(console(), "[ERROR] Quillforge.pages.settings: save failed\nValueError: bad value\n");
    const auto file_lines = lines_of(read_text(log_file()));
    ASSERT_EQ(file_lines.size(), 2u);
    EXPECT_EQ(file_lines[1], "ValueError: bad value");
}

TEST_F(LoggingTest, RollsOverAtTwoMebibytesKeepingTwoOldFiles)
{
    const fs::path dir = log_file().parent_path();
    {
        std::ofstream(dir / "quillforge.log.2") << "oldest";
        std::ofstream(dir / "quillforge.log.1") << "older";
        std::ofstream f(log_file(), std::ios::binary | std::ios::trunc);
        // Leaves 20 bytes below the limit of 2097152. The message alone has 22 characters, so the
        // next record must trigger the roll-over.
        f << std::string(2097152 - 20, 'x');
    }
    // The file was filled behind the logger's back, so it has to open it again before the next
    // record.
    reopen_log_file();
    get_logger("quillforge.core").info("this line does not fit");
    // Each file moves up one place: "older" goes from .1 to .2, the full log becomes .1, and
    // "oldest" is dropped.
    EXPECT_EQ(read_text(dir / "quillforge.log.2"), "older");
    EXPECT_EQ(fs::file_size(dir / "quillforge.log.1"), 2097152u - 20);
    EXPECT_NE(read_text(log_file()).find("this line does not fit"), std::string::npos);
    EXPECT_LT(fs::file_size(log_file()), 200u);
    int count = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        count += e.path().filename().string().starts_with("quillforge.log") ? 1 : 0;
    }
    // The current file and two old ones; a fourth would mean that the oldest was kept under
    // another number.
    EXPECT_EQ(count, 3);
}

TEST_F(LoggingTest, LinesFromManyThreadsNeverInterleave)
{
    constexpr int threads = 8;
    constexpr int per_thread = 200;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        pool.emplace_back([t] {
            Logger& log = get_logger("quillforge.worker");
            for (int i = 0; i < per_thread; ++i) {
                log.warning("thread " + std::to_string(t) + " record " + std::to_string(i) + " " + std::string(50, 'z'));
            }
        });
    }
    // All writers must have finished before the file is read, or the count of 8 * 200 = 1600 lines
    // could fall short.
    for (auto& th : pool) th.join();
    const auto file_lines = lines_of(read_text(log_file()));
    ASSERT_EQ(file_lines.size(), static_cast<size_t>(threads * per_thread));
    // The closing run of 50 z makes a cut or mixed line fail. "thread \d" takes one digit, so the
    // thread count must not exceed 10.
    const std::string re = R"(.* \[WARNING\] Quillforge\.worker \(logging_test\.cpp:\d+\): thread \d record \d+ z{50})";
    for (const auto& l : file_lines) {
        ASSERT_TRUE(full_match(re, l)) << l;
    }
    EXPECT_EQ(lines_of(console()).size(), static_cast<size_t>(threads * per_thread));
}

TEST_F(LoggingTest, UnwritableLogFolderLeavesStandardErrorOnly)
{
    const fs::path blocker = dirs_.root() / "blocker";
    std::ofstream(blocker) << "x";
    set_user_home_for_tests(blocker);  // ".quillforge" cannot be made under a file
    get_logger("quillforge.core").error("still on stderr");
    EXPECT_EQ(console(), "[ERROR] Quillforge.core: still on stderr\n");
}

TEST_F(LoggingTest, EveryOutputHearsOfDebugModeAndAFailingOneIsSkipped)
{
    struct Follower : LogOutput {
        Follower() : LogOutput(LogLevel::Debug) {}
        void write_record(const LogRecord&) override {}
        void debug_mode_changed(bool enabled) override { heard.push_back(enabled); }
        std::vector<bool> heard;
    };
    struct Broken : LogOutput {
        Broken() : LogOutput(LogLevel::Debug) {}
        void write_record(const LogRecord&) override {}
        void debug_mode_changed(bool) override { throw qf::RuntimeError("broken output"); }
    };
    auto broken = std::make_shared<Broken>();
    auto follower = std::make_shared<Follower>();
    // Added before the follower, so an exception that ended the notification would likely keep the
    // follower from hearing anything.
    add_root_output(broken);
    add_root_output(follower);
    set_debug_mode(true);
    set_debug_mode(false);
    // Outputs belong to the process, not to the fixture, and would stay attached for later tests.
    remove_root_output(broken);
    remove_root_output(follower);
    EXPECT_EQ(follower->heard, (std::vector<bool>{true, false}));
}

TEST_F(LoggingTest, DebugModeAttachesTheCollectorBridge)
{
    DebugManager& dm = get_debug_manager();
    set_debug_mode(true);
    EXPECT_TRUE(dm.bridge_attached());
    set_debug_mode(false);
    // The bridge follows the mode in both directions, so the collector is cut off again when debug
    // mode ends.
    EXPECT_FALSE(dm.bridge_attached());
}

}  // namespace

namespace {

TEST_F(LoggingTest, SealingLibraryLogsUnderItsChildLogger)
{
    // A missing Argon2 runtime makes the library hold one warning back until
    // a logger provider is installed.
    sealcask::testing::rerun_argon2_probe("libqf-no-such-argon2.so.0");
    install_sealcask_logger_hook();
    // Copied before the probe is run again, so anything logged by the two restoring calls below
    // does not count.
    const std::string out = console();
    sealcask::testing::rerun_argon2_probe(nullptr);
    install_sealcask_logger_hook();
    EXPECT_TRUE(out.starts_with("[WARNING] Quillforge.sealcask: [sealcask]")) << out;
    // Exactly one line: the held warning is passed on once.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    const std::string file = read_text(log_file());
    EXPECT_NE(file.find("[WARNING] Quillforge.sealcask ("), std::string::npos) << file;
}

}  // namespace
