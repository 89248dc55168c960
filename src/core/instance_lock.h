// One running copy of the program per data folder.
//
// Two copies on one folder would each seal their own document over the
// other's saves, so the program holds a lock file (`.quillforge.lock`, mode
// 0600) in its data folder for as long as it runs. The lock itself is the
// system's lock on that file (flock), held through a file left open for the
// holder's whole run: the system drops it when the holder ends, however it
// ends (a crash, a kill, a power cut), so a lock nobody holds is free
// whatever the file says.
//
// The file's text names the holder, one line each: process number, program
// name, host name, machine id, boot id (the first five lines as Qt's own lock
// files write them), then the process's start time (in clock ticks since the
// boot) and its executable. The holder touches the file every
// LOCK_REFRESH_INTERVAL. The text settles the cases the system lock does not:
//  - the lock of another machine (the data folder on a USB stick or a shared
//    drive, where this machine cannot see that machine's system locks):
//    refreshed within LOCK_FRESH_FOR, a copy runs there and the start is
//    refused; older, its copy has most likely ended without releasing it, and
//    the user chooses whether to take it over;
//  - a holder on this machine that is shown running: the same boot, a live
//    process started at the recorded time, running this very executable (the
//    program runs from its data folder). A process number that now belongs
//    to another process, or to a copy of the program from another folder,
//    shows nothing.
// An empty or unreadable lock file, or one whose holder is not shown running
// on this machine, is taken over. The program's own restart releases the
// lock just before it starts the new process.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qf::core {

inline constexpr const char* INSTANCE_LOCK_FILE = ".quillforge.lock";
// The holder touches its lock file this often ...
inline constexpr std::chrono::seconds LOCK_REFRESH_INTERVAL{60};
// ... so another machine's lock not touched for this long is left over.
inline constexpr std::chrono::seconds LOCK_FRESH_FOR{180};

// What a lock file says of its holder (empty fields when it does not say).
struct LockHolder {
    long long pid = 0;
    std::string program;
    std::string host;
    std::string machine_id;
    std::string boot_id;
    std::optional<std::uint64_t> started;  // clock ticks after the boot
    std::string executable;

    // The running process itself.
    static LockHolder self();
    // Reads the text of a lock file; nothing when it names no process.
    static std::optional<LockHolder> parse(const std::string& text);
    std::string text() const;

    // Whether this holder was written on another machine than `here`: the
    // machine ids differ when both are known, else the host names differ.
    bool on_other_machine(const LockHolder& here) const;
    // Whether this holder is a process running now on this machine (the
    // machine and boot of `here`), started when the lock says and running
    // the same executable as `here`.
    bool shown_running(const LockHolder& here) const;
};

enum class LockStatus {
    Acquired,       // this object holds the lock
    HeldHere,       // a running copy on this machine holds it
    HeldElsewhere,  // another machine's lock, refreshed lately: a copy runs there
    LeftElsewhere,  // another machine's lock, not refreshed lately: take_over() or release()
};

struct LockAttempt {
    LockStatus status = LockStatus::HeldHere;
    // The previous holder, as its lock file names it (when it does).
    std::optional<LockHolder> holder;
    // When the lock file was last touched.
    std::optional<std::chrono::system_clock::time_point> touched;

    explicit operator bool() const { return status == LockStatus::Acquired; }
};

class InstanceLock {
public:
    // The lock of the given folder; nothing is taken yet.
    explicit InstanceLock(const std::filesystem::path& dir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock when no running copy holds it, waiting up to `wait` for
    // a holder that is ending. After LeftElsewhere this object keeps the
    // folder from other starts on this machine until take_over() or
    // release(). Throws the system's error kinds (qf::OSError family) when
    // the lock file cannot be created or opened at all.
    LockAttempt acquire(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // acquire(), refusing another machine's lock whatever its age; true when
    // this object holds the lock afterwards.
    bool try_acquire(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // After LeftElsewhere: takes the lock over. True when held afterwards.
    bool take_over();
    // Gives the lock back and removes the lock file (nothing when not held).
    void release();
    bool held() const;
    // Touches the lock file (the holder does so every LOCK_REFRESH_INTERVAL).
    void refresh();
    const std::filesystem::path& path() const { return path_; }

private:
    void write_holder();
    void close_file();

    std::filesystem::path path_;
    int fd_ = -1;
    bool held_ = false;
};

// The running program's own lock, for the data folder (main takes it at
// start; the restart releases it). While held, it is touched every
// LOCK_REFRESH_INTERVAL.
// Takes the process-wide lock of `dir` (see InstanceLock::acquire).
LockAttempt acquire_program_lock(const std::filesystem::path& dir);
// After LeftElsewhere: takes the process-wide lock over; true when held.
bool take_over_program_lock();
// Releases the process-wide lock, if one is held or pending (before a
// restart, or when the start is given up).
void release_program_lock();

}  // namespace qf::core
