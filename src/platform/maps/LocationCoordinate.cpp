/*
 * Measures the distance between two coordinates in metres in two ways. haversineDistance() works
 * on a sphere of the mean radius. geodesicDistance() iterates on the WGS-84 ellipsoid and falls
 * back to the sphere when the iteration does not settle. Both return NaN for an invalid
 * coordinate. latitudeText() and longitudeText() format an angle as whole degrees, minutes and
 * seconds followed by a hemisphere letter.
 */
#include "platform/maps/LocationCoordinate.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

// Equatorial radius and flattening of the WGS-84 ellipsoid, in metres; the polar radius is derived
// from them.
constexpr double semiMajorAxis = 6378137.0;
constexpr double flattening = 1.0 / 298.257223563;
constexpr double semiMinorAxis = (1.0 - flattening) * semiMajorAxis;
// The sphere's radius, in metres, used by the haversine formula.
constexpr double meanRadius = 6371008.8;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

}  // namespace

double haversineDistance(LocationCoordinate2D from, LocationCoordinate2D to) {
    if (!from.isValid() || !to.isValid()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double phi1 = radians(from.latitude);
    const double phi2 = radians(to.latitude);
    const double sinHalfDeltaPhi = std::sin((phi2 - phi1) / 2.0);
    const double sinHalfDeltaLambda = std::sin(radians(to.longitude - from.longitude) / 2.0);
    const double h = sinHalfDeltaPhi * sinHalfDeltaPhi +
                     std::cos(phi1) * std::cos(phi2) * sinHalfDeltaLambda * sinHalfDeltaLambda;
    // Rounding can push h just above 1 for nearly antipodal points, and the min keeps asin inside
    // its domain.
    return 2.0 * meanRadius * std::asin(std::sqrt(std::min(1.0, h)));
}

double geodesicDistance(LocationCoordinate2D from, LocationCoordinate2D to) {
    if (!from.isValid() || !to.isValid()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Longitude difference folded into [-pi, pi].
    double deltaLongitude = std::remainder(to.longitude - from.longitude, 360.0);
    const double L = radians(deltaLongitude);
    // Reduced latitudes on the auxiliary sphere; the iteration below works in these.
    const double U1 = std::atan((1.0 - flattening) * std::tan(radians(from.latitude)));
    const double U2 = std::atan((1.0 - flattening) * std::tan(radians(to.latitude)));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);

    double lambda = L;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
    bool converged = false;
    // The longitude on the auxiliary sphere is refined until it changes by less than 1e-12
    // radians, giving up after 200 rounds.
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        const double a = cosU2 * sinLambda;
        const double b = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(a * a + b * b);
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        // Coincident points return 0. For antipodal points the loop stops with converged still
        // false, which sends them to the haversine fallback.
        if (sinSigma == 0.0) {
            if (cosSigma > 0.0) {
                return 0.0;  // the same point
            }
            break;  // antipodal: no unique geodesic, measured below
        }
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1.0 - sinAlpha * sinAlpha;
        // On the equator cosSqAlpha is 0 and the term drops out.
        cos2SigmaM = cosSqAlpha != 0.0 ? cosSigma - 2.0 * sinU1 * sinU2 / cosSqAlpha : 0.0;
        const double C =
            flattening / 16.0 * cosSqAlpha * (4.0 + flattening * (4.0 - 3.0 * cosSqAlpha));
        const double previous = lambda;
        lambda = L + (1.0 - C) * flattening * sinAlpha *
                         (sigma +
                          C * sinSigma *
                              (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
        if (std::fabs(lambda - previous) < 1e-12) {
            converged = true;
            break;
        }
    }
    // Nearly antipodal pairs may not converge, and the sphere's answer is used for them instead.
    if (!converged || !std::isfinite(lambda)) {
        return haversineDistance(from, to);
    }
    const double uSq = cosSqAlpha *
                       (semiMajorAxis * semiMajorAxis - semiMinorAxis * semiMinorAxis) /
                       (semiMinorAxis * semiMinorAxis);
    const double A = 1.0 + uSq / 16384.0 * (4096.0 + uSq * (-768.0 + uSq * (320.0 - 175.0 * uSq)));
    const double B = uSq / 1024.0 * (256.0 + uSq * (-128.0 + uSq * (74.0 - 47.0 * uSq)));
    const double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4.0 *
                          (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM) -
                           B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) *
                               (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
    // The series terms A and B correct the arc length sigma, and the result is scaled by the polar
    // radius to give metres.
    return semiMinorAxis * A * (sigma - deltaSigma);
}

namespace {

// Degrees, minutes, seconds of the value's whole seconds (truncated toward
// zero) with the letter for negative or non-negative values.
QString sexagesimalText(double value, QChar negativeLetter, QChar positiveLetter) {
    // A non-finite value formats as zero. Truncation toward zero means 52.51675° → 189060.3 s →
    // 189060 s, which prints as 52°31'0" N.
    double seconds = std::isfinite(value) ? std::trunc(value * 3600.0) : 0.0;
    // The clamp keeps the conversion to a 64-bit integer within range for huge inputs.
    constexpr double limit = 9.0e18;  // inside the 64-bit range
    seconds = std::clamp(seconds, -limit, limit);
    const auto total = static_cast<std::int64_t>(seconds);
    // Integer division truncates toward zero, so all three parts share the sign of total. The
    // parts are printed without signs, and the letter carries the sign: −0.5° gives −1800 s, which
    // prints as 0°30'0" S.
    const std::int64_t degrees = total / 3600;
    const std::int64_t minutes = (total % 3600) / 60;
    const std::int64_t rest = total % 60;
    auto absolute = [](std::int64_t n) { return QString::number(n < 0 ? -n : n); };
    return absolute(degrees) + QChar(0x00B0) + absolute(minutes) + QLatin1Char('\'') +
           absolute(rest) + QLatin1Char('"') + QLatin1Char(' ') +
           (total < 0 ? negativeLetter : positiveLetter);
}

}  // namespace

QString latitudeText(double latitude) {
    return sexagesimalText(latitude, QLatin1Char('S'), QLatin1Char('N'));
}

QString longitudeText(double longitude) {
    return sexagesimalText(longitude, QLatin1Char('W'), QLatin1Char('E'));
}
