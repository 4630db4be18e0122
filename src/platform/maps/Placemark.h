#pragma once

// What a search or a reverse geocoder knows about a place: the values the
// location picker turns into a custody location. Every part may be missing.

#include "platform/maps/LocationCoordinate.h"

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

    // The street on one line: the postal address's street with its line
    // breaks and tabs as spaces, else the house number and the street name.
    QString streetLine() const;

    // The placemark as places are compared and listed: the position, and the
    // name, street line, locality and postal code as texts (empty where
    // missing), without the house number and street name apart.
    Placemark flattened() const;

    // A placemark named by its coordinate ("52°31'12" N, 13°24'18" E").
    static Placemark named(LocationCoordinate2D coordinate);

    bool operator==(const Placemark&) const = default;
};
