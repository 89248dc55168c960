/*
 * Turns Qt's asynchronous network calls into blocking ones: each function starts its work, spins a
 * local event loop until an answer or the time limit, then returns a plain result. https_get sorts
 * failures by how far the exchange got: refused or never sent, answered with an error status, or
 * broken off after sending. The two functions share no state, and each call builds its own Qt
 * objects on the stack.
 */
#include "analysis/hibp_transport.h"

#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace qf::analysis {

namespace {

// Rounds to the nearest millisecond, so 2.5 becomes 2500. The negated test also sends NaN to 1,
// and the one-hour cap keeps the product within int.
int to_ms(double seconds)
{
    if (!(seconds > 0)) return 1;
    if (seconds > 3600) return 3600 * 1000;
    return static_cast<int>(seconds * 1000.0 + 0.5);
}

}  // namespace

HibpReply https_get(const HibpRequest& request, const QList<QSslCertificate>& extra_ca)
{
    HibpReply out;
    if (!request.url.isValid() || request.url.scheme() != QLatin1String("https") || request.url.host().isEmpty()) {
        out.kind = HibpReply::Kind::NoConnection;
        out.error = "only HTTPS requests are allowed";
        return out;
    }

    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QNetworkRequest req(request.url);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
    req.setTransferTimeout(to_ms(request.timeout_s));
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extra_ca.isEmpty()) ssl.addCaCertificates(extra_ca);
    req.setSslConfiguration(ssl);

    // Declared after the manager, so the reply is destroyed before the manager that created it.
    std::unique_ptr<QNetworkReply> reply(manager.get(req));
    bool sent = false;
    QObject::connect(reply.get(), &QNetworkReply::requestSent, reply.get(), [&sent] { sent = true; });
    // A reply that has already finished does not emit the signal again, and the loop would then
    // never quit.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }

    const QVariant status_attr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool answered = status_attr.isValid();
    const int status = answered ? status_attr.toInt() : 0;
    out.status = status;
    const QNetworkReply::NetworkError error = reply->error();

    // Tested before the network error because Qt also sets an error for statuses such as 404.
    // Redirects, being unfollowed, end here too.
    if (answered && status >= 300) {
        out.kind = HibpReply::Kind::HttpError;
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        out.error = reason.isEmpty() ? "HTTP Error " + std::to_string(status) : reason.toStdString();
        return out;
    }
    if (!answered && !sent) {
        out.kind = HibpReply::Kind::NoConnection;
        out.error = error == QNetworkReply::OperationCanceledError ? std::string("timed out")
                                                                   : reply->errorString().toStdString();
        return out;
    }
    // A 200 whose body stalls has a valid status and OperationCanceledError, so its partial body
    // is not returned as an answer.
    if (error != QNetworkReply::NoError || !answered) {
        out.kind = HibpReply::Kind::Failed;
        out.error = error == QNetworkReply::OperationCanceledError ? std::string("The read operation timed out")
                                                                   : reply->errorString().toStdString();
        return out;
    }
    out.kind = HibpReply::Kind::Answered;
    out.body = reply->readAll();
    return out;
}

bool resolve_host_within(const std::string& host, double time_limit_s)
{
    if (host.empty()) return false;
    bool done = false;
    bool resolved = false;
    QEventLoop loop;
    QObject context;  // destroyed first: a late answer is dropped
    const int id = QHostInfo::lookupHost(QString::fromStdString(host), &context, [&](const QHostInfo& info) {
        resolved = info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
        done = true;
        loop.quit();
    });
    if (!done) {
        QTimer::singleShot(to_ms(time_limit_s), &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The callback sets `done` even for a failed lookup, so false here means the timer ended the
    // loop.
    if (!done) {
        QHostInfo::abortHostLookup(id);
        return false;
    }
    return resolved;
}

}  // namespace qf::analysis
