#pragma once

// What a search or a reverse geocoder knows about a place: the values the
// location picker turns into a custody location. Every part may be missing.

#include "core/LocationCoordinate.h"

#include <QString>

#include <optional>

struct Placemark {
    // The position; a placemark without one makes no location.
    std::optional<LocationCoordinate2D> location;
    // The place's name ("Central Station").
    std::optional<QString> name;
    // The street part of the formatted postal address, which may hold line
    // breaks; absent when the placemark has no postal address.
    std::optional<QString> postalAddressStreet;
    // House number and street name.
    std::optional<QString> subThoroughfare;
    std::optional<QString> thoroughfare;
    std::optional<QString> locality;
    std::optional<QString> postalCode;
};
