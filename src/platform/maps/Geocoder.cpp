/*
 * Turns a coordinate into placemarks in up to three steps: the nearest known place within
 * knownPlaceRadius, then the online client, then no answer. Each lookup gets a fresh id that is
 * stored in m_pending, and its completion runs only while that id is still pending. Calling
 * cancel() or starting another lookup clears or replaces the id, so a stale answer is dropped.
 * Answers are always delivered later, from the event loop, never inside reverseGeocode().
 */
#include "platform/maps/Geocoder.h"

#include <QTimer>

#include <cmath>

namespace maps {

Geocoder::Geocoder(std::shared_ptr<NominatimClient> online, QObject* parent)
    : QObject(parent), m_online(std::move(online)) {}

// Cancelling here tells the online client to drop the request whose callback still captures this
// object.
Geocoder::~Geocoder() { cancel(); }

void Geocoder::setKnownPlaces(const std::vector<Placemark>& places) {
    m_known.clear();
    for (const Placemark& place : places) {
        if (place.location && place.location->isValid()) {
            m_known.push_back(place);
        }
    }
}

std::optional<Placemark> Geocoder::nearestKnownPlace(LocationCoordinate2D coordinate) const {
    if (!coordinate.isValid()) {
        return std::nullopt;
    }
    // A cheap box test first: 25 m is far less than 0.001 degrees of latitude.
    const double latitudeWindow = 0.001;
    // A degree of longitude shrinks with the cosine of the latitude, so the window widens toward
    // the poles; at 60° the cosine is 0.5 and the window is 0.002°. The 1e-6 floor avoids dividing
    // by zero at a pole.
    const double longitudeWindow =
        0.001 / std::max(std::cos(coordinate.latitude * M_PI / 180.0), 1e-6);
    std::optional<Placemark> nearest;
    // Starting at the radius means only places within 25 m can win; with `<=`, the later of two
    // equally distant places wins.
    double nearestDistance = knownPlaceRadius;
    for (const Placemark& place : m_known) {
        const LocationCoordinate2D position = *place.location;
        if (std::fabs(position.latitude - coordinate.latitude) > latitudeWindow ||
            std::fabs(position.longitude - coordinate.longitude) > longitudeWindow) {
            continue;
        }
        const double distance = geodesicDistance(coordinate, position);
        if (distance <= nearestDistance) {
            nearestDistance = distance;
            nearest = place;
        }
    }
    return nearest;
}

void Geocoder::cancel() {
    if (m_online) {
        m_online->cancel(m_onlineRequest);
    }
    m_onlineRequest = 0;
    m_pending = 0;
}

void Geocoder::reverseGeocode(LocationCoordinate2D coordinate, Completion completion) {
    cancel();
    // Ids start at 1, so 0 in m_pending or m_onlineRequest means nothing is pending.
    const quint64 id = m_nextId++;
    m_pending = id;
    auto deliver = [this, id, completion = std::move(completion)](
                       std::optional<std::vector<Placemark>> places) {
        // The lookup was cancelled or superseded, so its completion is never called.
        if (m_pending != id) {
            return;
        }
        m_pending = 0;
        m_onlineRequest = 0;
        if (completion) {
            completion(std::move(places));
        }
    };
    if (const std::optional<Placemark> known = nearestKnownPlace(coordinate)) {
        std::vector<Placemark> places{*known};
        // The known place is also delivered through the event loop. Because the timer's context is
        // this object, the timer is dropped if the geocoder is destroyed first.
        QTimer::singleShot(0, this, [deliver, places] { deliver(places); });
        return;
    }
    if (m_online && coordinate.isValid()) {
        m_onlineRequest = m_online->reverse(coordinate, deliver);
        // An id of 0 counts as a request that never started, so control falls through to deliver
        // no answer.
        if (m_onlineRequest != 0) {
            return;
        }
    }
    QTimer::singleShot(0, this, [deliver] { deliver(std::nullopt); });
}

}  // namespace maps
