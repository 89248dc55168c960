/*
 * Follows one job and holds the caller of run() in a nested event loop until that job has
 * finished. The job's signals move the bar and the count, then deliver the report and close the
 * window. Cancel, Escape and the close box lead to cancel(), which merely sets the job's stop
 * flag; finished_ decides whether a request to close is honoured.
 */
#include "vault/reencrypt_job_window.h"

#include "app/dialog_keys.h"
#include "app/palette.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "vault/reencrypt_job.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qf::vault {

ReencryptJobWindow::ReencryptJobWindow(QWidget* parent, ReencryptJob* job) : QDialog(parent), job_(job)
{
    setObjectName("reencryptJobWindow");
    const QString busy = app::trq("backup.reencrypt_busy", "Re-encrypting backups...");
    setWindowTitle(busy);
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(420);
    setStyleSheet(app::css("QDialog { background: @GLASS_COLOR; } QLabel { color: @TEXT_MAIN; font: 13pt 'Arial'; }"));

    const int total = job != nullptr ? static_cast<int>(job->total()) : 0;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    text_ = new QLabel(busy, this);
    text_->setObjectName("reencryptText");
    text_->setWordWrap(true);
    column->addWidget(text_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("reencryptBar");
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1
    // even for an empty run.
    bar_->setRange(0, std::max(total, 1));
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(10);
    column->addWidget(bar_);
    count_ = new QLabel(this);
    count_->setObjectName("reencryptCount");
    count_->setAlignment(Qt::AlignCenter);
    column->addWidget(count_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(app::trq("common.cancel", "Cancel"), this);
    cancel_->setObjectName("reencryptCancel");
    cancel_->setFixedSize(160, 36);
    cancel_->setAutoDefault(false);
    cancel_->setDefault(false);
    cancel_->setStyleSheet(QString(app::css("QPushButton { background: %1; color: white; border: none; "
                                            "border-radius: 8px; font: 12pt 'Arial'; }"
                                            "QPushButton:hover { background: %2; }"
                                            "QPushButton:focus { border: 2px solid @TEXT_MAIN; }"
                                            "QPushButton:disabled { background: %3; }"))
                               .arg(app::palette::GRAY_500, app::palette::GRAY_600, app::palette::GRAY_600));
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &ReencryptJobWindow::cancel);
    // Return presses nothing, Cancel included: it must not stop the run by
    // accident. Escape stops it (reject()).
    app::use_dialog_keys(this, {.press_focused_button = false});
    // Needs bar_ and count_, so it comes after both are built.
    show_progress(0, total);

    if (job != nullptr) {
        connect(job, &ReencryptJob::progress, this, &ReencryptJobWindow::show_progress);
        // With `this` as context the lambda runs on the window's thread, although the worker emits
        // the signal. The report is copied because the job deletes itself afterwards. finished_ is
        // set before done(), so closing is no longer held back.
        connect(job, &ReencryptJob::finished, this, [this](const ReencryptReport& report) {
            report_ = report;
            finished_ = true;
            done(QDialog::Accepted);
        });
    } else {
        // Nothing to wait for: run() returns an empty report at once and the window may close.
        finished_ = true;
    }
}

void ReencryptJobWindow::show_progress(int done, int total)
{
    // The maximum goes first, because QProgressBar ignores a value outside its range. 3 of 8 shows
    // "3 / 8"; a total of 0 shows "0 / 0" over an empty bar.
    bar_->setMaximum(std::max(total, 1));
    bar_->setValue(std::min(done, std::max(total, 1)));
    count_->setText(QString("%1 / %2").arg(done).arg(total));
}

ReencryptReport ReencryptJobWindow::run()
{
    // A second call gives the stored report again. job_ is a QPointer and turns null once the job
    // has deleted itself.
    if (job_ == nullptr || finished_) return report_;
    job_->start();
    // The finished signal closes the window; it may already be queued.
    if (!finished_) exec();
    return report_;
}

void ReencryptJobWindow::cancel()
{
    // Repeated requests do nothing, and a job already gone is not touched.
    if (finished_ || job_ == nullptr || job_->stop_requested()) return;
    job_->request_stop();
    cancel_->setEnabled(false);
    text_->setText(app::tr_lang("backup.reencrypt_stopping", "Arrêt après la sauvegarde en cours...",
                                "Stopping after the backup in hand..."));
}

void ReencryptJobWindow::reject()
{
    // Escape and the close box stop the run; the window stays until the job
    // has finished the backup in hand.
    if (finished_) {
        QDialog::reject();
        return;
    }
    cancel();
}

void ReencryptJobWindow::closeEvent(QCloseEvent* event)
{
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    // An ignored close event keeps the window open, so exec() goes on until the job's finished
    // signal arrives.
    event->ignore();
    cancel();
}

}  // namespace qf::vault
