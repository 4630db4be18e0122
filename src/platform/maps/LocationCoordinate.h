#pragma once

// A position on the earth in degrees (WGS-84), and the distance between two
// positions along the ellipsoid.

#include <QString>

#include <cmath>

struct LocationCoordinate2D {
    double latitude = 0.0;
    double longitude = 0.0;

    // Finite, latitude within ±90 and longitude within ±180 degrees.
    bool isValid() const {
        return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
               std::fabs(longitude) <= 180.0;
    }

    bool operator==(const LocationCoordinate2D&) const = default;
};

// The geodesic distance in metres between two valid coordinates, by Vincenty's
// inverse formula on the WGS-84 ellipsoid (accurate to well under a
// millimetre); for nearly antipodal points, where that iteration does not
// settle, the haversine distance on the WGS-84 mean radius (6,371,008.8 m).
// NaN when a coordinate is not valid.
double geodesicDistance(LocationCoordinate2D from, LocationCoordinate2D to);

// The great-circle distance on the WGS-84 mean radius.
double haversineDistance(LocationCoordinate2D from, LocationCoordinate2D to);

// A latitude or longitude as whole degrees, minutes and seconds (truncated
// toward zero) with its hemisphere letter: 52°31'12" N, 13°24'18" E.
QString latitudeText(double latitude);
QString longitudeText(double longitude);
