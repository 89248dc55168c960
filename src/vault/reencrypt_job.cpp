/*
 * Runs one reencrypt_backups() call on its own thread and reports through signals. start() creates
 * the thread; run() executes there, passes progress and the stop flag in as callbacks, wipes the
 * passwords, emits finished() and queues the job's deletion.
 */
#include "vault/reencrypt_job.h"

#include "app/actions.h"
#include "app/log.h"
#include "common/errors.h"

#include <QThread>

namespace qf::vault {

ReencryptJob::ReencryptJob(std::vector<std::filesystem::path> files, std::string_view old_password,
                           std::string_view new_password, std::string profile, QObject* parent,
                           ReencryptMarks marks)
    : QObject(parent),
      files_(std::move(files)),
      old_password_(old_password),
      new_password_(new_password),
      profile_(std::move(profile)),
      marks_(std::move(marks))
{
    // Queued signals copy their arguments, so Qt must know the type at run time.
    qRegisterMetaType<qf::vault::ReencryptReport>();
}

ReencryptJob::~ReencryptJob()
{
    // The worker uses this object's members, so it must have ended before they are destroyed.
    if (thread_ != nullptr) {
        request_stop();
        thread_->wait();
        delete thread_;
    }
}

bool ReencryptJob::running() const { return thread_ != nullptr && thread_->isRunning(); }

void ReencryptJob::start()
{
    // thread_ is not reset after a run, so a job cannot be started twice.
    if (thread_ != nullptr) return;
    thread_ = QThread::create([this] { run(); });
    thread_->start();
}

void ReencryptJob::run()
{
    ReencryptReport report;
    // Set beforehand, so a run that fails early still reports its number of files.
    report.total = files_.size();
    app::run_action(
        {.tag = "Reencrypt", .unit = "vault.master_change", .lead = "Failed: ", .text = app::FailureText::text}, [&] {
            const int total = static_cast<int>(files_.size());
            emit progress(0, total);
            report = reencrypt_backups(
                files_, old_password_.view(), new_password_.view(), profile_,
                [this](std::size_t done, std::size_t all) {
                    emit progress(static_cast<int>(done), static_cast<int>(all));
                },
                [this] { return stop_.load(); }, marks_);
        });
    old_password_.clear();
    new_password_.clear();
    emit finished(report);
    // Deleted on the thread the job lives on, once this signal's queued
    // deliveries (posted before) have run.
    QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
}

}  // namespace qf::vault
