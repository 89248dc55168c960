/*
 * Turns a password into a range query, sends it and searches the answer for the rest of the
 * digest. check_password handles one password and reports a failed request as an unchecked
 * HIBPResult; check_vault_entries runs it over a list and reuses results for repeated passwords.
 * Sending and name resolution first look for a replacement function, kept in statics behind one
 * shared mutex, and otherwise use the real client or resolver. The network pre-check is separate:
 * check_password does not call it.
 */
#include "analysis/hibp.h"

#include "analysis/hibp_transport.h"
#include "app/log.h"

#include <QCryptographicHash>
#include <QString>
#include <QStringDecoder>

#include <map>
#include <mutex>


namespace qf::analysis {

namespace {

constexpr std::string_view kUnit = "analysis.hibp";

std::mutex& seam_mutex()
{
    static std::mutex m;
    return m;
}
HibpTransport& transport_override()
{
    static HibpTransport t;
    return t;
}
HibpResolver& resolver_override()
{
    static HibpResolver r;
    return r;
}

HibpReply send(const HibpRequest& request)
{
    HibpTransport transport;
    {
        // Only the copy is made under the lock. The request itself can take seconds, and a
        // replacement that called a setter from inside would deadlock on this non-recursive mutex.
        std::lock_guard lock(seam_mutex());
        transport = transport_override();
    }
    if (transport) return transport(request);
    return https_get(request);
}

QString trimmed(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

// Python's int() on a stripped text of ASCII digits with an optional sign.
bool parse_count(const QString& text, long long& out)
{
    bool ok = false;
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // isDigit() also accepts digits of other scripts, hence the ASCII limit. "+12" passes; a
        // lone "+" and "1 2" do not.
        if (c.isDigit() && c.unicode() < 128) continue;
        if (i == 0 && (c == u'+' || c == u'-') && t.size() > 1) continue;
        return false;
    }
    // A number too large for long long makes ok false, so it is refused, not wrapped.
    out = t.toLongLong(&ok);
    return ok;
}

HIBPResult not_checked(std::string error)
{
    HIBPResult r;
    r.error = std::move(error);
    return r;
}

}  // namespace

void set_hibp_transport_for_tests(HibpTransport transport)
{
    std::lock_guard lock(seam_mutex());
    transport_override() = std::move(transport);
}

void set_hibp_resolver_for_tests(HibpResolver resolver)
{
    std::lock_guard lock(seam_mutex());
    resolver_override() = std::move(resolver);
}

HIBPResult check_password(std::string_view password, double timeout_s)
{
    if (password.empty()) return not_checked("Empty password");

    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(password.data(), static_cast<qsizetype>(password.size())),
                                 QCryptographicHash::Sha1)
            .toHex()
            .toUpper();
    // The 40 hex digits are split 5 + 35. For "password" the digest starts 5BAA61E4C9, so 5BAA6
    // goes into the URL and the suffix kept here starts 1E4C9.
    const QByteArray prefix = digest.left(5);
    const QString suffix = QString::fromLatin1(digest.mid(5));

    HibpRequest request;
    request.url.setScheme("https");
    request.url.setHost(HIBP_HOST);
    request.url.setPort(HIBP_PORT);
    request.url.setPath(QStringLiteral("/range/") + QString::fromLatin1(prefix));
    request.headers = {{"User-Agent", HIBP_USER_AGENT}, {"Add-Padding", "true"}};
    request.timeout_s = timeout_s;

    HibpReply reply;
    try {
        reply = send(request);
    } catch (const std::exception& e) {
        // A throwing transport is treated like a missing connection and ends in the same branch
        // below.
        reply.kind = HibpReply::Kind::NoConnection;
        reply.error = e.what();
    }

    switch (reply.kind) {
    case HibpReply::Kind::NoConnection:
    case HibpReply::Kind::HttpError: {
        std::string error = "Network unavailable: " + reply.error;
        app::log_debug(kUnit, "[HIBP] Network error: " + error);
        return not_checked(std::move(error));
    }
    case HibpReply::Kind::Failed:
        app::log_debug(kUnit, "[HIBP] Error: " + reply.error);
        return not_checked(reply.error);
    case HibpReply::Kind::Answered:
        break;
    }

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The explicit QString matters: decode() returns a lazy object, and hasError() tells nothing
    // until the conversion has run. Stateless makes a sequence cut off at the end of the body an
    // error too.
    const QString text = decoder.decode(reply.body);
    if (decoder.hasError()) {
        const std::string error = "'utf-8' codec can't decode the answer: invalid UTF-8";
        app::log_debug(kUnit, "[HIBP] Error: " + error);
        return not_checked(error);
    }

    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = normalised.split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) continue;
        // The line's side is upper-cased to match our upper-case digest. The first matching line
        // decides; later ones are not read.
        if (line.left(colon).toUpper() != suffix) continue;
        const QString count_text = line.mid(colon + 1).trimmed();
        long long count = 0;
        if (!parse_count(count_text, count)) {
            // The text itself is left out: it sits on the line of our digest.
            const std::string error = "invalid literal for int() with base 10 in the matching line";
            app::log_debug(kUnit, "[HIBP] Error: " + error);
            return not_checked(error);
        }
        app::log_debug(kUnit, "[HIBP] PWNED — found " + std::to_string(count) + " times");
        HIBPResult r;
        r.checked = true;
        r.pwned = true;
        r.count = count;
        return r;
    }
    app::log_debug(kUnit, "[HIBP] Clean — not found in breach database");
    HIBPResult r;
    r.checked = true;
    return r;
}

bool _is_network_available(double time_limit_s)
{
    HibpResolver resolver;
    {
        std::lock_guard lock(seam_mutex());
        resolver = resolver_override();
    }
    try {
        if (resolver) return resolver(HIBP_HOST, HIBP_PORT, time_limit_s);
        return resolve_host_within(HIBP_HOST, time_limit_s);
    } catch (...) {
        return false;
    }
}

std::string entry_service_name(const Json& entry)
{
    if (!entry.is_object()) return "Unknown";
    // A value that is not text is passed over like an empty one, not converted.
    for (const char* key : {"service", "name"}) {
        const auto it = entry.find(key);
        if (it != entry.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    }
    return "Unknown";
}

// A password that is not text counts as none. The trimmed form is what the scans hash, so " abc "
// and "abc" are one password to them.
std::string entry_password(const Json& entry)
{
    if (!entry.is_object()) return {};
    const auto it = entry.find("password");
    if (it == entry.end() || !it->is_string()) return {};
    return trimmed(it->get_ref<const std::string&>()).toStdString();
}

std::vector<VaultCheckRow> check_vault_entries(const Json& entries, double timeout_s)
{
    std::vector<VaultCheckRow> rows;
    if (!entries.is_array()) return rows;
    // Failed checks are stored as well, so each distinct password is tried once per call even when
    // its request failed.
    std::map<std::string, HIBPResult> seen;
    for (const Json& entry : entries) {
        const std::string password = entry_password(entry);
        HIBPResult result;
        if (const auto it = seen.find(password); it != seen.end()) {
            result = it->second;
        } else {
            // An entry without a password still gets its row: check_password answers "Empty
            // password" without sending anything.
            result = check_password(password, timeout_s);
            seen.emplace(password, result);
        }
        rows.push_back({entry, entry_service_name(entry), result});
    }
    return rows;
}

}  // namespace qf::analysis
