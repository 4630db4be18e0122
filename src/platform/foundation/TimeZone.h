#pragma once

// A time zone by its identifier ("Europe/Berlin"), backed by ICU's zone data.
// Values are cheap to copy and safe to share between threads: the ICU zone is
// immutable once made and only read through const calls.

#include "platform/foundation/Date.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace foundation {

class TimeZone {
public:
    // Greenwich Mean Time ("GMT").
    TimeZone();

    // The zone of an identifier that the zone data knows (an IANA name or
    // alias, "GMT", "UTC", or a fixed offset such as "GMT+01:00"); absent for
    // any other text, the empty text included.
    static std::optional<TimeZone> withIdentifier(const QString& identifier);
    // A fixed offset of at most 18 hours either way, named "GMT+0130" style
    // ("GMT" for 0); absent beyond that.
    static std::optional<TimeZone> withSecondsFromGMT(int seconds);
    static TimeZone gmt();
    // The environment's time zone (see Environment.h).
    static TimeZone current();
    static QStringList knownTimeZoneIdentifiers();

    QString identifier() const { return m_identifier; }
    // Offset from GMT in seconds at that instant, daylight saving included;
    // for a non-finite date, the zone's standard offset.
    int secondsFromGMT(Date date) const;
    // The daylight-saving part of the offset at that instant (0 outside).
    double daylightSavingTimeOffset(Date date) const;
    bool isDaylightSavingTime(Date date) const { return daylightSavingTimeOffset(date) != 0.0; }
    // The first offset change strictly after the date; absent for zones
    // without changes.
    std::optional<Date> nextDaylightSavingTimeTransition(Date after) const;

    const icu::TimeZone& icuTimeZone() const { return *m_zone; }

    bool operator==(const TimeZone& other) const { return m_identifier == other.m_identifier; }

private:
    TimeZone(QString identifier, std::shared_ptr<const icu::TimeZone> zone);

    QString m_identifier;
    std::shared_ptr<const icu::TimeZone> m_zone;
};

}  // namespace foundation
