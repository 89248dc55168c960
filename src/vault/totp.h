// One-time codes (TOTP, RFC 6238: 30-second period, 6 digits, HMAC-SHA1):
// the secret's clean-up and Base32 decoding, the codes, the countdown, the
// otpauth:// links and the grouped display form. No widget here: the live
// code widget and the setup dialog are in totp_manager.h.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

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

}  // namespace qf::vault
