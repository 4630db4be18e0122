/*
 * Builds TimeZone values over ICU zones and answers offset and transition questions from them.
 * Every value pairs its identifier text with a shared, const ICU zone. The factories check their
 * input first (an ICU canonical-ID lookup for names, an 18-hour bound for fixed offsets) and
 * answer absent rather than a doubtful zone. Offset queries pass through usableInstant, so
 * non-finite or extremely distant dates, like ICU failures, fall back to the standard offset or to
 * no daylight saving.
 */
#include "platform/foundation/TimeZone.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/IcuText.h"

#include <cmath>
#include <cstdlib>
#include <unicode/basictz.h>
#include <unicode/simpletz.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

namespace foundation {

namespace {

// One GMT clone is shared by every default-constructed TimeZone; as a function-local static it is
// built once, even when the first calls come from several threads at once.
std::shared_ptr<const icu::TimeZone> gmtZone() {
    static const std::shared_ptr<const icu::TimeZone> zone(icu::TimeZone::getGMT()->clone());
    return zone;
}

// 6.0e12 seconds from the 2001 reference date is roughly 190,000 years either way.
bool usableInstant(Date date) {
    // Far beyond any year ICU computes offsets for; such dates get the
    // standard offset.
    return date.isFinite() && std::abs(date.timeIntervalSinceReferenceDate()) < 6.0e12;
}

}  // namespace

TimeZone::TimeZone() : m_identifier(QStringLiteral("GMT")), m_zone(gmtZone()) {}

TimeZone::TimeZone(QString identifier, std::shared_ptr<const icu::TimeZone> zone)
    : m_identifier(std::move(identifier)), m_zone(std::move(zone)) {}

std::optional<TimeZone> TimeZone::withIdentifier(const QString& identifier) {
    // Overlong text is refused before it reaches ICU.
    if (identifier.isEmpty() || identifier.size() > 200) {
        return std::nullopt;
    }
    const icu::UnicodeString id = icutext::toIcu(identifier);
    icu::UnicodeString canonical;
    UBool isSystemID = false;
    UErrorCode status = U_ZERO_ERROR;
    // getCanonicalID checks that ICU knows the name and resolves aliases; a result of
    // "Etc/Unknown" counts as not found. The identifier as given, not the canonical one, is what
    // the value keeps, so equality (which compares identifiers) tells an alias from its target.
    icu::TimeZone::getCanonicalID(id, canonical, isSystemID, status);
    if (U_FAILURE(status) || canonical.isEmpty() ||
        canonical == icu::UnicodeString(u"Etc/Unknown")) {
        return std::nullopt;
    }
    // createTimeZone answers ICU's unknown zone rather than null for names it does not know, hence
    // the second comparison.
    std::shared_ptr<const icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        return std::nullopt;
    }
    return TimeZone(identifier, std::move(zone));
}

std::optional<TimeZone> TimeZone::withSecondsFromGMT(int seconds) {
    // Limits the fixed-offset range to at most 18 hours ahead of or behind GMT.
    if (std::abs(seconds) > 18 * 3600) {
        return std::nullopt;
    }
    // Zero answers the plain "GMT" value, so it compares equal to gmt().
    if (seconds == 0) {
        return gmt();
    }
    const int magnitude = std::abs(seconds);
    const int hours = magnitude / 3600;
    const int minutes = magnitude % 3600 / 60;
    const int rest = magnitude % 60;
    // For example -5400 gives magnitude 5400, hours 1, minutes 30, rest 0, named "GMT-0130"; 3725
    // gives 1 h 2 min 5 s, named "GMT+010205".
    QString name = QStringLiteral("GMT%1%2%3")
                       .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                       .arg(hours, 2, 10, QLatin1Char('0'))
                       .arg(minutes, 2, 10, QLatin1Char('0'));
    if (rest != 0) {
        name += QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
    }
    // seconds * 1000 stays within int: at most 64,800,000 milliseconds.
    std::shared_ptr<const icu::TimeZone> zone(
        new icu::SimpleTimeZone(seconds * 1000, icutext::toIcu(name)));
    return TimeZone(name, std::move(zone));
}

TimeZone TimeZone::gmt() { return TimeZone(); }

TimeZone TimeZone::current() { return Environment::timeZone(); }

QStringList TimeZone::knownTimeZoneIdentifiers() {
    QStringList identifiers;
    UErrorCode status = U_ZERO_ERROR;
    // Only canonical location zones are listed, not aliases or raw offsets; on an ICU failure the
    // list is empty or stops at the failing entry.
    std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createTimeZoneIDEnumeration(
        UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
    if (U_FAILURE(status) || !ids) {
        return identifiers;
    }
    // snext answers null at the end of the enumeration, ending the loop.
    while (const icu::UnicodeString* id = ids->snext(status)) {
        if (U_FAILURE(status)) {
            break;
        }
        identifiers.append(icutext::fromIcu(*id));
    }
    identifiers.sort();
    return identifiers;
}

// ICU gives milliseconds; raw plus daylight parts are summed and divided down to whole seconds.
int TimeZone::secondsFromGMT(Date date) const {
    if (!usableInstant(date)) {
        return m_zone->getRawOffset() / 1000;
    }
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The floor puts a fractional instant in the millisecond it falls in; false means the instant
    // is taken as UTC, not local wall time.
    m_zone->getOffset(std::floor(date.udate()), false, raw, dst, status);
    if (U_FAILURE(status)) {
        return m_zone->getRawOffset() / 1000;
    }
    return (raw + dst) / 1000;
}

double TimeZone::daylightSavingTimeOffset(Date date) const {
    if (!usableInstant(date)) {
        return 0.0;
    }
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    m_zone->getOffset(std::floor(date.udate()), false, raw, dst, status);
    return U_FAILURE(status) ? 0.0 : dst / 1000.0;
}

std::optional<Date> TimeZone::nextDaylightSavingTimeTransition(Date after) const {
    // Transitions are only available from zones that are ICU BasicTimeZones; any other kind
    // answers absent.
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(m_zone.get());
    if (basic == nullptr || !usableInstant(after)) {
        return std::nullopt;
    }
    icu::TimeZoneTransition transition;
    // false excludes a transition exactly at the given instant, which gives "strictly after".
    if (!basic->getNextTransition(after.udate(), false, transition)) {
        return std::nullopt;
    }
    return Date::fromUDate(transition.getTime());
}

}  // namespace foundation
