// One running copy per data folder: a held lock refuses a second holder, a
// lock left by a process that ended is taken over, and a released lock is
// free for the next start. Lock files written by the test stand for what a
// crash, another machine or a reused process number leave behind: only a
// holder shown running on this machine, holding this folder, keeps the lock.
#include "core/instance_lock.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;
using qf::testing::read_text;
using qf::testing::write_text;

// A child process that runs `body`, tells the parent it is ready, then waits
// to be killed; ended (killed and reaped) with the object.
class Child {
public:
    explicit Child(const std::function<void()>& body)
    {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            body();
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void end()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

void set_touched(const fs::path& file, std::chrono::system_clock::duration from_now)
{
    const auto when = fs::file_time_type::clock::now() + from_now;
    fs::last_write_time(file, when);
}

// The process that the lock file names afterwards.
long long holder_pid(const fs::path& lock_file)
{
    const auto holder = LockHolder::parse(read_text(lock_file));
    return holder ? holder->pid : 0;
}

TEST(InstanceLock, OneHolderPerFolder)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    InstanceLock first(dir);
    ASSERT_TRUE(first.try_acquire());
    EXPECT_TRUE(first.held());
    struct stat st {};
    ASSERT_EQ(::stat((dir / INSTANCE_LOCK_FILE).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    InstanceLock second(dir);
    EXPECT_FALSE(second.try_acquire());
    EXPECT_FALSE(second.try_acquire(std::chrono::milliseconds(200)));  // the holder is not ending

    // Another folder is another lock.
    QTemporaryDir other;
    InstanceLock elsewhere(fs::path(other.path().toStdString()));
    EXPECT_TRUE(elsewhere.try_acquire());

    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(second.try_acquire());
}

TEST(InstanceLock, LockOfAProcessThatEndedIsTakenOver)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    // A child takes the lock and ends without releasing it, as a crash does.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock held(dir);
        const bool ok = held.try_acquire();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(dir / INSTANCE_LOCK_FILE));

    InstanceLock next(dir);
    EXPECT_TRUE(next.try_acquire());
}

TEST(InstanceLock, ProgramLockIsReleasedForTheNextStart)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    ASSERT_TRUE(acquire_program_lock(dir));
    EXPECT_TRUE(acquire_program_lock(dir));  // already held by this process
    EXPECT_FALSE(InstanceLock(dir).try_acquire());
    release_program_lock();
    EXPECT_TRUE(InstanceLock(dir).try_acquire());
    release_program_lock();  // nothing held: nothing happens
}

TEST(InstanceLock, LockFilesThatShowNoRunningHolderHereAreTakenOver)
{
    // Another program, running now under a process number a lock names.
    const pid_t sleeper = ::fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Give it time to become `sleep`.
    for (int i = 0; i < 100 && fs::read_symlink("/proc/" + std::to_string(sleeper) + "/exe").filename() != "sleep";
         ++i) {
        ::usleep(20000);
    }
    const LockHolder here = LockHolder::self();
    const std::string pid = std::to_string(sleeper);
    LockHolder copy_elsewhere = here;  // this program, from another folder
    copy_elsewhere.pid = sleeper;
    copy_elsewhere.executable = "/media/usb/quillforge/quillforge";
    LockHolder before_reboot = here;  // this machine, before its last boot
    before_reboot.pid = sleeper;
    before_reboot.boot_id = "00000000-0000-0000-0000-000000000000";

    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"an empty lock file (a crash while it was written)", ""},
        {"a lock file that is not one", std::string("\x7f\x00garbage\n", 10)},
        {"Qt's lock text naming a process number that another program holds now",
         pid + "\nsleep\n" + here.host + "\n" + here.machine_id + "\n" + here.boot_id + "\n"},
        {"the process number of a copy of the program from another folder", copy_elsewhere.text()},
        {"a process number from before the machine's last boot", before_reboot.text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const fs::path dir(tmp.path().toStdString());
        write_text(dir / INSTANCE_LOCK_FILE, c.text);
        set_touched(dir / INSTANCE_LOCK_FILE, -std::chrono::hours(48));

        InstanceLock lock(dir);
        const LockAttempt attempt = lock.acquire();
        EXPECT_EQ(attempt.status, LockStatus::Acquired);
        EXPECT_TRUE(lock.held());
        EXPECT_EQ(holder_pid(dir / INSTANCE_LOCK_FILE), static_cast<long long>(::getpid()));
        EXPECT_EQ(qf::testing::mode_of(dir / INSTANCE_LOCK_FILE), 0600u);
    }
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

