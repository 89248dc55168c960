/*
 * Checks how a password is looked up: what is sent, how the answer is read, what is logged, and
 * how failures are reported. Most tests install a function that returns a prepared reply in place
 * of the HTTPS request, call check_password() and compare the result's fields. The later ones send
 * the request through the real client to a local server, using to_local() to change the address,
 * and cover errors, time-outs and certificates. Tests that replace the transport or the resolver
 * create a SeamGuard first, which puts the real ones back at the end.
 */
#include "analysis/hibp.h"
#include "analysis/hibp_transport.h"
#include "core/logging.h"

#include "range_test_server.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace qf::analysis {
namespace {

using testing::RangeAnswer;
using testing::RangeTestServer;

// The five hex digits that are sent, and the other 35, which must stay on the machine and are
// looked for in the answer.
struct Digest {
    QByteArray prefix, suffix;
};

// Works out the digest separately from the code under test, so the expected prefix and suffix
// don't depend on it.
Digest digest_of(const std::string& password)
{
    const QByteArray hex =
        QCryptographicHash::hash(QByteArray::fromStdString(password), QCryptographicHash::Sha1).toHex().toUpper();
    return {hex.left(5), hex.mid(5)};
}

// Puts the real transport and resolver back whatever the test does.
struct SeamGuard {
    // A failing ASSERT returns from the test at once. Doing this in a destructor means the next
    // test still starts with the real functions.
    ~SeamGuard()
    {
        set_hibp_transport_for_tests({});
        set_hibp_resolver_for_tests({});
    }
};

// The reply is copied into the function, so the caller's object may go away. The list behind seen
// is only pointed to and must live as long as the function is called; it is filled without a lock,
// so this suits tests that make one request at a time.
HibpTransport canned(HibpReply reply, std::vector<HibpRequest>* seen = nullptr)
{
    return [reply, seen](const HibpRequest& r) {
        if (seen) seen->push_back(r);
        return reply;
    };
}

HibpReply answer(QByteArray body)
{
    HibpReply r;
    r.kind = HibpReply::Kind::Answered;
    r.status = 200;
    r.body = std::move(body);
    return r;
}

TEST(HibpCheck, RequestCarriesOnlyThePrefixAndTheTwoHeaders)
{
    SeamGuard guard;
    std::vector<HibpRequest> seen;
    set_hibp_transport_for_tests(canned(answer(""), &seen));
    const std::string password = "correct horse";
    const HIBPResult r = check_password(password, 3.0);
    // An answer without any lines is still a completed check: nothing found, but checked.
    EXPECT_TRUE(r.checked);
    ASSERT_EQ(seen.size(), 1u);
    const Digest d = digest_of(password);
    // QUrl prints a port only if it was set, so this also requires the checker to name 443
    // explicitly.
    EXPECT_EQ(seen[0].url.toString(), "https://api.pwnedpasswords.com:443/range/" + QString::fromLatin1(d.prefix));
    // Six digits from the start of the suffix are enough to notice if more than the prefix got
    // into the URL.
    EXPECT_FALSE(seen[0].url.toString().contains(QString::fromLatin1(d.suffix.left(6))));
    EXPECT_DOUBLE_EQ(seen[0].timeout_s, 3.0);
    ASSERT_EQ(seen[0].headers.size(), 2u);
    // The list is compared by position, so the order of the two headers counts as well.
    EXPECT_EQ(seen[0].headers[0], std::make_pair(QByteArray("User-Agent"), QByteArray("Quillforge-HIBP-Checker/1.0")));
    EXPECT_EQ(seen[0].headers[1], std::make_pair(QByteArray("Add-Padding"), QByteArray("true")));
}

// An empty password is turned away before the transport is called. It is reported as not checked,
// with an error text, so that it can't pass for a password that was looked up and not found.
TEST(HibpCheck, EmptyPasswordSendsNothing)
{
    SeamGuard guard;
    std::vector<HibpRequest> seen;
    set_hibp_transport_for_tests(canned(answer(""), &seen));
    const HIBPResult r = check_password("");
    EXPECT_FALSE(r.checked);
    EXPECT_FALSE(r.pwned);
    EXPECT_EQ(r.error, "Empty password");
    EXPECT_TRUE(seen.empty());
}

TEST(HibpCheck, AnswerParsing)
{
    SeamGuard guard;
    const std::string password = "P@ssw0rd";
    const QByteArray suffix = digest_of(password).suffix;
    // As long as a real suffix, so such a line looks like the entry of some other password.
    const QByteArray other = QByteArray(35, 'A');
    struct Case {
        const char* name;
        QByteArray body;
        bool checked, pwned;
        long long count;
        std::string error_start;
    };
    // A suffix line with count 0 still gives pwned: the match decides, not the number. In the case
    // with blanks the result is 12, from the second suffix line, and not 1 from the first, where a
    // blank stands between suffix and colon. A count that isn't a number, or a body that isn't
    // UTF-8, makes the whole check count as not done, even though the suffix is there.
    const std::vector<Case> cases = {
        {"found", other + ":3\r\n" + suffix + ":52579\r\n", true, true, 52579, ""},
        {"lower-case suffix", other + ":3\n" + suffix.toLower() + ":7\n", true, true, 7, ""},
        {"padding lines only", other + ":0\r\n" + QByteArray(35, 'B') + ":0\r\n", true, false, 0, ""},
        {"padding line with the suffix decides", suffix + ":0\r\n", true, true, 0, ""},
        {"blanks, empty and colon-less lines", "\r\n  junk  \r\n  " + suffix + " :1\r\n" + "\t" + suffix + ": 12 \r\n",
         true, true, 12, ""},
        {"empty answer", "", true, false, 0, ""},
        {"count not a number", suffix + ":many\r\n", false, false, 0, "invalid literal for int() with base 10"},
        {"not UTF-8", QByteArray("\xff\xfe") + suffix + ":1", false, false, 0, "'utf-8' codec"},
        {"seven digits", suffix + ":1234567", true, true, 1234567, ""},
    };
    for (const auto& c : cases) {
        set_hibp_transport_for_tests(canned(answer(c.body)));
        const HIBPResult r = check_password(password);
        EXPECT_EQ(r.checked, c.checked) << c.name;
        EXPECT_EQ(r.pwned, c.pwned) << c.name;
        EXPECT_EQ(r.count, c.count) << c.name;
        // rfind() with position 0 can match only at the start, so this is a prefix test. An empty
        // error_start matches any text, which is why the successful cases compare the error with
        // "" separately below.
        EXPECT_EQ(r.error.rfind(c.error_start, 0), 0u) << c.name << ": " << r.error;
        if (c.checked) {
            EXPECT_EQ(r.error, "") << c.name;
        }
    }
}

// NoConnection and HttpError get "Network unavailable: " in front of their text, while Failed
// passes its text on unchanged. None of them may look like a password that was checked and not
// found.
TEST(HibpCheck, TransportFailuresAreNotChecked)
{
    SeamGuard guard;
    struct Case {
        HibpReply::Kind kind;
        std::string error, expected;
    };
    const std::vector<Case> cases = {
        {HibpReply::Kind::NoConnection, "Connection refused", "Network unavailable: Connection refused"},
        {HibpReply::Kind::HttpError, "Too Many Requests", "Network unavailable: Too Many Requests"},
        {HibpReply::Kind::Failed, "The read operation timed out", "The read operation timed out"},
    };
    for (const auto& c : cases) {
        HibpReply reply;
        reply.kind = c.kind;
        reply.error = c.error;
        set_hibp_transport_for_tests(canned(reply));
        const HIBPResult r = check_password("secret");
        EXPECT_FALSE(r.checked);
        EXPECT_FALSE(r.pwned);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.error, c.expected);
    }
    // A transport that throws must end as an ordinary result too. The return type is spelled out
    // because a body with only a throw would be deduced as void.
    set_hibp_transport_for_tests([](const HibpRequest&) -> HibpReply { throw std::runtime_error("boom"); });
    EXPECT_EQ(check_password("secret").error, "Network unavailable: boom");
}

