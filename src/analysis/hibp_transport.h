// The real network side of the breach check: an HTTPS GET with the
// platform's certificate checks, and a host-name resolution with a time
// limit. Both block the calling thread while running their own event loop.
#pragma once

#include "analysis/hibp.h"

#include <QList>
#include <QSslCertificate>

#include <string>

namespace qf::analysis {

// HTTPS GET of `request.url` with its headers. Gives up after
// `request.timeout_s` without progress. Redirects are not followed. Anything
// but an https URL is refused without a connection. `extra_ca` adds trusted
// authorities to the platform's for this request only.
HibpReply https_get(const HibpRequest& request, const QList<QSslCertificate>& extra_ca = {});

// True when `host` resolves to at least one address within `time_limit_s`.
bool resolve_host_within(const std::string& host, double time_limit_s);

}  // namespace qf::analysis
