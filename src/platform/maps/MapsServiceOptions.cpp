/*
 * Builds the settings of the geocoder and the map tile service and turns a URL into a request that
 * carries them. geocoderOptions and mapTilesOptions share one builder that fills in the address,
 * the User-Agent and Accept-Language; only the tiles drop the minimum interval between requests.
 */
#include "platform/maps/MapsServiceOptions.h"

#include "platform/foundation/Environment.h"

namespace maps {

bool MapsServiceOptions::isOff() const {
    const QUrl url(baseAddress.trimmed());
    return baseAddress.trimmed().isEmpty() || !url.isValid() ||
           (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"));
}

QNetworkRequest MapsServiceOptions::request(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setRawHeader("Accept-Language", acceptLanguage.toUtf8());
    // A transfer timeout aborts only after this long without data, not after this long in total.
    request.setTransferTimeout(timeoutMilliseconds);
    // Follows redirects, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QString mapsUserAgent(const QString& appVersion) {
    return QStringLiteral("corvinta2/") + appVersion;
}

// Example: language "de" with region "AT" gives "de-AT,de;q=0.8"; no region gives "de"; no
// language gives "en".
QString mapsAcceptLanguage() {
    const foundation::Locale locale = foundation::Environment::locale();
    const QString language = locale.languageCode();
    const std::optional<QString> region = locale.regionCode();
    if (language.isEmpty()) {
        return QStringLiteral("en");
    }
    if (!region || region->isEmpty()) {
        return language;
    }
    return language + QLatin1Char('-') + *region + QStringLiteral(",") + language +
           QStringLiteral(";q=0.8");
}

namespace {

MapsServiceOptions options(const std::optional<QString>& baseAddress, const QString& appVersion,
                           const QString& defaultAddress) {
    MapsServiceOptions result;
    // None takes the default address; an empty string the user set is kept and makes isOff() true.
    result.baseAddress = baseAddress.value_or(defaultAddress);
    result.userAgent = mapsUserAgent(appVersion);
    result.acceptLanguage = mapsAcceptLanguage();
    return result;
}

}  // namespace

MapsServiceOptions geocoderOptions(const std::optional<QString>& baseAddress,
                                   const QString& appVersion) {
    return options(baseAddress, appVersion, defaultGeocoderBaseAddress);
}

MapsServiceOptions mapTilesOptions(const std::optional<QString>& baseAddress,
                                   const QString& appVersion) {
    MapsServiceOptions result = options(baseAddress, appVersion, defaultMapTilesBaseAddress);
    // The tile service sends its requests at once.
    result.minimumIntervalMilliseconds = 0;
    return result;
}

}  // namespace maps
