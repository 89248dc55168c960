// One running copy of the program per data folder.
//
// Two copies on one folder would each seal their own document over the
// other's saves, so the program holds a lock file (`.quillforge.lock`, mode
// 0600) in its data folder for as long as it runs. A start that finds the
// lock held by a running copy gives up. A lock left behind by a copy that
// ended without releasing it (a crash, a kill) is taken over: the lock
// records its holder's process, and a holder that no longer runs does not
// count. The program's own restart releases the lock just before it starts
// the new process.
#pragma once

#include <QLockFile>

#include <chrono>
#include <filesystem>
#include <memory>

namespace qf::core {

inline constexpr const char* INSTANCE_LOCK_FILE = ".quillforge.lock";

class InstanceLock {
public:
    // The lock of the given folder; nothing is taken yet.
    explicit InstanceLock(const std::filesystem::path& dir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock, waiting up to `wait` for a holder that is ending.
    // True when this object holds it afterwards.
    bool try_acquire(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Gives the lock back (nothing when not held).
    void release();
    bool held() const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::unique_ptr<QLockFile> lock_;
};

// The running program's own lock, for the data folder (main takes it at
// start; the restart releases it).
// Takes the process-wide lock of `dir`; true when held.
bool acquire_program_lock(const std::filesystem::path& dir);
// Releases the process-wide lock, if one is held (before a restart).
void release_program_lock();

}  // namespace qf::core
