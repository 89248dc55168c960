// Re-sealing backups on a worker thread, so the window (and its progress
// window, reencrypt_job_window.h) keeps painting and answering during the
// two key derivations per file.
//
// The job keeps its own copies of the two passwords and wipes them when the
// run ends. progress() and finished() are emitted from the worker thread;
// connected receivers on the user-interface thread get them queued, in
// order. The job deletes itself after finished() has been delivered.
// Deleting it earlier (or its parent) asks the run to stop after the
// current file and waits for it.
#pragma once

#include "core/secret.h"
#include "vault/master_change.h"

#include <QObject>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class QThread;

namespace qf::vault {

class ReencryptJob : public QObject {
    Q_OBJECT
public:
    ReencryptJob(std::vector<std::filesystem::path> files, std::string_view old_password,
                 std::string_view new_password, std::string profile, QObject* parent = nullptr,
                 ReencryptMarks marks = {});
    ~ReencryptJob() override;

    // Starts the worker (once).
    void start();
    // Asks the run to stop before the next file (the file in hand is
    // finished).
    void request_stop() { stop_.store(true); }
    bool stop_requested() const { return stop_.load(); }
    std::size_t total() const { return files_.size(); }
    bool running() const;

signals:
    void progress(int done, int total);
    void finished(const qf::vault::ReencryptReport& report);

private:
    void run();

    std::vector<std::filesystem::path> files_;
    core::Secret old_password_;
    core::Secret new_password_;
    std::string profile_;
    ReencryptMarks marks_;
    std::atomic<bool> stop_{false};
    QThread* thread_ = nullptr;
};

}  // namespace qf::vault

Q_DECLARE_METATYPE(qf::vault::ReencryptReport)
