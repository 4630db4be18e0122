#include "platform/maps/BoundedReplyBody.h"

#include <QNetworkReply>

#include <algorithm>

namespace maps {

BoundedReplyBody* BoundedReplyBody::attach(QNetworkReply* reply, qint64 maximum,
                                           std::function<void()> onRefused) {
    return new BoundedReplyBody(reply, maximum, std::move(onRefused));
}

BoundedReplyBody* BoundedReplyBody::of(QNetworkReply* reply) {
    return reply ? reply->findChild<BoundedReplyBody*>(QString(), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

BoundedReplyBody::BoundedReplyBody(QNetworkReply* reply, qint64 maximum,
                                   std::function<void()> onRefused)
    : QObject(reply), m_reply(reply), m_maximum(maximum), m_onRefused(std::move(onRefused)) {
    // Without a limit the network thread hands over everything the server
    // sends, faster than it is read, and no readyRead comes while more is on
    // its way: an endless answer would only end at a deadline.
    reply->setReadBufferSize(replyBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maximum) {
            refuse();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReplyBody::readAvailable);
}

const QByteArray& BoundedReplyBody::body() {
    readAvailable();
    return m_body;
}

void BoundedReplyBody::readAvailable() {
    if (m_refused || !m_reply->isOpen()) {
        return;
    }
    // What is there, and one byte beyond the bound at most (a read asks for
    // room of the size it is given).
    const QByteArray bytes =
        m_reply->read(std::min(m_reply->bytesAvailable(), m_maximum + 1 - m_body.size()));
    m_body += bytes;
    if (m_body.size() > m_maximum) {
        refuse();
    }
}

void BoundedReplyBody::refuse() {
    if (m_refused) {
        return;
    }
    m_refused = true;
    m_body.clear();
    m_body.squeeze();
    if (m_onRefused) {
        m_onRefused();
    }
    m_reply->abort();
}

}  // namespace maps
