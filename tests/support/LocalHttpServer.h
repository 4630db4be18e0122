#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of online services: the test
// gives a handler that answers each request (status, headers, body), may
// delay an answer or leave it unanswered, frame it by its length, in chunks
// or by closing the connection, or send it without end, and reads back what
// was asked (path, query, headers) and how much was sent. Nothing leaves the
// machine.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

struct LocalHttpRequest {
    QByteArray method;
    QUrl url;                               // path and query, relative
    QHash<QByteArray, QByteArray> headers;  // lower-case names
    QString path() const { return url.path(); }
    QUrlQuery query() const { return QUrlQuery(url); }
};

struct LocalHttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Milliseconds before answering; negative: never answer.
    int delayMs = 0;
    // Above zero: the head goes out at once, then the body one byte every
    // so many milliseconds (a service that trickles).
    int trickleMs = 0;
    // How the body is framed: by its length, in chunks, or by closing the
    // connection after it.
    enum class Framing { contentLength, chunked, untilClose };
    Framing framing = Framing::contentLength;
    // The body (not empty) is sent again and again, as fast as the client
    // takes it, until endlessCap bytes went out; with contentLength framing
    // the head announces endlessLength bytes.
    bool endless = false;
    static constexpr qint64 endlessLength = qint64(1) << 40;
    static constexpr qint64 endlessCap = qint64(256) << 20;
};

class LocalHttpServer : public QObject {
public:
    using Handler = std::function<LocalHttpResponse(const LocalHttpRequest&)>;

    explicit LocalHttpServer(Handler handler) : m_handler(std::move(handler)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~LocalHttpServer() override {
        m_stopping = true;
        m_writers.clear();
    }

    bool isListening() const { return m_server.isListening(); }
    QString baseAddress() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    const std::vector<LocalHttpRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Requests received but not answered yet (delayed or never).
    int openRequests() const { return m_open; }
    int maximumOpenRequests() const { return m_maximumOpen; }
    // The body bytes handed to the sockets so far.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                const QByteArray head = buffer->left(end);
                buffer->remove(0, end + 4);
                handle(socket, head);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void handle(QTcpSocket* socket, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        LocalHttpRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.url = QUrl::fromEncoded(first.value(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        m_requests.push_back(request);
        const LocalHttpResponse response = m_handler(request);
        ++m_open;
        m_maximumOpen = std::max(m_maximumOpen, m_open);
        if (response.delayMs < 0) {
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { --m_open; });
            return;
        }
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(response.delayMs, this, [this, guarded, response] {
            --m_open;
            if (!guarded) {
                return;
            }
            using Framing = LocalHttpResponse::Framing;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
            out += "Content-Type: " + response.contentType + "\r\n";
            if (response.framing == Framing::contentLength) {
                const qint64 length =
                    response.endless ? LocalHttpResponse::endlessLength : response.body.size();
                out += "Content-Length: " + QByteArray::number(length) + "\r\n";
            } else if (response.framing == Framing::chunked) {
                out += "Transfer-Encoding: chunked\r\n";
            }
            for (const auto& header : response.headers) {
                out += header.first + ": " + header.second + "\r\n";
            }
            out += response.framing == Framing::untilClose ? "Connection: close\r\n\r\n"
                                                           : "Connection: keep-alive\r\n\r\n";
            if (response.endless) {
                sendEndlessly(guarded, out, response);
                return;
            }
            guarded->write(out);
            if (response.trickleMs <= 0) {
                sendPiece(guarded, response, response.body);
                if (response.framing == Framing::chunked) {
                    guarded->write("0\r\n\r\n");
                } else if (response.framing == Framing::untilClose) {
                    guarded->disconnectFromHost();
                }
                return;
            }
            auto* drip = new QTimer(guarded);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(drip, &QTimer::timeout, guarded,
                             [this, guarded, drip, sent, response] {
                                 if (*sent >= response.body.size()) {
                                     drip->stop();
                                     return;
                                 }
                                 sendPiece(guarded, response, response.body.mid((*sent)++, 1));
                             });
            drip->start(response.trickleMs);
        });
    }

    void sendPiece(QTcpSocket* socket, const LocalHttpResponse& response, const QByteArray& piece) {
        if (piece.isEmpty()) {
            return;
        }
        if (response.framing == LocalHttpResponse::Framing::chunked) {
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        } else {
            socket->write(piece);
        }
        m_bodyBytesSent += piece.size();
    }

    // An endless body is written by a thread of its own, as fast as the
    // connection takes it, the way a server on another machine floods a
    // client; it stops when the client goes, at endlessCap, or when the
    // server ends.
    void sendEndlessly(QTcpSocket* socket, QByteArray head, const LocalHttpResponse& response) {
        const int descriptor = ::dup(int(socket->socketDescriptor()));
        if (descriptor < 0 || response.body.isEmpty()) {
            return;
        }
        QByteArray piece = response.body;
        if (response.framing == LocalHttpResponse::Framing::chunked) {
            piece = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        const qint64 bodySize = response.body.size();
        m_writers.emplace_back([this, descriptor, head, piece, bodySize] {
            auto sendAll = [this, descriptor](const QByteArray& bytes) {
                qsizetype done = 0;
                while (done < bytes.size() && !m_stopping) {
                    pollfd ready{descriptor, POLLOUT, 0};
                    if (::poll(&ready, 1, 50) < 0) {
                        return false;
                    }
                    if (!(ready.revents & POLLOUT)) {
                        if (ready.revents & (POLLERR | POLLHUP)) {
                            return false;
                        }
                        continue;
                    }
                    const ssize_t sent =
                        ::send(descriptor, bytes.constData() + done, size_t(bytes.size() - done),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                        return false;
                    }
                    done += std::max<ssize_t>(sent, 0);
                }
                return done == bytes.size();
            };
            if (sendAll(head)) {
                while (m_bodyBytesSent < LocalHttpResponse::endlessCap && sendAll(piece)) {
                    m_bodyBytesSent += bodySize;
                }
            }
            ::close(descriptor);
        });
    }

    QTcpServer m_server;
    Handler m_handler;
    std::vector<LocalHttpRequest> m_requests;
    int m_open = 0;
    int m_maximumOpen = 0;
    std::atomic<qint64> m_bodyBytesSent = 0;
    std::atomic<bool> m_stopping = false;
    std::vector<std::jthread> m_writers;
};
