#include "core/StructuredLocation.h"

bool StructuredLocation::isEquivalent(const StructuredLocation& other) const {
    if (title != other.title) {
        return false;
    }
    if (!geoLocation && !other.geoLocation) {
        return true;
    }
    if (!geoLocation || !other.geoLocation) {
        return false;
    }
    // An invalid position gives NaN, which is never within the metre.
    return geodesicDistance(*geoLocation, *other.geoLocation) <= 1.0;
}
