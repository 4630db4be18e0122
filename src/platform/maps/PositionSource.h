#pragma once

// The device's position. The picker asks for one update when it loads and
// reads the last known position; updates arrive as signals on the main
// thread. QtPositionSource is backed by Qt Positioning (GeoClue on a desktop,
// where the user allows it, or a recorded NMEA file); tests use their own
// subclass.

#include "platform/maps/LocationCoordinate.h"

#include "platform/foundation/Date.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class QGeoPositionInfo;
class QGeoPositionInfoSource;
class QIODevice;

namespace maps {

struct DevicePosition {
    LocationCoordinate2D coordinate;
    foundation::Date timestamp;
    // Metres; negative when unknown.
    double horizontalAccuracy = -1;
    bool operator==(const DevicePosition&) const = default;
};

class PositionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PositionSource() override;

    // The last position delivered; none before the first.
    virtual std::optional<DevicePosition> lastPosition() const = 0;
    // Asks for one update; the answer comes as positionsUpdated or failed.
    virtual void requestUpdate() = 0;

signals:
    void positionsUpdated(const std::vector<maps::DevicePosition>& positions);
    void failed(const QString& description);
};

class QtPositionSource : public PositionSource {
    Q_OBJECT
public:
    // Updates closer than this to the last delivered one are not passed on.
    static constexpr double distanceFilterMetres = 10.0;
    static constexpr int updateTimeoutMilliseconds = 10000;

    // The system's default source (none on a machine without one: the
    // position then stays unknown).
    explicit QtPositionSource(QObject* parent = nullptr);
    // Replays an NMEA recording (lines that do not read are skipped).
    QtPositionSource(QIODevice* nmea, QObject* parent);
    ~QtPositionSource() override;

    bool hasSource() const { return m_source != nullptr; }
    std::optional<DevicePosition> lastPosition() const override { return m_last; }
    void requestUpdate() override;

private:
    void connectSource();
    void receive(const QGeoPositionInfo& info);

    QGeoPositionInfoSource* m_source = nullptr;
    std::optional<DevicePosition> m_last;
};

}  // namespace maps
