#include "platform/maps/PositionSource.h"

#include "platform/foundation/Log.h"

#include "platform/foundation/Environment.h"

#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

#include <cmath>

using namespace Qt::StringLiterals;

namespace maps {

PositionSource::~PositionSource() = default;

QtPositionSource::QtPositionSource(QObject* parent) : PositionSource(parent) {
    m_source = QGeoPositionInfoSource::createDefaultSource(this);
    connectSource();
}

QtPositionSource::QtPositionSource(QIODevice* nmea, QObject* parent) : PositionSource(parent) {
    auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, this);
    source->setDevice(nmea);
    m_source = source;
    connectSource();
}

QtPositionSource::~QtPositionSource() = default;

void QtPositionSource::connectSource() {
    if (!m_source) {
        return;
    }
    m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &QtPositionSource::receive);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) {
                if (error == QGeoPositionInfoSource::NoError) {
                    return;
                }
                const QString description = error == QGeoPositionInfoSource::AccessError
                                                ? u"Access to the position was refused"_s
                                            : error == QGeoPositionInfoSource::UpdateTimeoutError
                                                ? u"No position within the time allowed"_s
                                                : u"The position is not available"_s;
                emit failed(description);
            });
}

void QtPositionSource::requestUpdate() {
    if (!m_source) {
        emit failed(u"The position is not available"_s);
        return;
    }
    m_source->requestUpdate(updateTimeoutMilliseconds);
}

void QtPositionSource::receive(const QGeoPositionInfo& info) {
    const QGeoCoordinate coordinate = info.coordinate();
    const LocationCoordinate2D value{coordinate.latitude(), coordinate.longitude()};
    if (!info.isValid() || !value.isValid()) {
        LOG_WARNING(u"Skipped a position that is not valid"_s, u"QtPositionSource"_s);
        return;
    }
    if (m_last && geodesicDistance(m_last->coordinate, value) < distanceFilterMetres) {
        return;
    }
    DevicePosition position;
    position.coordinate = value;
    position.timestamp =
        info.timestamp().isValid()
            ? foundation::Date::fromUDate(double(info.timestamp().toMSecsSinceEpoch()))
            : foundation::now();
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
        position.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    }
    m_last = position;
    emit positionsUpdated({position});
}

}  // namespace maps