TEST(HibpCheck, LogsNeitherPasswordNorDigest)
{
    SeamGuard guard;
    std::vector<std::string> lines;
    std::mutex m;
    // The sink refers to local variables, and SeamGuard doesn't reset it. It is removed by hand
    // further down, so nothing in between may leave the test early; an ASSERT there would leave a
    // sink that points to destroyed objects.
    core::set_console_sink_for_tests(
        [&](const std::string& line) {
            std::lock_guard lock(m);
            lines.push_back(line);
        },
        /*replace=*/true);
    const bool was_debug = core::is_debug_mode();
    // Debug mode is switched on so that the most detailed log lines are searched as well.
    core::set_debug_mode(true);

    const std::string password = "Tr0ub4dor&3";
    const Digest d = digest_of(password);
    // The third reply has the suffix where the count belongs. Its parse error could quote that
    // text, which would put part of the digest into the log.
    const std::vector<HibpReply> replies = {
        answer(d.suffix + ":42\r\n"), answer(QByteArray(35, 'A') + ":1\r\n"), answer(d.suffix + ":" + d.suffix)};
    for (const auto& reply : replies) {
        set_hibp_transport_for_tests(canned(reply));
        check_password(password);
    }
    HibpReply refused;
    refused.kind = HibpReply::Kind::NoConnection;
    refused.error = "Connection refused";
    set_hibp_transport_for_tests(canned(refused));
    check_password(password);

    core::set_debug_mode(was_debug);
    core::set_console_sink_for_tests(nullptr);

    std::string all;
    for (const auto& l : lines) all += l + "\n";
    // These three prove that log lines reached the sink; without them the searches below would
    // also succeed on an empty log.
    EXPECT_NE(all.find("[HIBP] PWNED — found 42 times"), std::string::npos) << all;
    EXPECT_NE(all.find("[HIBP] Clean — not found in breach database"), std::string::npos) << all;
    EXPECT_NE(all.find("[HIBP] Network error: Network unavailable: Connection refused"), std::string::npos) << all;
    EXPECT_EQ(all.find(password), std::string::npos);
    const std::string hex = (d.prefix + d.suffix).toStdString();
    // Slides a window of five digits over all 40, from 0 to 35, so any piece of the digest of that
    // length is noticed, wherever it starts. In lower case only the first five digits are searched
    // for.
    for (size_t i = 0; i + 5 <= hex.size(); ++i) EXPECT_EQ(all.find(hex.substr(i, 5)), std::string::npos) << i;
    const std::string lower_hex = (d.prefix + d.suffix).toLower().toStdString();
    EXPECT_EQ(all.find(lower_hex.substr(0, 5)), std::string::npos);
}

