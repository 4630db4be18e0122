#pragma once

// The place of an event in a device calendar: a title and, when known, a
// position (the LOCATION and GEO properties of a calendar entry).

#include "platform/maps/LocationCoordinate.h"

#include <QString>

#include <optional>

struct StructuredLocation {
    std::optional<QString> title;
    std::optional<LocationCoordinate2D> geoLocation;
    // Radius of the place in metres; 0 when not given.
    double radius = 0.0;

    // True when the titles are equal (both missing counts as equal) and
    // either neither has a position, or both have one and they lie at most
    // one metre apart. Decides whether an exported event's place must be
    // written again.
    bool isEquivalent(const StructuredLocation& other) const;

    bool operator==(const StructuredLocation&) const = default;
};
