#pragma once

// Map tiles from an XYZ raster tile server ("{z}/{x}/{y}.png"): fetched at
// most maximumConcurrentRequests at a time, only the tiles the map last asked
// for, kept in memory and in a disk cache under the XDG cache folder that
// honours the server's expiry (a tile whose copy expired is read from the
// disk when the server cannot be reached). A tile that fails, does not
// decode or is larger than maximumTileBytes (counted as it arrives, however
// the answer is framed) is logged and not asked for again by this loader;
// the map then draws its grid there.

#include "platform/maps/MapsServiceOptions.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace maps {

struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileKey&) const = default;
};

inline size_t qHash(const TileKey& key, size_t seed = 0) {
    return ::qHashMulti(seed, key.z, key.x, key.y);
}

class TileLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumConcurrentRequests = 2;
    static constexpr qint64 maximumTileBytes = 1024 * 1024;

    // An empty cache folder means "<XDG cache>/corvinta2/map-tiles".
    explicit TileLoader(MapsServiceOptions options, const QString& cacheFolder = QString(),
                        QObject* parent = nullptr);
    ~TileLoader() override;

    bool isOff() const { return m_options.isOff(); }
    const MapsServiceOptions& options() const { return m_options; }

    // The decoded tile when it is in memory.
    const QImage* tile(const TileKey& key) const;
    bool hasFailed(const TileKey& key) const { return m_failed.contains(key); }

    // The tiles the map needs now, most wanted first: queued tiles not in the
    // list are dropped; requests already running finish.
    void setWantedTiles(const std::vector<TileKey>& keys);
    int runningRequestCount() const { return int(m_running.size()); }

    QUrl tileUrl(const TileKey& key) const;

signals:
    void tileLoaded(const maps::TileKey& key);
    void tileFailed(const maps::TileKey& key);

private:
    void sendNext();
    void send(const TileKey& key, bool fromCacheOnly);
    void finish(QNetworkReply* reply);

    MapsServiceOptions m_options;
    QNetworkAccessManager* m_network;
    mutable QCache<TileKey, QImage> m_memory;
    std::vector<TileKey> m_queue;
    QHash<QNetworkReply*, std::pair<TileKey, bool>> m_running;
    QSet<TileKey> m_failed;
};

}  // namespace maps
