#pragma once

// Points at exact geodesic distances, made with the same geodesicDistance the
// code measures with (bisection along the meridian, or along the parallel).

#include "platform/maps/LocationCoordinate.h"

inline LocationCoordinate2D pointNorthOf(LocationCoordinate2D origin, double metres) {
    double low = origin.latitude;
    double high = origin.latitude + metres / 100000.0 + 0.01;
    for (int i = 0; i < 200; ++i) {
        const double middle = (low + high) / 2;
        if (geodesicDistance(origin, {middle, origin.longitude}) < metres) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return {low, origin.longitude};
}

inline LocationCoordinate2D pointEastOf(LocationCoordinate2D origin, double metres) {
    double low = origin.longitude;
    double high = origin.longitude + metres / 50000.0 + 0.01;
    for (int i = 0; i < 200; ++i) {
        const double middle = (low + high) / 2;
        if (geodesicDistance(origin, {origin.latitude, middle}) < metres) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return {origin.latitude, low};
}
