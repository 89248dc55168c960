// One-time codes (TOTP, 30-second period, 6 digits, HMAC-SHA1), the live code
// widget shown in the entry dialog and the detail pane, and the dialog in
// which the user sets an entry's secret.
#pragma once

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

// HOTP value of `counter` under `key` (RFC 4226), below 1,000,000.
std::uint32_t _hotp(const QByteArray& key, std::uint64_t counter);

// The secret as a code is computed from it: trimmed, upper-cased, every
// whitespace character and "-" removed.
QString clean_totp_secret(const QString& secret);
// Base32 key of a secret (padded to a multiple of 8 first); nothing when it
// does not decode.
std::optional<QByteArray> decode_totp_secret(const QString& secret);

// Code for the Unix time `unix_seconds`; nothing when the secret cannot be
// decoded.
std::optional<QString> generate_totp_at(const QString& secret, std::int64_t unix_seconds, int period = 30,
                                        int digits = 6);
// Current code (the program's clock); nothing when the secret cannot be
// decoded (a debug line is logged).
std::optional<QString> generate_totp(const QString& secret, int period = 30, int digits = 6);
// Seconds left in the current period, from `period` down to 1.
int totp_remaining_seconds(int period = 30);

// (true, "") for a usable secret, else (false, reason).
std::pair<bool, QString> validate_totp_secret(const QString& secret);

// Fields of an otpauth://totp/ link.
struct OtpAuthUri {
    QString secret;
    QString issuer;
    QString account;
    int period = 30;
    int digits = 6;
};
std::optional<OtpAuthUri> parse_otpauth_uri(const QString& uri);

// "123 456" form of a code as the widgets show it.
QString format_totp_code(const QString& code);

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

// The secret setup dialog ("Configure TOTP (2FA)").
class TotpSetupDialog;

// Modal dialog: the new secret, the empty text (remove the secret) or nothing
// (cancelled).
std::optional<QString> show_totp_setup_dialog(QWidget* parent, const QString& current_secret = {});

}  // namespace qf::vault
