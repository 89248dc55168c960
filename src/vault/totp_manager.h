// The one-time code widget: the live code shown in the entry dialog and the
// detail pane. The codes themselves are computed by vault/totp.h; the dialog
// in which the user sets an entry's secret is vault/totp_setup_dialog.h.
#pragma once

#include "vault/totp.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace qf::vault {

// The live code display: code, countdown, progress bar and a Copy button.
// Owns one frame placed in the parent's layout; refreshes every second while
// running.
class TOTPWidget {
public:
    TOTPWidget(QWidget* parent, const QString& secret, int period = 30);
    ~TOTPWidget();
    TOTPWidget(const TOTPWidget&) = delete;
    TOTPWidget& operator=(const TOTPWidget&) = delete;

    void start();
    void stop();
    // Stops and removes the frame.
    void destroy();

    bool running() const { return running_; }
    QFrame* frame() const { return frame_; }
    QString code_text() const;
    QString countdown_text() const;
    QPushButton* copy_button() const { return btn_copy_; }
    // One refresh (what the timer runs every second).
    void tick();
    // Copy button: the shown code onto the clipboard (no history, no clearing).
    void copy_code();

private:
    QString secret_;
    int period_;
    bool running_ = false;
    QPointer<QFrame> frame_;
    QPointer<QLabel> lbl_code_;
    QPointer<QLabel> lbl_countdown_;
    QPointer<QPushButton> btn_copy_;
    QPointer<QWidget> bar_;
    QPointer<QTimer> timer_;
};

}  // namespace qf::vault
