#include "core/backup_writer.h"

#include "core/dates.h"
#include "core/logging.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace qf::core {
namespace {

// Jobs waiting behind the running one.
constexpr std::size_t MAX_WAITING = 1;

class BackupThread {
public:
    void post(std::function<void()> job)
    {
        {
            std::unique_lock guard(lock_);
            // One job waits behind the running one at most: a save that
            // comes quicker than its backups waits for a turn, so the sealed
            // copies held here stay bounded.
            if (std::this_thread::get_id() != id_) {
                changed_.wait(guard, [this] { return jobs_.size() < MAX_WAITING; });
            }
            jobs_.push_back(std::move(job));
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { run(); });
                id_ = thread_.get_id();
            }
        }
        changed_.notify_all();
    }

    void wait()
    {
        std::unique_lock guard(lock_);
        if (std::this_thread::get_id() == id_) return;
        changed_.wait(guard, [this] { return jobs_.empty() && !running_; });
    }

private:
    void run()
    {
        std::unique_lock guard(lock_);
        for (;;) {
            changed_.wait(guard, [this] { return !jobs_.empty(); });
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = true;
            guard.unlock();
            changed_.notify_all();
            job();
            job = nullptr;
            guard.lock();
            running_ = false;
            changed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    std::thread thread_;
    std::thread::id id_;
};

BackupThread& backup_thread()
{
    // Never destroyed: the thread lives as long as the process. What the
    // jobs use is set up first, so that it is still there when the process
    // ends, after the jobs left have run (atexit).
    static BackupThread* const thread = [] {
        get_logger("quillforge.backup_manager");
        get_logger("quillforge.core");
        now_local();
        auto* created = new BackupThread;
        std::atexit([] { wait_for_pending_backups(); });
        return created;
    }();
    return *thread;
}

}  // namespace

void post_backup_job(std::function<void()> job)
{
    backup_thread().post(std::move(job));
}

void wait_for_pending_backups()
{
    backup_thread().wait();
}

}  // namespace qf::core
