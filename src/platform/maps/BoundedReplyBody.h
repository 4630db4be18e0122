#pragma once

// The body of a network answer, read as it arrives and bounded however the
// answer is framed (a length, chunks, or the end of the connection). The
// reply's own buffer is kept small, so the transfer waits for the reader
// instead of piling up; once the answer announces or brings more than the
// maximum, the refusal runs (once) and the reply is aborted, which finishes
// it. It lives as the reply's child and ends with it.

#include <QByteArray>
#include <QObject>

#include <functional>

class QNetworkReply;

namespace maps {

class BoundedReplyBody : public QObject {
    Q_OBJECT
public:
    // The bytes the reply may buffer beyond what was read.
    static constexpr qint64 replyBufferBytes = 64 * 1024;

    // Reads the reply's body, at most `maximum` bytes; `onRefused` runs just
    // before a too long answer is aborted.
    static BoundedReplyBody* attach(QNetworkReply* reply, qint64 maximum,
                                    std::function<void()> onRefused);
    // The body attached to the reply, if any.
    static BoundedReplyBody* of(QNetworkReply* reply);

    // Everything that arrived, including what the reply still buffers.
    const QByteArray& body();
    bool isRefused() const { return m_refused; }

private:
    BoundedReplyBody(QNetworkReply* reply, qint64 maximum, std::function<void()> onRefused);
    void readAvailable();
    void refuse();

    QNetworkReply* m_reply;
    qint64 m_maximum;
    std::function<void()> m_onRefused;
    QByteArray m_body;
    bool m_refused = false;
};

}  // namespace maps
