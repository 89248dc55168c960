// One running copy per data folder: a held lock refuses a second holder, a
// lock left by a process that ended is taken over, and a released lock is
// free for the next start.
#include "core/instance_lock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;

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

}  // namespace
