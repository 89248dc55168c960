/*
 * Computes time-based one-time codes from Base32 secrets, checks such secrets and reads otpauth
 * URIs. A secret is stripped of separators, upper-cased, padded and decoded to key bytes; the time
 * divided by the period gives a counter, and an HMAC-SHA1 of that counter is cut down to a short
 * number. Decoding and hashing report failure by exceptions, which the functions that take user
 * text turn into an empty result or a message. Cleaned secrets and decoded keys are held in
 * buffers sized in advance, so that wiping them reaches their bytes.
 */
#include "vault/totp.h"

#include "app/log.h"
#include "core/clock.h"
#include "core/secret.h"

#include <QUrl>
#include <QUrlQuery>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cmath>
#include <stdexcept>

namespace qf::vault {
namespace {

constexpr const char* kUnit = "vault.totp_manager";
constexpr const char* kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::int64_t unix_now()
{
    return static_cast<std::int64_t>(std::floor(core::Clock::now_seconds()));
}

// RFC 4648 Base32 with the padding rules of the usual decoders: the length
// must be a multiple of 8 and the "=" run at the end may only leave 0, 2, 4,
// 5 or 7 data characters in the last group.
QByteArray base32_decode(const QString& text)
{
    const int total = static_cast<int>(text.size());
    if (total % 8 != 0) throw std::invalid_argument("Incorrect padding");
    int end = total;
    while (end > 0 && text[end - 1] == QChar('=')) --end;
    const int padchars = total - end;
    QByteArray out;
    // Sized once: a key that grew would leave its earlier bytes behind.
    out.reserve(end * 5 / 8 + 1);
    // At most 7 bits wait between characters, so each character completes at most one byte.
    // "ME======" gives 01100 and 00100: the first 8 bits are 0x61, and the 2 left over are
    // dropped. Older bits shifted out of the top have already been written.
    std::uint64_t acc = 0;
    int bits = 0;
    for (int i = 0; i < end; ++i) {
        const QChar c = text[i];
        // Zero is excluded because strchr would match it to the terminator of the alphabet.
        // Lower-case letters are refused, so callers pass text from clean_totp_secret.
        const char* pos = c.unicode() < 128 && c.unicode() != 0 ? std::strchr(kBase32Alphabet, c.toLatin1()) : nullptr;
        if (pos == nullptr) throw std::invalid_argument("Non-base32 digit found");
        acc = (acc << 5) | static_cast<std::uint64_t>(pos - kBase32Alphabet);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    if (!(padchars == 0 || padchars == 1 || padchars == 3 || padchars == 4 || padchars == 6))
        throw std::invalid_argument("Incorrect padding");
    return out;
}

}  // namespace

std::uint32_t _hotp(const QByteArray& key, std::uint64_t counter)
{
    unsigned char msg[8];
    // The counter is hashed as 8 bytes, highest first: counter 1 becomes seven zero bytes and then
    // 1.
    for (int i = 7; i >= 0; --i) {
        msg[i] = static_cast<unsigned char>(counter & 0xFF);
        counter >>= 8;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    static const unsigned char empty = 0;
    const auto* key_bytes = key.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(key.constData());
    if (HMAC(EVP_sha1(), key_bytes, static_cast<int>(key.size()), msg, sizeof msg, digest, &len) == nullptr || len < 20)
        throw std::runtime_error("HMAC-SHA1 failed");
    // The low four bits give an offset from 0 to 15. The four bytes read from there end at index
    // 18 at most, which is why a digest under 20 bytes is refused above.
    const int offset = digest[len - 1] & 0x0F;
    // Clearing the top bit leaves a 31-bit number, so the sign plays no part.
    const std::uint32_t value = (static_cast<std::uint32_t>(digest[offset] & 0x7F) << 24) |
                                (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                                (static_cast<std::uint32_t>(digest[offset + 2]) << 8) |
                                static_cast<std::uint32_t>(digest[offset + 3]);
    // Keeps the last six decimal digits: 1284755224 gives 755224.
    return value % 1000000U;
}

QString clean_totp_secret(const QString& secret)
{
    QString upper = secret.trimmed().toUpper();
    QString out;
    // Room for the padding the decoders add, so the text never moves.
    out.reserve(upper.size() + 8);
    for (const QChar c : upper) {
        // "jbsw y3dp" and "JBSW-Y3DP" both become "JBSWY3DP".
        if (c.isSpace() || c == QChar('-')) continue;
        out.append(c);
    }
    core::wipe(upper);
    return out;
}

// An empty secret decodes to an empty key rather than to nothing; validate_totp_secret is the
// place that refuses it.
std::optional<QByteArray> decode_totp_secret(const QString& secret)
{
    QString cleaned = clean_totp_secret(secret);
    const core::TextWiper wipe_cleaned{cleaned};
    // Fills the last group of 8: 10 characters get 6 "=". The spare room reserved by
    // clean_totp_secret takes them without a reallocation.
    if (cleaned.size() % 8 != 0) cleaned.append(QString(8 - cleaned.size() % 8, QChar('=')));
    try {
        return base32_decode(cleaned);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> generate_totp_at(const QString& secret, std::int64_t unix_seconds, int period, int digits)
{
    try {
        if (period <= 0) throw std::invalid_argument("period must be positive");
        QString cleaned = clean_totp_secret(secret);
        const core::TextWiper wipe_cleaned{cleaned};
        if (cleaned.size() % 8 != 0) cleaned.append(QString(8 - cleaned.size() % 8, QChar('=')));
        QByteArray key = base32_decode(cleaned);
        // Rounds down for times before 1970 too. With a period of 30, second 59 gives 1 and second
        // -1 gives -1, where plain division would give 0.
        const std::int64_t counter = unix_seconds >= 0 ? unix_seconds / period : (unix_seconds - period + 1) / period;
        const std::uint32_t code = _hotp(key, static_cast<std::uint64_t>(counter));
        core::wipe(key);
        // Restores leading zeros lost in the number: 1234 with 6 digits becomes "001234".
        return QString::number(code).rightJustified(digits, QChar('0'));
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[TOTP] generate error: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

std::optional<QString> generate_totp(const QString& secret, int period, int digits)
{
    return generate_totp_at(secret, unix_now(), period, digits);
}

int totp_remaining_seconds(int period)
{
    if (period <= 0) period = 30;
    const std::int64_t now = unix_now();
    // The second modulo keeps the value from 0 to period - 1 even for a negative clock. The result
    // therefore runs from 1 to period: with 30, second 59 leaves 1 and second 60 leaves 30.
    const std::int64_t mod = ((now % period) + period) % period;
    return static_cast<int>(period - mod);
}

std::pair<bool, QString> validate_totp_secret(const QString& secret)
{
    try {
        if (secret.trimmed().isEmpty()) return {false, "Secret cannot be empty"};
        // A secret made only of separators and padding holds no key at all.
        QString bare = clean_totp_secret(secret);
        bare.remove(QChar('='));
        if (bare.isEmpty()) return {false, "Secret cannot be empty"};
        // A trial run with the default settings; the code is thrown away, and what counts is that
        // the secret decodes.
        if (!generate_totp(secret)) return {false, "Invalid base32 secret"};
        return {true, QString()};
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
}

std::optional<OtpAuthUri> parse_otpauth_uri(const QString& uri)
{
    try {
        const QUrl url(uri.trimmed(), QUrl::TolerantMode);
        // QUrl lower-cases scheme and host, so their case in the input does not matter.
        // Counter-based "hotp" URIs are refused.
        if (!url.isValid() || url.scheme() != "otpauth" || url.host() != "totp") return std::nullopt;
        const QUrlQuery query(url);
        OtpAuthUri out;
        // Just its presence is checked here; whether it is valid Base32 is for
        // validate_totp_secret to tell.
        out.secret = query.queryItemValue("secret", QUrl::FullyDecoded);
        if (out.secret.isEmpty()) return std::nullopt;
        QString label = url.path(QUrl::FullyDecoded);
        if (label.startsWith('/')) label = label.mid(1);
        const int colon = label.indexOf(':');
        const QString issuer = query.queryItemValue("issuer", QUrl::FullyDecoded);
        // The issuer parameter wins over the label's prefix. Without it, the path "/Bank:amy"
        // gives issuer "Bank" and account "amy"; a label with no colon is all account.
        out.issuer = !issuer.isEmpty() ? issuer : (colon >= 0 ? label.left(colon) : QString());
        out.account = colon >= 0 ? label.mid(colon + 1) : label;
        auto read_int = [&](const char* key, int fallback) {
            if (!query.hasQueryItem(key)) return fallback;
            bool ok = false;
            const int v = query.queryItemValue(key).trimmed().toInt(&ok);
            // An absent number takes its default, but an unreadable one throws, and the catch
            // below then rejects the whole URI.
            if (!ok) throw std::invalid_argument(std::string("invalid literal for int(): ") + key);
            return v;
        };
        out.period = read_int("period", 30);
        out.digits = read_int("digits", 6);
        return out;
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[TOTP] parse_otpauth_uri error: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QString format_totp_code(const QString& code)
{
    // "123456" becomes "123 456"; a code of three characters or fewer ends in a blank.
    return code.left(3) + " " + code.mid(3);
}

}  // namespace qf::vault
