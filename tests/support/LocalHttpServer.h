#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of online services: the test
// gives a handler that answers each request (status, headers, body), may
// delay an answer or leave it unanswered, and reads back what was asked
// (path, query, headers). Nothing leaves the machine.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <vector>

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
};

class LocalHttpServer : public QObject {
public:
    using Handler = std::function<LocalHttpResponse(const LocalHttpRequest&)>;

    explicit LocalHttpServer(Handler handler) : m_handler(std::move(handler)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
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
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
            out += "Content-Type: " + response.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            for (const auto& header : response.headers) {
                out += header.first + ": " + header.second + "\r\n";
            }
            out += "Connection: keep-alive\r\n\r\n";
            if (response.trickleMs <= 0) {
                guarded->write(out + response.body);
                return;
            }
            guarded->write(out);
            auto* drip = new QTimer(guarded);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(drip, &QTimer::timeout, guarded, [guarded, drip, sent, response] {
                if (*sent >= response.body.size()) {
                    drip->stop();
                    return;
                }
                guarded->write(response.body.mid((*sent)++, 1));
            });
            drip->start(response.trickleMs);
        });
    }

    QTcpServer m_server;
    Handler m_handler;
    std::vector<LocalHttpRequest> m_requests;
    int m_open = 0;
    int m_maximumOpen = 0;
};
