#pragma once

// The spherical Web Mercator projection of the standard map tiles: a world
// of 256 × 2^zoom pixels square, x growing east from 180° W, y growing south
// from about 85.05° N.

#include "platform/maps/LocationCoordinate.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace maps::mercator {

inline constexpr double tileSize = 256.0;
inline constexpr double maximumLatitude = 85.05112878;
inline constexpr double earthRadius = 6378137.0;

// The world's side in pixels at a (fractional) zoom.
inline double worldSize(double zoom) { return tileSize * std::exp2(zoom); }

inline QPointF project(LocationCoordinate2D coordinate, double zoom) {
    const double size = worldSize(zoom);
    const double latitude = std::clamp(coordinate.latitude, -maximumLatitude, maximumLatitude);
    const double sine = std::sin(latitude * std::numbers::pi / 180.0);
    const double x = (coordinate.longitude + 180.0) / 360.0 * size;
    const double y = (0.5 - std::log((1 + sine) / (1 - sine)) / (4 * std::numbers::pi)) * size;
    return {x, y};
}

inline LocationCoordinate2D unproject(QPointF point, double zoom) {
    const double size = worldSize(zoom);
    double x = std::fmod(point.x() / size, 1.0);
    if (x < 0) {
        x += 1.0;
    }
    const double y = std::clamp(point.y() / size, 0.0, 1.0);
    const double longitude = x * 360.0 - 180.0;
    const double latitude =
        90.0 - 360.0 * std::atan(std::exp((y - 0.5) * 2 * std::numbers::pi)) / std::numbers::pi;
    return {latitude, longitude};
}

// Metres on the ground per pixel at a latitude and zoom.
inline double metresPerPixel(double latitude, double zoom) {
    return std::cos(std::clamp(latitude, -maximumLatitude, maximumLatitude) * std::numbers::pi /
                    180.0) *
           2 * std::numbers::pi * earthRadius / worldSize(zoom);
}

// The zoom at which `pixels` show `metres` east-west at the latitude.
inline double zoomForSpan(double latitude, double metres, double pixels) {
    const double cosine = std::cos(std::clamp(latitude, -maximumLatitude, maximumLatitude) *
                                   std::numbers::pi / 180.0);
    return std::log2(cosine * 2 * std::numbers::pi * earthRadius * pixels / (tileSize * metres));
}

}  // namespace maps::mercator
