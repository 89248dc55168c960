#include "core/instance_lock.h"

#include "core/atomic_file.h"

#include <QByteArray>
#include <QString>
#include <QSysInfo>

#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view DELETED_SUFFIX = " (deleted)";

// The executable of a process, as the system names it now ("" when it
// cannot be read: the process ended, or belongs to another user).
std::string executable_of(const std::string& pid)
{
    std::error_code ec;
    std::string exe = fs::read_symlink(fs::path("/proc") / pid / "exe", ec).string();
    if (ec) return {};
    // A running program whose file was replaced since it started.
    if (exe.ends_with(DELETED_SUFFIX)) exe.resize(exe.size() - DELETED_SUFFIX.size());
    return exe;
}

// Start time of a process in clock ticks after the boot (field 22 of its
// stat line), or nothing when it does not run.
std::optional<std::uint64_t> start_time_of(const std::string& pid)
{
    std::string line;
    try {
        line = read_file_bytes(fs::path("/proc") / pid / "stat");
    } catch (...) {
        return std::nullopt;  // the process ended
    }
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field)) return std::nullopt;
    }
    std::uint64_t ticks = 0;
    const auto [end, err] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    if (err != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return ticks;
}

bool process_exists(long long pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::string read_all(int fd)
{
    std::string text;
    std::array<char, 4096> buf{};
    off_t at = 0;
    // A lock file is a few lines; anything longer is not one of ours.
    while (text.size() < 64 * 1024) {
        const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf.data(), static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

std::optional<std::chrono::system_clock::time_point> touched_of(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    const auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

// Opens (or creates) the lock file for reading and writing. A file this user
// cannot open (another owner's rights, or a link in its place) holds no
// lock of this user's copies: it is removed and created again.
int open_lock_file(const fs::path& path)
{
    for (int tries = 0;; ++tries) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, PRIVATE_FILE_MODE);
        if (fd >= 0) return fd;
        const int err = errno;
        if (err == EINTR) continue;
        if (tries > 0 || (err != EACCES && err != ELOOP) || ::unlink(path.c_str()) != 0) throw_os_error(err, path);
    }
}

bool same_file(int fd, const fs::path& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

LockHolder LockHolder::self()
{
    LockHolder h;
    h.pid = static_cast<long long>(::getpid());
    h.executable = executable_of("self");
    h.program = fs::path(h.executable).filename().string();
    h.host = QSysInfo::machineHostName().toStdString();
    h.machine_id = QSysInfo::machineUniqueId().toStdString();
    h.boot_id = QSysInfo::bootUniqueId().toStdString();
    h.started = start_time_of("self");
    return h;
}

std::optional<LockHolder> LockHolder::parse(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty()) return std::nullopt;
    LockHolder h;
    const std::string& pid = lines[0];
    const auto [end, err] = std::from_chars(pid.data(), pid.data() + pid.size(), h.pid);
    if (err != std::errc() || end != pid.data() + pid.size() || h.pid <= 0) return std::nullopt;
    auto line = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
    h.program = line(1);
    h.host = line(2);
    h.machine_id = line(3);
    h.boot_id = line(4);
    const std::string started = line(5);
    std::uint64_t ticks = 0;
    const auto [send, serr] = std::from_chars(started.data(), started.data() + started.size(), ticks);
    if (!started.empty() && serr == std::errc() && send == started.data() + started.size()) h.started = ticks;
    h.executable = line(6);
    return h;
}

std::string LockHolder::text() const
{
    return std::to_string(pid) + "\n" + program + "\n" + host + "\n" + machine_id + "\n" + boot_id + "\n" +
           (started ? std::to_string(*started) : std::string()) + "\n" + executable + "\n";
}

bool LockHolder::on_other_machine(const LockHolder& here) const
{
    if (!machine_id.empty() && !here.machine_id.empty()) return machine_id != here.machine_id;
    return !host.empty() && host != here.host;
}

bool LockHolder::shown_running(const LockHolder& here) const
{
    if (on_other_machine(here) || boot_id.empty() || boot_id != here.boot_id) return false;
    if (pid == here.pid || !process_exists(pid) || !started || executable.empty()) return false;
    const std::string id = std::to_string(pid);
    return start_time_of(id) == started && executable_of(id) == executable && executable == here.executable;
}

InstanceLock::InstanceLock(const fs::path& dir) : path_(dir / INSTANCE_LOCK_FILE) {}

InstanceLock::~InstanceLock()
{
    release();
}

LockAttempt InstanceLock::acquire(std::chrono::milliseconds wait)
{
    if (held_) return LockAttempt{LockStatus::Acquired, std::nullopt, std::nullopt};
    close_file();  // a pending take-over is asked again
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const LockHolder here = LockHolder::self();
    for (;;) {
        const int fd = open_lock_file(path_);
        const bool system_lock = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const int flock_error = system_lock ? 0 : errno;
        // Any other failure: this file system has no such locks, and the
        // text alone decides.
        const bool refused = flock_error == EWOULDBLOCK;
        if (flock_error == EINTR || (system_lock && !same_file(fd, path_))) {
            // Interrupted, or its holder removed it as it ended: again, with
            // the file now in its place.
            ::close(fd);
            continue;
        }
        LockAttempt attempt{LockStatus::HeldHere, LockHolder::parse(read_all(fd)), touched_of(fd)};
        const bool other_machine = attempt.holder && attempt.holder->on_other_machine(here);
        const auto now = std::chrono::system_clock::now();
        const auto age = attempt.touched ? (now > *attempt.touched ? now - *attempt.touched : *attempt.touched - now)
                                         : std::chrono::system_clock::duration::max();
        const bool fresh = age < LOCK_FRESH_FOR;
        if (refused && other_machine) {
            // Refreshed: a copy there holds it, its lock reaching this
            // machine (a network drive). Left over: a start on this machine
            // holds it while it asks its user whether to take it over.
            attempt.status = fresh ? LockStatus::HeldElsewhere : LockStatus::HeldHere;
        } else if (other_machine) {
            if (fresh) {
                attempt.status = LockStatus::HeldElsewhere;
            } else {
                // Kept, so no other start here takes the folder meanwhile.
                fd_ = fd;
                attempt.status = LockStatus::LeftElsewhere;
                return attempt;
            }
        } else if (!refused && !(attempt.holder && attempt.holder->shown_running(here))) {
            fd_ = fd;
            write_holder();
            held_ = true;
            attempt.status = LockStatus::Acquired;
            return attempt;
        }
        ::close(fd);
        if (attempt.status == LockStatus::HeldElsewhere || std::chrono::steady_clock::now() >= deadline) {
            return attempt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool InstanceLock::try_acquire(std::chrono::milliseconds wait)
{
    if (acquire(wait)) return true;
    close_file();
    return false;
}

bool InstanceLock::take_over()
{
    if (held_) return true;
    if (fd_ < 0) return false;
    write_holder();
    held_ = true;
    return true;
}

void InstanceLock::write_holder()
{
    const std::string text = LockHolder::self().text();
    // Written in place: the system lock belongs to this very file.
    const bool written = ::ftruncate(fd_, 0) == 0 &&
                         ::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    if (!written) {
        const int err = errno;
        close_file();
        throw_os_error(err, path_);
    }
    ::fchmod(fd_, PRIVATE_FILE_MODE);
    ::fsync(fd_);
}

void InstanceLock::close_file()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    held_ = false;
}

void InstanceLock::release()
{
    // Removed while still locked: a start that opened it meanwhile finds it
    // gone once it gets the lock, and opens the new one.
    if (held_) ::unlink(path_.c_str());
    close_file();
}

bool InstanceLock::held() const
{
    return held_;
}

void InstanceLock::refresh()
{
    if (held_) ::futimens(fd_, nullptr);
}

namespace {

// The program's lock and the thread that touches it while it is held.
struct ProgramLock {
    std::mutex mutex;
    std::unique_ptr<InstanceLock> lock;
    std::condition_variable wake;
    std::thread refresher;
    bool stopping = false;

    // Called with `mutex` held.
    void start_refresher()
    {
        if (refresher.joinable()) return;
        stopping = false;
        refresher = std::thread([this] {
            std::unique_lock guard(mutex);
            while (!wake.wait_for(guard, LOCK_REFRESH_INTERVAL, [this] { return stopping; })) {
                if (lock) lock->refresh();
            }
        });
    }

    // Called without `mutex` held.
    void stop_refresher()
    {
        {
            std::lock_guard guard(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (refresher.joinable() && refresher.get_id() != std::this_thread::get_id()) refresher.join();
        refresher = std::thread();
    }
};

ProgramLock& program_lock()
{
    static ProgramLock* state = new ProgramLock();  // lives until the process ends
    return *state;
}

}  // namespace

LockAttempt acquire_program_lock(const fs::path& dir)
{
    auto& state = program_lock();
    std::lock_guard guard(state.mutex);
    if (state.lock && state.lock->path() == dir / INSTANCE_LOCK_FILE && state.lock->held()) {
        return LockAttempt{LockStatus::Acquired, std::nullopt, std::nullopt};
    }
    if (state.lock && state.lock->held()) return LockAttempt{LockStatus::HeldHere, std::nullopt, std::nullopt};
    state.lock.reset();  // a take-over left pending is asked again
    auto lock = std::make_unique<InstanceLock>(dir);
    LockAttempt attempt = lock->acquire();
    if (attempt || attempt.status == LockStatus::LeftElsewhere) state.lock = std::move(lock);
    if (attempt) state.start_refresher();
    return attempt;
}

bool take_over_program_lock()
{
    auto& state = program_lock();
    std::lock_guard guard(state.mutex);
    if (!state.lock || !state.lock->take_over()) return false;
    state.start_refresher();
    return true;
}

void release_program_lock()
{
    auto& state = program_lock();
    state.stop_refresher();
    std::lock_guard guard(state.mutex);
    if (state.lock) state.lock->release();
    state.lock.reset();
}

}  // namespace qf::core
