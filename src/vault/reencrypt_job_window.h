// The window that follows a re-seal of backups (reencrypt_job.h) while it
// runs: the text "Re-encrypting backups...", a bar and "n / N" (backups done
// of the run's total) and a Cancel button.
//
// Modal over its parent; the job runs on its worker, so the window keeps
// painting and answering. Cancel, Escape and the close box ask the job to
// stop after the backup in hand (the button is then disabled and the text
// says so); the window closes itself when the job has finished, whatever
// ended it. Return does nothing: no button is a default button.
#pragma once

#include "vault/master_change.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qf::vault {

class ReencryptJob;

class ReencryptJobWindow : public QDialog {
    Q_OBJECT
public:
    // Follows `job` (not yet started); the job deletes itself once finished.
    ReencryptJobWindow(QWidget* parent, ReencryptJob* job);

    // Starts the job, shows the window until the job has finished and
    // returns its report.
    ReencryptReport run();

    // Asks the job to stop after the backup in hand.
    void cancel();
    void reject() override;

    QLabel* text_label() const { return text_; }
    QLabel* count_label() const { return count_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancel_button() const { return cancel_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_progress(int done, int total);

    QPointer<ReencryptJob> job_;
    QLabel* text_ = nullptr;
    QLabel* count_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    ReencryptReport report_;
    bool finished_ = false;
};

}  // namespace qf::vault
