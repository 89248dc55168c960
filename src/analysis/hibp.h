// Breach check against the public breach range service (k-anonymity): only
// the first five hexadecimal characters of the password's SHA-1 digest leave
// the machine; the service answers with every known suffix of that prefix
// and the comparison happens here. Neither the password nor any part of its
// digest is ever logged.
#pragma once

#include "common/json_text.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::analysis {

// The range service: HTTPS on port 443 only.
inline constexpr const char* HIBP_HOST = "api.pwnedpasswords.com";
inline constexpr int HIBP_PORT = 443;
inline constexpr const char* HIBP_USER_AGENT = "Quillforge-HIBP-Checker/1.0";

// Outcome of one check.
struct HIBPResult {
    bool checked = false;  // an answer was received and compared
    bool pwned = false;    // the digest is in the answer
    long long count = 0;   // times seen; 0 unless pwned
    std::string error;     // why the check did not happen; empty when checked
};

// The error text of a failed network pre-check.
inline constexpr const char* HIBP_PRECHECK_FAILED = "Réseau indisponible — vérifiez votre connexion Internet.";

// Checks one password (blocking; worker threads only). `timeout_s` limits
// connecting and each read ("without progress").
HIBPResult check_password(std::string_view password, double timeout_s = 5.0);

// True when the service's host name resolves within `time_limit_s`. Opens
// no connection.
bool _is_network_available(double time_limit_s = 2.0);

// Service name of an entry: `service`, else `name`, else "Unknown" (empty
// texts count as missing).
std::string entry_service_name(const Json& entry);
// The entry's password without surrounding blanks ("" when none).
std::string entry_password(const Json& entry);

struct VaultCheckRow {
    Json entry;
    std::string service;
    HIBPResult result;
};

// Checks a list of entries one after another; entries sharing a password
// cost one request and share its result.
std::vector<VaultCheckRow> check_vault_entries(const Json& entries, double timeout_s = 4.0);

// ---- transport -----------------------------------------------------------

struct HibpRequest {
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    double timeout_s = 5.0;
};

struct HibpReply {
    enum class Kind {
        Answered,      // a success status and the whole body
        NoConnection,  // no connection, time-out while connecting, refused certificate, request not sent
        HttpError,     // the service answered with an error status
        Failed,        // anything else: no answer or an interrupted answer in time
    };
    Kind kind = Kind::Failed;
    int status = 0;
    QByteArray body;
    std::string error;  // the connection error, the status's reason phrase, or the failure
};

using HibpTransport = std::function<HibpReply(const HibpRequest&)>;
using HibpResolver = std::function<bool(const std::string& host, int port, double time_limit_s)>;

// Test seams: replace how requests are sent and how the host name is
// resolved. An empty function restores the real HTTPS client and resolver.
void set_hibp_transport_for_tests(HibpTransport transport);
void set_hibp_resolver_for_tests(HibpResolver resolver);

}  // namespace qf::analysis
