// A local HTTPS server on 127.0.0.1 speaking the breach range service's
// protocol, run on its own thread so the blocking client can be called from
// the test's thread. Each request is answered by the test's responder.
#pragma once

#include "support/fixtures.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace qf::testing {

inline QString analysis_fixture(const QString& name)
{
    return QString::fromStdString(fixture_path("analysis/" + name.toStdString()).string());
}

// A file that cannot be opened gives a null certificate and no error here; the trouble then shows
// up later, as a failed TLS handshake.
inline QSslCertificate load_cert(const QString& name)
{
    QFile f(analysis_fixture(name));
    if (!f.open(QIODevice::ReadOnly)) return QSslCertificate();
    return QSslCertificate(f.readAll(), QSsl::Pem);
}

// The key is read as RSA in PEM form; a fixture of another key type would give a null key.
inline QSslKey load_key(const QString& name)
{
    QFile f(analysis_fixture(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QSslKey(f.readAll(), QSsl::Rsa, QSsl::Pem);
}

// The defaults describe a successful answer with an empty body, so a responder sets only what
// differs. Stall and Truncate send the same bytes and differ only in whether the connection is
// then closed.
struct RangeAnswer {
    enum class Mode {
        Normal,     // status line, headers and the whole body, then close
        Silent,     // read the request, never answer
        Stall,      // headers and half the body, then nothing
        Truncate,   // headers announcing more than is sent, then close
    };
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    Mode mode = Mode::Normal;
};

struct SeenRequest {
    QByteArray raw;   // request line and headers as received
    QByteArray path;
};

// The constructor returns once the port is known, and the destructor ends the thread. In between,
// the responder runs on the server's thread, so state it shares with the test needs its own
// protection.
class RangeTestServer : public QThread {
public:
    using Responder = std::function<RangeAnswer(const QByteArray& path)>;

    // `cert_name`/`key_name`: fixture files; `plain_tcp`: accept TCP and
    // never start TLS (a server that stalls the handshake).
    RangeTestServer(Responder responder, QString cert_name = "server.crt", QString key_name = "server.key",
                    bool plain_tcp = false)
        : responder_(std::move(responder)), cert_name_(std::move(cert_name)), key_name_(std::move(key_name)),
          plain_tcp_(plain_tcp)
    {
        // The future is taken before the thread starts, and get() blocks until run() has fulfilled
        // the promise. After that port_ no longer changes, so port() can read it without the lock.
        auto ready = ready_.get_future();
        start();
        port_ = ready.get();
    }

    ~RangeTestServer() override
    {
        // The thread has to be finished before the members go, since its handlers use responder_,
        // mutex_ and seen_. quit() ends the event loop and wait() holds until run() has returned.
        quit();
        wait();
    }

    quint16 port() const { return port_; }

    std::vector<SeenRequest> requests() const
    {
        // Returns a copy made under the lock, because the server thread may add a request at the
        // same moment.
        std::lock_guard lock(mutex_);
        return seen_;
    }

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread and their
        // signals are handled by its event loop.
        std::unique_ptr<QTcpServer> server;
        if (plain_tcp_) {
            server = std::make_unique<QTcpServer>();
        } else {
            auto ssl_server = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(load_cert(cert_name_));
            config.setPrivateKey(load_key(key_name_));
            // Clients are not asked for a certificate of their own; how the client checks the
            // server's is not affected.
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl_server->setSslConfiguration(config);
            server = std::move(ssl_server);
        }
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [this, s = server.get()] {
            while (QTcpSocket* socket = s->nextPendingConnection()) serve(socket);
        });
        // Port 0 lets the system choose a free one, so several servers can run side by side. The
        // promise is fulfilled only after listening has begun, so no client can come too early.
        server->listen(QHostAddress::LocalHost, 0);
        ready_.set_value(server->serverPort());
        exec();
    }

private:
    void serve(QTcpSocket* socket)
    {
        if (plain_tcp_) return;  // keep it open, say nothing
        // A request may arrive in several pieces, so they are gathered in a buffer that the
        // handler shares and that lives as long as the connection to the signal.
        auto buffer = std::make_shared<QByteArray>();
        auto on_data = [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // Until the blank line that ends the headers has arrived there is nothing to answer;
            // the next readyRead continues.
            if (end < 0) return;
            const QByteArray head = buffer->left(end);
            // From "GET /range/ABCDE HTTP/1.1" this takes the second word, "/range/ABCDE". value()
            // gives an empty array for a missing part, so a malformed line leads to an empty path.
            const QByteArray path = head.split('\n').value(0).split(' ').value(1);
            {
                // The lock is released before the responder runs, so a responder may itself call
                // requests() without a deadlock.
                std::lock_guard lock(mutex_);
                seen_.push_back({head, path});
            }
            buffer->clear();
            respond(socket, responder_(path));
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, on_data);
        // Data that arrived before the handler was connected raises no further signal, and without
        // this call such a request would wait forever.
        if (socket->bytesAvailable() > 0) on_data();
    }

    static void respond(QTcpSocket* socket, const RangeAnswer& answer)
    {
        if (answer.mode == RangeAnswer::Mode::Silent) return;
        QByteArray body = answer.body;
        qsizetype announced = body.size();
        if (answer.mode == RangeAnswer::Mode::Stall || answer.mode == RangeAnswer::Mode::Truncate) {
            // The length of the full body is announced but only half is sent: of 10 bytes, 5 go
            // out under a Content-Length of 10.
            announced = body.size();
            body = body.left(body.size() / 2);
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " " + answer.reason + "\r\n";
        out += "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(announced) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += body;
        socket->write(out);
        socket->flush();
        // The remaining bytes are still written before the connection closes. A stalled answer
        // stays open, so the client waits until its own time limit.
        if (answer.mode == RangeAnswer::Mode::Normal || answer.mode == RangeAnswer::Mode::Truncate)
            socket->disconnectFromHost();
    }

    Responder responder_;
    QString cert_name_, key_name_;
    bool plain_tcp_;
    std::promise<quint16> ready_;
    quint16 port_ = 0;
    // Mutable because requests() is const and still has to lock.
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

}  // namespace qf::testing
