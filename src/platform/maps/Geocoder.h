#pragma once

// Reverse geocoding: the name and address of a point. The known place
// nearest the point, within knownPlaceRadius metres, answers at once (from
// the event loop); otherwise the online geocoder is asked. The completion
// gets the placemarks, or none when both fail (the caller then names the
// place by its coordinate). One lookup runs at a time: a new one, or
// cancel(), ends the pending one, which then never completes.

#include "platform/maps/NominatimClient.h"

#include "platform/maps/Placemark.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace maps {

class Geocoder : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<std::vector<Placemark>>)>;

    static constexpr double knownPlaceRadius = 25.0;

    explicit Geocoder(std::shared_ptr<NominatimClient> online, QObject* parent = nullptr);
    ~Geocoder() override;

    // The known places (see LocationSearch::setKnownPlaces); places without a
    // valid coordinate are left out.
    void setKnownPlaces(const std::vector<Placemark>& places);

    void reverseGeocode(LocationCoordinate2D coordinate, Completion completion);
    void cancel();
    bool isGeocoding() const { return m_pending != 0; }

    // The known place nearest the point within the radius.
    std::optional<Placemark> nearestKnownPlace(LocationCoordinate2D coordinate) const;

private:
    std::shared_ptr<NominatimClient> m_online;
    std::vector<Placemark> m_known;
    quint64 m_pending = 0;
    quint64 m_onlineRequest = 0;
    quint64 m_nextId = 1;
};

}  // namespace maps
