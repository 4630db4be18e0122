#pragma once

// How the online map services are reached: the base address (empty: the
// service is off and only the offline behaviour remains), the identifying
// User-Agent, the user's languages and the time a request may take.

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

namespace maps {

struct MapsServiceOptions {
    QString baseAddress;
    QString userAgent;
    QString acceptLanguage;
    int timeoutMilliseconds = 10000;
    // The least time between two requests to the geocoder (its usage rules
    // allow one a second); 0 sends at once.
    int minimumIntervalMilliseconds = 1000;

    // Off when the base address is empty or is no http(s) address.
    bool isOff() const;
    // The request of a URL with the User-Agent, the languages and the timeout.
    QNetworkRequest request(const QUrl& url) const;
};

// "corvinta2/<version>".
QString mapsUserAgent(const QString& appVersion);
// The current locale's language for Accept-Language: "en-US,en;q=0.8".
QString mapsAcceptLanguage();

inline const QString defaultGeocoderBaseAddress =
    QStringLiteral("https://nominatim.openstreetmap.org");
// The standard tile layer; {z}, {x} and {y} are filled in per tile.
inline const QString defaultMapTilesBaseAddress =
    QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");

// The options of the two services, given the base address the user set (none
// gives the default address, an empty one turns the service off) and the
// program's version for the User-Agent.
MapsServiceOptions geocoderOptions(const std::optional<QString>& baseAddress,
                                   const QString& appVersion);
MapsServiceOptions mapTilesOptions(const std::optional<QString>& baseAddress,
                                   const QString& appVersion);

}  // namespace maps
