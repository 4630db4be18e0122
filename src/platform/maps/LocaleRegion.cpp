/*
 * Chooses where a map opens from the user's locale and time zone. zoneTableCoordinate() scans the
 * tab-separated zone table and parses each ISO 6709 coordinate through isoCoordinate() and
 * isoAngle(). From the rows it keeps the coordinate of the given zone and the first coordinate of
 * the given country. localeRegion() uses the table's answer when there is one. Otherwise it falls
 * back to a wider region at the longitude implied by the UTC offset. currentLocaleRegion() feeds
 * it the environment's country, zone identifier and current offset.
 */
#include "platform/maps/LocaleRegion.h"

#include "platform/foundation/BoundedRead.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Environment.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace maps {

namespace {

// The table is small (about 20 KB); anything far larger is not it.
constexpr qint64 maximumTableSize = 1024 * 1024;

QString systemZoneTable() {
    // TZDIR overrides the folder; when it is unset or empty, /usr/share/zoneinfo is used.
    const QByteArray configured = qgetenv("TZDIR");
    const QString folder =
        configured.isEmpty() ? u"/usr/share/zoneinfo"_s : QString::fromLocal8Bit(configured);
    return folder + u"/zone.tab"_s;
}

// "+DDMM[SS]" or "+DDDMM[SS]" as degrees.
std::optional<double> isoAngle(const QString& text, int degreeDigits) {
    // Only the two lengths with or without seconds are accepted. With 2 degree digits, "+5231" (5
    // characters) parses as 52 + 31/60 ≈ 52.5167, and "+523145" (7 characters) also adds 45
    // seconds.
    if (text.size() != 1 + degreeDigits + 2 && text.size() != 1 + degreeDigits + 4) {
        return std::nullopt;
    }
    bool ok = true;
    // Each part is parsed separately, and one failed part makes the whole angle fail through `ok`.
    auto part = [&](qsizetype from, qsizetype length) {
        bool partOk = false;
        const int value = text.mid(from, length).toInt(&partOk);
        ok = ok && partOk;
        return value;
    };
    const int degrees = part(1, degreeDigits);
    const int minutes = part(1 + degreeDigits, 2);
    const int seconds = text.size() > 1 + degreeDigits + 2 ? part(1 + degreeDigits + 2, 2) : 0;
    // Minutes and seconds must be below 60, and the first character must be a sign; otherwise the
    // text is not an angle.
    if (!ok || minutes >= 60 || seconds >= 60 || (text[0] != u'+' && text[0] != u'-')) {
        return std::nullopt;
    }
    const double value = degrees + minutes / 60.0 + seconds / 3600.0;
    return text[0] == u'-' ? -value : value;
}

std::optional<LocationCoordinate2D> isoCoordinate(const QString& text) {
    // The longitude starts at the second sign.
    const qsizetype split = std::max(text.lastIndexOf(u'+'), text.lastIndexOf(u'-'));
    if (split <= 0) {
        return std::nullopt;
    }
    const QString latitude = text.left(split);
    const QString longitude = text.mid(split);
    const std::optional<double> lat = isoAngle(latitude, 2);
    const std::optional<double> lon = isoAngle(longitude, 3);
    if (!lat || !lon) {
        return std::nullopt;
    }
    const LocationCoordinate2D coordinate{*lat, *lon};
    // Values that parse but fall outside the valid range, such as a latitude of 95°, are rejected
    // here.
    return coordinate.isValid() ? std::optional(coordinate) : std::nullopt;
}

}  // namespace

std::optional<LocationCoordinate2D> zoneTableCoordinate(const QString& tablePath,
                                                        const QString& countryCode,
                                                        const QString& timeZoneIdentifier) {
    QFile file(tablePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = foundation::readAtMost(file, maximumTableSize);
    // A table larger than maximumTableSize is refused as a whole rather than parsed in part.
    if (bytes.size() > maximumTableSize) {
        return std::nullopt;
    }
    const QString country = countryCode.toUpper();
    std::optional<LocationCoordinate2D> firstOfCountry;
    std::optional<LocationCoordinate2D> ofZone;
    bool zoneInCountry = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        if (rawLine.startsWith('#')) {
            continue;
        }
        // Columns are country code, coordinate and zone name; further columns are ignored, and
        // rows with fewer than three columns are skipped.
        const QStringList fields = QString::fromUtf8(rawLine).split(u'\t');
        if (fields.size() < 3) {
            continue;
        }
        const std::optional<LocationCoordinate2D> coordinate = isoCoordinate(fields[1].trimmed());
        if (!coordinate) {
            continue;
        }
        // An empty country never matches, so firstOfCountry stays absent when no country is given.
        const bool sameCountry = !country.isEmpty() && fields[0].trimmed() == country;
        if (sameCountry && !firstOfCountry) {
            firstOfCountry = coordinate;
        }
        // If several rows name the zone, the last one wins, and zoneInCountry records whether that
        // row belongs to the given country.
        if (fields[2].trimmed() == timeZoneIdentifier) {
            ofZone = coordinate;
            zoneInCountry = sameCountry;
        }
    }
    // The zone's city wins when it lies in the country, when no country was given, or when the
    // table lists no row for the country. For example, a country of "DE" with a zone listed under
    // another country yields DE's first listed coordinate.
    if (ofZone && (zoneInCountry || country.isEmpty() || !firstOfCountry)) {
        return ofZone;
    }
    return firstOfCountry;
}

MapRegion localeRegion(const QString& countryCode, const QString& timeZoneIdentifier,
                       int secondsFromUtc, const QString& tablePath) {
    const QString table = tablePath.isEmpty() ? systemZoneTable() : tablePath;
    if (const std::optional<LocationCoordinate2D> city =
            zoneTableCoordinate(table, countryCode, timeZoneIdentifier)) {
        return {*city, localeRegionWidth};
    }
    // Only the offset is known: the middle latitudes of the northern
    // hemisphere, where most users live, at the offset's longitude.
    const double longitude = std::clamp(secondsFromUtc / 3600.0 * 15.0, -180.0, 180.0);
    return {{45.0, longitude}, 4 * localeRegionWidth};
}

std::optional<QString> localeCountry(const foundation::Locale& locale) {
    // ICU's name for the C locale carries "US", though nothing in it says
    // where the user lives; the time zone knows better.
    if (qstricmp(locale.icuLocale().getVariant(), "POSIX") == 0) {
        return std::nullopt;
    }
    return locale.regionCode();
}

MapRegion currentLocaleRegion(const QString& tablePath) {
    const foundation::TimeZone zone = foundation::Environment::timeZone();
    // The offset is taken at the present moment.
    return localeRegion(localeCountry(foundation::Environment::locale()).value_or(QString()),
                        zone.identifier(), zone.secondsFromGMT(foundation::Environment::now()),
                        tablePath);
}

}  // namespace maps
