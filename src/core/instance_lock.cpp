#include "core/instance_lock.h"

#include "core/atomic_file.h"

#include <QString>

#include <mutex>
#include <sys/stat.h>

namespace qf::core {
namespace {

struct ProgramLock {
    std::mutex mutex;
    std::unique_ptr<InstanceLock> lock;
};

ProgramLock& program_lock()
{
    static ProgramLock* state = new ProgramLock();  // lives until the process ends
    return *state;
}

}  // namespace

InstanceLock::InstanceLock(const std::filesystem::path& dir)
    : path_(dir / INSTANCE_LOCK_FILE), lock_(std::make_unique<QLockFile>(QString::fromStdString(path_.string())))
{
    // Held for the whole run: only a holder that no longer runs makes the
    // lock stale, never its age.
    lock_->setStaleLockTime(std::chrono::milliseconds(0));
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::try_acquire(std::chrono::milliseconds wait)
{
    if (lock_->isLocked()) return true;
    if (!lock_->tryLock(wait)) return false;
    ::chmod(path_.c_str(), PRIVATE_FILE_MODE);
    return true;
}

void InstanceLock::release()
{
    if (lock_->isLocked()) lock_->unlock();
}

bool InstanceLock::held() const
{
    return lock_->isLocked();
}

bool acquire_program_lock(const std::filesystem::path& dir)
{
    auto& state = program_lock();
    std::lock_guard guard(state.mutex);
    if (state.lock && state.lock->path() == dir / INSTANCE_LOCK_FILE && state.lock->held()) return true;
    auto lock = std::make_unique<InstanceLock>(dir);
    if (!lock->try_acquire()) return false;
    state.lock = std::move(lock);
    return true;
}

void release_program_lock()
{
    auto& state = program_lock();
    std::lock_guard guard(state.mutex);
    if (state.lock) state.lock->release();
    state.lock.reset();
}

}  // namespace qf::core