TEST(InstanceLock, ARunningCopyHoldingTheFolderIsRefusedWhateverItsLockFileSays)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    Child copy([&] {
        auto* held = new InstanceLock(dir);  // held until the child is killed
        if (!held->try_acquire()) ::_exit(1);
    });
    ASSERT_GT(copy.pid(), 0);
    EXPECT_EQ(holder_pid(dir / INSTANCE_LOCK_FILE), static_cast<long long>(copy.pid()));

    LockHolder elsewhere = LockHolder::self();
    elsewhere.host = "laptop-at-home";
    elsewhere.machine_id = "0f0e0d0c0b0a09080706050403020100";
    for (const std::string& text : {elsewhere.text(), std::string()}) {
        write_text(dir / INSTANCE_LOCK_FILE, text);
        set_touched(dir / INSTANCE_LOCK_FILE, -std::chrono::hours(48));
        InstanceLock second(dir);
        EXPECT_FALSE(second.acquire(std::chrono::milliseconds(200)));
        EXPECT_FALSE(second.held());
    }

    copy.end();
    InstanceLock next(dir);
    EXPECT_TRUE(next.acquire());
}

TEST(InstanceLock, WithoutTheSystemLockACopyShownRunningHereStillKeepsTheFolder)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    // A copy of this very program whose lock file names it, though the
    // system lock is not held (a file system without such locks).
    Child copy([&] { write_text(dir / INSTANCE_LOCK_FILE, LockHolder::self().text()); });
    ASSERT_GT(copy.pid(), 0);
    InstanceLock lock(dir);
    EXPECT_EQ(lock.acquire().status, LockStatus::HeldHere);
    copy.end();
    EXPECT_EQ(lock.acquire().status, LockStatus::Acquired);
}

TEST(InstanceLock, AnotherMachinesLockIsRefusedWhileRefreshedAndOfferedOnceLeftOver)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    const fs::path file = dir / INSTANCE_LOCK_FILE;
    LockHolder elsewhere = LockHolder::self();
    elsewhere.pid = 4242;
    elsewhere.host = "laptop-at-home";
    elsewhere.machine_id = "0f0e0d0c0b0a09080706050403020100";
    elsewhere.boot_id = "11111111-2222-3333-4444-555555555555";

    struct Case {
        const char* what;
        std::chrono::system_clock::duration touched;
        LockStatus status;
    };
    const Case cases[] = {
        {"touched a minute ago: a copy runs there", -std::chrono::minutes(1), LockStatus::HeldElsewhere},
        {"untouched for two days", -std::chrono::hours(48), LockStatus::LeftElsewhere},
        {"two days ahead, by a clock that runs fast", std::chrono::hours(48), LockStatus::LeftElsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(file, elsewhere.text());
        set_touched(file, c.touched);
        InstanceLock lock(dir);
        const LockAttempt attempt = lock.acquire();
        EXPECT_EQ(attempt.status, c.status);
        ASSERT_TRUE(attempt.holder.has_value());
        EXPECT_EQ(attempt.holder->host, "laptop-at-home");
        EXPECT_FALSE(lock.held());
        lock.release();  // declined: the other machine's lock stays as it was
        EXPECT_EQ(read_text(file), elsewhere.text());
    }

    // Left over and taken over at the user's choice; while the user is
    // asked, another start here is told a copy here holds the folder.
    InstanceLock lock(dir);
    ASSERT_EQ(lock.acquire().status, LockStatus::LeftElsewhere);
    EXPECT_EQ(InstanceLock(dir).acquire().status, LockStatus::HeldHere);
    EXPECT_TRUE(lock.take_over());
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(holder_pid(file), static_cast<long long>(::getpid()));
    EXPECT_FALSE(InstanceLock(dir).try_acquire());
}

}  // namespace