// The precheck hands the resolver the service's host, port 443 and a limit of two seconds. A
// resolver that throws counts as no network, and the exception doesn't reach the caller.
TEST(HibpCheck, NetworkPrecheckAsksTheServiceHost)
{
    SeamGuard guard;
    std::string host;
    int port = 0;
    double limit = 0;
    set_hibp_resolver_for_tests([&](const std::string& h, int p, double l) {
        host = h;
        port = p;
        limit = l;
        return true;
    });
    EXPECT_TRUE(_is_network_available());
    EXPECT_EQ(host, "api.pwnedpasswords.com");
    EXPECT_EQ(port, 443);
    EXPECT_DOUBLE_EQ(limit, 2.0);
    set_hibp_resolver_for_tests([](const std::string&, int, double) -> bool { throw std::runtime_error("x"); });
    EXPECT_FALSE(_is_network_available());
}

// Uses the real lookup, so no guard is needed. The .invalid domain is reserved and never resolves;
// whether the lookup fails or the limit runs out first, the answer is false.
TEST(HibpCheck, RealResolverWithinItsLimit)
{
    EXPECT_TRUE(resolve_host_within("localhost", 2.0));
    EXPECT_FALSE(resolve_host_within("no-such-host.invalid", 0.5));
    EXPECT_FALSE(resolve_host_within("", 0.5));
}

TEST(HibpCheck, VaultEntriesShareOneRequestPerPassword)
{
    SeamGuard guard;
    std::atomic<int> calls = 0;
    const QByteArray suffix = digest_of("dup").suffix;
    // Every request gets the suffix of "dup", so "other" is checked but not found. The counter is
    // atomic in case requests are made from several threads.
    set_hibp_transport_for_tests([&](const HibpRequest&) {
        ++calls;
        return answer(suffix + ":9\r\n");
    });
    const Json entries = Json::parse(R"([
        {"service": "A", "password": "dup"},
        {"service": "", "name": "B", "password": "  dup "},
        {"password": "other"},
        {"service": "D", "password": ""}
    ])");
    const auto rows = check_vault_entries(entries);
    // An entry with an empty password keeps its row here and carries the error, unlike in the scan
    // dialog, which leaves it out. Rows follow the order of the entries, even where two of them
    // share one request.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(calls.load(), 2);  // "dup" once, "other" once, the empty one never
    EXPECT_EQ(rows[0].service, "A");
    EXPECT_EQ(rows[1].service, "B");
    EXPECT_EQ(rows[2].service, "Unknown");
    EXPECT_TRUE(rows[0].result.pwned);
    EXPECT_TRUE(rows[1].result.pwned);
    EXPECT_EQ(rows[1].result.count, 9);
    EXPECT_TRUE(rows[2].result.checked);
    EXPECT_FALSE(rows[2].result.pwned);
    EXPECT_EQ(rows[3].result.error, "Empty password");
}

