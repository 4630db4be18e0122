#include "platform/maps/TileLoader.h"

#include "platform/maps/BoundedReplyBody.h"

#include "platform/foundation/Log.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace maps {

TileLoader::TileLoader(MapsServiceOptions options, const QString& cacheFolder, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this)) {
    m_memory.setMaxCost(256);
    QString folder = cacheFolder;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                 u"/corvinta2/map-tiles"_s;
    }
    auto* cache = new QNetworkDiskCache(m_network);
    cache->setCacheDirectory(folder);
    cache->setMaximumCacheSize(100LL * 1024 * 1024);
    m_network->setCache(cache);
}

TileLoader::~TileLoader() {
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
}

const QImage* TileLoader::tile(const TileKey& key) const { return m_memory.object(key); }

QUrl TileLoader::tileUrl(const TileKey& key) const {
    QString address = m_options.baseAddress.trimmed();
    if (!address.contains(u"{z}"_s)) {
        if (!address.endsWith(u'/')) {
            address += u'/';
        }
        address += u"{z}/{x}/{y}.png"_s;
    }
    address.replace(u"{z}"_s, QString::number(key.z));
    address.replace(u"{x}"_s, QString::number(key.x));
    address.replace(u"{y}"_s, QString::number(key.y));
    return QUrl(address);
}

void TileLoader::setWantedTiles(const std::vector<TileKey>& keys) {
    if (isOff()) {
        return;
    }
    m_queue.clear();
    for (const TileKey& key : keys) {
        const bool running = std::any_of(m_running.cbegin(), m_running.cend(),
                                         [&key](const auto& entry) { return entry.first == key; });
        if (!running && !m_failed.contains(key) && !m_memory.contains(key) &&
            std::find(m_queue.begin(), m_queue.end(), key) == m_queue.end()) {
            m_queue.push_back(key);
        }
    }
    sendNext();
}

void TileLoader::sendNext() {
    while (m_running.size() < maximumConcurrentRequests && !m_queue.empty()) {
        const TileKey key = m_queue.front();
        m_queue.erase(m_queue.begin());
        send(key, false);
    }
}

void TileLoader::send(const TileKey& key, bool fromCacheOnly) {
    QNetworkRequest request = m_options.request(tileUrl(key));
    request.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute,
        fromCacheOnly ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferNetwork);
    QNetworkReply* reply = m_network->get(request);
    m_running.insert(reply, {key, fromCacheOnly});
    // Bounded as it arrives, however the answer is framed.
    BoundedReplyBody::attach(reply, maximumTileBytes, [reply] {
        LOG_WARNING(u"Tile larger than "_s + QString::number(maximumTileBytes) +
                        u" bytes refused: "_s + reply->url().toString(),
                    u"TileLoader"_s);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void TileLoader::finish(QNetworkReply* reply) {
    reply->deleteLater();
    const auto found = m_running.find(reply);
    if (found == m_running.end()) {
        return;
    }
    const auto [key, fromCacheOnly] = found.value();
    m_running.erase(found);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool transportFailure = reply->error() != QNetworkReply::NoError && status == 0 &&
                                  reply->error() != QNetworkReply::OperationCanceledError;
    if (transportFailure && !fromCacheOnly) {
        // Offline: an expired copy on disk is better than the grid.
        send(key, true);
        return;
    }
    bool loaded = false;
    BoundedReplyBody* bounded = BoundedReplyBody::of(reply);
    if (bounded && bounded->isRefused()) {
        // Logged when it was refused.
    } else if (reply->error() == QNetworkReply::NoError && (status == 200 || status == 0)) {
        QBuffer buffer;
        buffer.setData(bounded ? bounded->body() : QByteArray());
        QImageReader reader(&buffer);
        QImage image;
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= 1024 && size.height() <= 1024) {
            image = reader.read();
        }
        if (image.isNull()) {
            LOG_WARNING(u"Tile does not decode: "_s + reply->url().toString(), u"TileLoader"_s);
        } else {
            m_memory.insert(key, new QImage(std::move(image)));
            loaded = true;
        }
    } else {
        LOG_WARNING(u"Tile request failed: "_s +
                        (status ? u"HTTP "_s + QString::number(status) : reply->errorString()),
                    u"TileLoader"_s);
    }
    if (loaded) {
        emit tileLoaded(key);
    } else {
        m_failed.insert(key);
        emit tileFailed(key);
    }
    sendNext();
}

}  // namespace maps