// ---- the real HTTPS client against local servers -------------------------

QList<QSslCertificate> test_ca() { return {testing::load_cert("ca.crt")}; }

// Sends the service's request to the local server instead, through the real
// client, trusting `ca` for this request.
HibpTransport to_local(quint16 port, QList<QSslCertificate> ca, std::vector<QUrl>* asked = nullptr)
{
    return [port, ca, asked](const HibpRequest& request) {
        // Noted before the address is changed, so a test can still see which host the checker
        // meant to ask.
        if (asked) asked->push_back(request.url);
        HibpRequest local = request;
        local.url.setHost("127.0.0.1");
        local.url.setPort(port);
        return https_get(local, ca);
    };
}

TEST(HibpHttps, RangeProtocolAgainstLocalServer)
{
    // If the certificate file couldn't be read, every handshake below would fail with a misleading
    // error, so the test stops here.
    ASSERT_FALSE(test_ca().front().isNull());
    SeamGuard guard;
    const std::string found = "hunter2";
    const Digest d = digest_of(found);
    RangeTestServer server([&](const QByteArray& path) {
        RangeAnswer a;
        // Only the prefix of "hunter2" gets its suffix, set between two padding lines; any other
        // path gets padding alone. The two checks thus differ only if the right prefix was sent.
        if (path == "/range/" + d.prefix)
            a.body = QByteArray(35, 'C') + ":0\r\n" + d.suffix + ":17043\r\n" + QByteArray(35, 'D') + ":0\r\n";
        else
            a.body = QByteArray(35, 'E') + ":0\r\n";
        return a;
    });
    std::vector<QUrl> asked;
    set_hibp_transport_for_tests(to_local(server.port(), test_ca(), &asked));

    const HIBPResult pwned = check_password(found);
    EXPECT_TRUE(pwned.checked) << pwned.error;
    EXPECT_TRUE(pwned.pwned);
    EXPECT_EQ(pwned.count, 17043);

    const HIBPResult clean = check_password("a much longer and unusual passphrase");
    EXPECT_TRUE(clean.checked) << clean.error;
    EXPECT_FALSE(clean.pwned);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/range/" + d.prefix);
    // Only the prefix leaves the machine: no piece of the suffix, no password.
    for (const auto& req : seen) {
        // raw is searched for the first eight digits of the suffix, so a leak in the path or in a
        // header would show up too.
        EXPECT_FALSE(req.raw.contains(d.suffix.left(8)));
        EXPECT_FALSE(req.raw.contains(QByteArray::fromStdString(found)));
        EXPECT_TRUE(req.raw.contains("User-Agent: Quillforge-HIBP-Checker/1.0"));
        EXPECT_TRUE(req.raw.contains("Add-Padding: true"));
    }
    EXPECT_EQ(asked.front().host(), "api.pwnedpasswords.com");
}

TEST(HibpHttps, HttpErrorsAndBrokenAnswers)
{
    SeamGuard guard;
    struct Case {
        const char* name;
        RangeAnswer answer;
        std::string error_start;
    };
    // For HTTP errors the reason phrase becomes the message. For the answer that is cut short the
    // wording is left open, and the test for a non-empty error below covers it.
    const std::vector<Case> cases = {
        {"too many requests", {429, "Too Many Requests", "slow down", RangeAnswer::Mode::Normal},
         "Network unavailable: Too Many Requests"},
        {"server error", {503, "Service Unavailable", "", RangeAnswer::Mode::Normal},
         "Network unavailable: Service Unavailable"},
        {"no answer in time", {200, "OK", "", RangeAnswer::Mode::Silent}, "The read operation timed out"},
        {"answer stalls", {200, "OK", QByteArray(400, 'x'), RangeAnswer::Mode::Stall}, "The read operation timed out"},
        {"answer cut short", {200, "OK", QByteArray(400, 'x'), RangeAnswer::Mode::Truncate}, ""},
    };
    for (const auto& c : cases) {
        // A new server for each case; it is destroyed at the end of the round, before the case it
        // refers to changes.
        RangeTestServer server([&](const QByteArray&) { return c.answer; });
        set_hibp_transport_for_tests(to_local(server.port(), test_ca()));
        // Short limits only where the time-out is the point; a loaded machine
        // may take a while for the handshake.
        const bool waits = c.answer.mode == RangeAnswer::Mode::Silent || c.answer.mode == RangeAnswer::Mode::Stall;
        const HIBPResult r = check_password("pw", waits ? 1.0 : 5.0);
        EXPECT_FALSE(r.checked) << c.name;
        EXPECT_FALSE(r.pwned) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
        EXPECT_EQ(r.error.rfind(c.error_start, 0), 0u) << c.name << ": " << r.error;
    }
}

TEST(HibpHttps, ConnectFailuresAndStalledHandshake)
{
    SeamGuard guard;
    {
        // This server speaks plain TCP, so the TLS handshake never completes. A time-out at this
        // stage counts as a missing network, whereas one while reading the answer, as in the test
        // above, is reported without that prefix.
        RangeTestServer stalled([](const QByteArray&) { return RangeAnswer{}; }, "", "", /*plain_tcp=*/true);
        set_hibp_transport_for_tests(to_local(stalled.port(), test_ca()));
        const HIBPResult r = check_password("pw", 0.7);
        EXPECT_FALSE(r.checked);
        EXPECT_EQ(r.error, "Network unavailable: timed out");
    }
    quint16 closed_port = 0;
    {
        // The server exists just long enough to be given a port. After the block nothing listens
        // there, so the connection fails; the wording varies by platform, and only the start of
        // the error is compared.
        RangeTestServer gone([](const QByteArray&) { return RangeAnswer{}; });
        closed_port = gone.port();
    }
    set_hibp_transport_for_tests(to_local(closed_port, test_ca()));
    const HIBPResult r = check_password("pw", 2.0);
    EXPECT_FALSE(r.checked);
    EXPECT_EQ(r.error.rfind("Network unavailable: ", 0), 0u) << r.error;
}

TEST(HibpHttps, CertificatesThatDoNotVerifyAreRefused)
{
    SeamGuard guard;
    struct Case {
        const char* name;
        QString cert, key;
        bool trust_test_ca;
    };
    // The first case uses the normal server certificate but trusts no extra authority. The other
    // two do trust the test authority, so there the certificate itself must be the reason for the
    // refusal: either it signed itself or it was issued for a name other than 127.0.0.1.
    const std::vector<Case> cases = {
        {"authority not trusted", "server.crt", "server.key", false},
        {"self-signed", "self_signed.crt", "self_signed.key", true},
        {"name does not match", "wrong_host.crt", "wrong_host.key", true},
    };
    for (const auto& c : cases) {
        RangeTestServer server([](const QByteArray&) { return RangeAnswer{200, "OK", "", RangeAnswer::Mode::Normal}; },
                               c.cert, c.key);
        set_hibp_transport_for_tests(to_local(server.port(), c.trust_test_ca ? test_ca() : QList<QSslCertificate>{}));
        const HIBPResult r = check_password("pw", 3.0);
        EXPECT_FALSE(r.checked) << c.name;
        EXPECT_EQ(r.error.rfind("Network unavailable: ", 0), 0u) << c.name << ": " << r.error;
        // The refusal has to come during the handshake, before even the prefix is sent.
        EXPECT_TRUE(server.requests().empty()) << c.name;  // nothing was sent to it
    }
}

// Calls the client directly, so there is nothing to put back. The exact error text shows that the
// URL was refused for its scheme and not because the connection to port 1 failed.
TEST(HibpHttps, OnlyHttpsUrls)
{
    HibpRequest plain;
    plain.url = QUrl("http://127.0.0.1:1/range/ABCDE");
    const HibpReply r = https_get(plain);
    EXPECT_EQ(r.kind, HibpReply::Kind::NoConnection);
    EXPECT_EQ(r.error, "only HTTPS requests are allowed");
}

}  // namespace
}  // namespace qf::analysis
