/*
 * Reads iCalendar text into events that overlap an interval, and writes one event back into
 * iCalendar text, both through libical. readEvents parses the text, groups its VEVENT entries by
 * UID into series (one master plus the RECURRENCE-ID entries that replace single occurrences), and
 * expands each series. Expansion walks the RRULE with a libical iterator (jumping close to the
 * interval when the rule has no COUNT), adds RDATEs, leaves out EXDATEs and replaced dates, and
 * shows each replacement with its own timing. Wall-clock values become Dates through a per-file
 * cache of Gregorian calendars keyed by zone. writeEvent edits the first entry of existing text,
 * or builds a new calendar, and replaces its UID, stamps, dates, text fields, link and position,
 * adding a VTIMEZONE when the event names a zone.
 */
#include "platform/devicecalendar/IcsText.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/TimeZone.h"

#include <libical/ical.h>

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

using foundation::Date;

namespace devicecalendar::ics {

namespace {

// At most this many steps of one series' rule are taken, whatever it yields.
constexpr int maximumRuleSteps = 200000;
// A file yields at most about this many events for one read.
constexpr size_t maximumEventsPerFile = 50000;
// The longest entry, in seconds, that libical's lengths hold (an int).
constexpr double maximumEntryLength = 2147483647.0;

// Makes libical report errors instead of aborting on them. call_once sets this a single time per
// process, even when several threads read at once; readEvents and writeEvent both call this first.
void setUpLibical() {
    static std::once_flag once;
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

// Lets a ComponentPtr free a parsed or built component tree, with the components added under it,
// when the pointer goes out of scope.
struct ComponentDeleter {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// A null pointer from libical becomes a null QString, so callers can use isEmpty for absent and
// empty values alike.
QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

// Only the first property of the kind is read. A TEXT value is taken through the text accessor;
// any other value type as libical renders it as a string. nullopt means the property is absent.
std::optional<QString> propertyText(icalcomponent* component, icalproperty_kind kind) {
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (!property) {
        return std::nullopt;
    }
    const icalvalue* value = icalproperty_get_value(property);
    if (value && icalvalue_isa(value) == ICAL_TEXT_VALUE) {
        return text(icalvalue_get_text(value));
    }
    return text(icalproperty_get_value_as_string(property));
}

// The TZID parameter of a date property, if any.
std::optional<QString> tzidOf(icalcomponent* component, icalproperty_kind kind) {
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (!property) {
        return std::nullopt;
    }
    icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (!parameter) {
        return std::nullopt;
    }
    return text(icalparameter_get_tzid(parameter));
}

// The zone a wall-clock time without a resolved zone is read in: the TZID's
// zone when the zone data knows it, else the current zone (floating times and
// dates).
foundation::TimeZone wallClockZone(const std::optional<QString>& tzid) {
    // A known TZID gives its zone. An absent or unknown TZID falls back to the current zone, so a
    // read never fails over a zone name.
    if (tzid) {
        QString name = *tzid;
        // Zone names written by libical carry a prefix before the IANA name.
        const qsizetype slash = name.indexOf(QLatin1String("/"), 1);
        if (name.startsWith(QLatin1Char('/')) && slash > 0) {
            const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // Tries suffixes from the longest down: for "/a/b/Europe/Paris" it tries
            // "a/b/Europe/Paris", then "b/Europe/Paris", then "Europe/Paris", and stops at the
            // first known name. The last part alone is never tried, because the loop needs first +
            // 1 < size.
            for (qsizetype first = 0; first + 1 < parts.size(); ++first) {
                const QString candidate = parts.mid(first).join(QLatin1Char('/'));
                if (auto zone = foundation::TimeZone::withIdentifier(candidate)) {
                    return *zone;
                }
            }
        }
        // The whole name as written, also reached by a slash-prefixed name when none of its
        // suffixes is known.
        if (auto zone = foundation::TimeZone::withIdentifier(name)) {
            return *zone;
        }
    }
    return foundation::Environment::timeZone();
}

// The calendars that wall-clock times are read in, by zone, for the life of
// one file's read: a series may take up to maximumRuleSteps steps, and making
// a calendar costs far more than reading a date with it.
class WallClockCalendars {
public:
    // A calendar is made once per zone identifier and reused for every later date in that zone.
    // The returned reference stays valid while this object lives, because unordered_map does not
    // move its elements when it inserts or rehashes.
    const foundation::Calendar& forZone(const foundation::TimeZone& zone) {
        const QString key = zone.identifier();
        auto found = m_calendars.find(key);
        if (found == m_calendars.end()) {
            found = m_calendars.emplace(key, foundation::Calendar::gregorian(zone)).first;
        }
        return found->second;
    }

private:
    std::unordered_map<QString, foundation::Calendar> m_calendars;
};

// Null or invalid times give nullopt. UTC times, and times whose zone libical resolved, go through
// libical's time_t conversion. DATE values and floating times are rebuilt from their fields in a
// Gregorian calendar. A DATE is always read at midnight of the current zone. Any other time is
// read in its TZID's zone through wallClockZone. The calendar's date() may itself give nullopt.
std::optional<Date> toDate(const icaltimetype& time, const std::optional<QString>& tzid,
                           WallClockCalendars& calendars) {
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time)) {
        return std::nullopt;
    }
    if (icaltime_is_utc(time)) {
        return Date::fromTimeIntervalSince1970(static_cast<double>(icaltime_as_timet(time)));
    }
    // A DATE with a resolved zone still takes the wall-clock path below, so all-day values are
    // never shifted by their zone.
    if (time.zone && !time.is_date) {
        return Date::fromTimeIntervalSince1970(
            static_cast<double>(icaltime_as_timet_with_zone(time, time.zone)));
    }
    foundation::DateComponents components;
    components.year = time.year;
    components.month = time.month;
    components.day = time.day;
    components.hour = time.is_date ? 0 : time.hour;
    components.minute = time.is_date ? 0 : time.minute;
    components.second = time.is_date ? 0 : time.second;
    return calendars
        .forZone(time.is_date ? foundation::Environment::timeZone() : wallClockZone(tzid))
        .date(components);
}

// For callers outside a file's walk: each call builds its calendar afresh.
std::optional<Date> toDate(const icaltimetype& time, const std::optional<QString>& tzid) {
    WallClockCalendars calendars;
    return toDate(time, tzid, calendars);
}

// The IANA name of the zone a date property is written in, if any.
std::optional<QString> zoneName(const icaltimetype& time, const std::optional<QString>& tzid) {
    if (time.is_date || icaltime_is_utc(time) || !tzid) {
        return std::nullopt;
    }
    return wallClockZone(tzid).identifier();
}

// Splits the date into Gregorian fields in the zone and copies them into an icaltimetype with no
// zone set. Any missing field takes its part of 1970-01-01 00:00:00. With isDate only the day is
// kept, so it is the zone's day, which can differ from the UTC day.
icaltimetype wallClock(Date date, const foundation::TimeZone& zone, bool isDate) {
    using C = foundation::CalendarComponent;
    const foundation::DateComponents parts = foundation::Calendar::gregorian(zone).dateComponents(
        {C::year, C::month, C::day, C::hour, C::minute, C::second}, date);
    icaltimetype time = icaltime_null_time();
    time.year = static_cast<int>(parts.year.value_or(1970));
    time.month = static_cast<int>(parts.month.value_or(1));
    time.day = static_cast<int>(parts.day.value_or(1));
    if (isDate) {
        time.is_date = 1;
    } else {
        time.hour = static_cast<int>(parts.hour.value_or(0));
        time.minute = static_cast<int>(parts.minute.value_or(0));
        time.second = static_cast<int>(parts.second.value_or(0));
    }
    return time;
}

// Rounds down to the whole second. floor also rounds times before 1970 down: -0.5 becomes -1. A
// plain cast would truncate it toward zero.
icaltimetype utcTime(Date date) {
    const double seconds = std::floor(date.timeIntervalSince1970());
    return icaltime_from_timet_with_zone(static_cast<time_t>(seconds), 0,
                                         icaltimezone_get_utc_timezone());
}

// Used only on replacement entries: a cancelled replacement hides its occurrence and shows nothing
// in its place.
bool isCancelled(icalcomponent* component) {
    return icalcomponent_get_status(component) == ICAL_STATUS_CANCELLED;
}

// A birthday entry has a DATE start and a yearly RRULE (the first one). It also has a CATEGORIES
// value containing BIRTHDAY, or any X- property whose name ends in BIRTHDAY. Names and values are
// compared in upper case, so letter case does not matter.
bool isBirthdayEntry(icalcomponent* component) {
    const icaltimetype start = icalcomponent_get_dtstart(component);
    icalproperty* rule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY);
    if (!start.is_date || !rule || icalproperty_get_rrule(rule).freq != ICAL_YEARLY_RECURRENCE) {
        return false;
    }
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY);
         property; property = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        const QString name = text(icalproperty_get_property_name(property)).toUpper();
        const QString value = text(icalproperty_get_value_as_string(property)).toUpper();
        if ((name == QLatin1String("CATEGORIES") && value.contains(QLatin1String("BIRTHDAY"))) ||
            (name.startsWith(QLatin1String("X-")) && name.endsWith(QLatin1String("BIRTHDAY")))) {
            return true;
        }
    }
    return false;
}

// The fields every occurrence of an entry shares.
void fillCommonFields(Event& event, icalcomponent* component) {
    event.calendarItemExternalIdentifier = text(icalcomponent_get_uid(component));
    // A missing SUMMARY gives an empty title, while missing notes and location stay absent.
    event.title = propertyText(component, ICAL_SUMMARY_PROPERTY).value_or(QString());
    event.notes = propertyText(component, ICAL_DESCRIPTION_PROPERTY);
    // The link is kept only when it parses in strict mode as a non-empty URL. urlText keeps the
    // text exactly as written, beside the parsed form.
    if (const auto link = propertyText(component, ICAL_URL_PROPERTY)) {
        const QUrl url(*link, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty()) {
            event.url = url;
            event.urlText = *link;
        }
    }
    event.location = propertyText(component, ICAL_LOCATION_PROPERTY);
    if (icalproperty* geo = icalcomponent_get_first_property(component, ICAL_GEO_PROPERTY)) {
        const icalgeotype value = icalproperty_get_geo(geo);
        // A position that is not finite, or is outside ±90 latitude or ±180 longitude, is dropped
        // rather than clamped.
        if (std::isfinite(value.lat) && std::isfinite(value.lon) && std::abs(value.lat) <= 90.0 &&
            std::abs(value.lon) <= 180.0) {
            event.geoLocation = GeoPosition{value.lat, value.lon};
        }
    }
}

// An entry's start and end as libical holds them, with the TZIDs they were written in.
struct Timing {
    icaltimetype start;
    icaltimetype end;
    std::optional<QString> startZone;
    std::optional<QString> endZone;
};

// Without DTSTART there is no timing, and the caller skips the entry.
std::optional<Timing> timingOf(icalcomponent* component) {
    Timing timing;
    timing.start = icalcomponent_get_dtstart(component);
    if (icaltime_is_null_time(timing.start)) {
        return std::nullopt;
    }
    timing.startZone = tzidOf(component, ICAL_DTSTART_PROPERTY);
    timing.end = icalcomponent_get_dtend(component);
    timing.endZone = tzidOf(component, ICAL_DTEND_PROPERTY);
    // An end without its own TZID is read in the start's zone.
    if (!timing.endZone) {
        timing.endZone = timing.startZone;
    }
    // When libical yields no end, a DATE start lasts one day (day D ends at D+1) and a timed start
    // lasts zero seconds. The end is a copy of the start, so it also takes the start's zone.
    if (icaltime_is_null_time(timing.end)) {
        timing.end = timing.start;
        if (timing.start.is_date) {
            icaltime_adjust(&timing.end, 1, 0, 0, 0);
        }
        timing.endZone = timing.startZone;
    }
    return timing;
}

// The start and end of the occurrence at the start, with the entry's length
// (in wall-clock terms).
std::optional<std::pair<Date, Date>> occurrenceDates(const Timing& timing,
                                                     const icaltimetype& start,
                                                     WallClockCalendars& calendars) {
    // The entry's length, from its first DTSTART to its DTEND, is added to each occurrence start,
    // so a 90-minute entry gives 90-minute occurrences. A negative length gives zero-length
    // occurrences. If either end cannot be converted, the occurrence is dropped.
    icaltimetype end = start;
    const icaldurationtype length = icaltime_subtract(timing.end, timing.start);
    if (!length.is_neg) {
        end = icaltime_add(start, length);
    }
    const std::optional<Date> startDate = toDate(start, timing.startZone, calendars);
    const std::optional<Date> endDate = toDate(end, timing.endZone, calendars);
    if (!startDate || !endDate) {
        return std::nullopt;
    }
    return std::pair(*startDate, *endDate);
}

// The event of an occurrence with those dates.
std::shared_ptr<Event> makeOccurrence(icalcomponent* component, const Timing& timing,
                                      const std::pair<Date, Date>& dates) {
    auto event = std::make_shared<Event>();
    fillCommonFields(*event, component);
    event->startDate = dates.first;
    event->endDate = dates.second;
    event->isAllDay = timing.start.is_date != 0;
    event->timeZone = zoneName(timing.start, timing.startZone);
    return event;
}

// An end before the start counts as the start. A zero-length event is in when start <= eventStart
// < end: one at 10:00 is in 10:00..<11:00 but not in 09:00..<10:00. A longer event must start
// before end and finish after start, so one ending at exactly 10:00 is out of 10:00..<11:00.
bool overlaps(Date eventStart, Date eventEnd, Date start, Date end) {
    eventEnd = std::max(eventEnd, eventStart);
    if (eventEnd == eventStart) {
        return eventStart >= start && eventStart < end;
    }
    return eventStart < end && eventEnd > start;
}

// The event of the occurrence at the start when it overlaps start ..< end.
std::shared_ptr<Event> overlappingOccurrence(icalcomponent* component, const Timing& timing,
                                             const icaltimetype& occurrenceStart, Date start,
                                             Date end, WallClockCalendars& calendars) {
    const auto dates = occurrenceDates(timing, occurrenceStart, calendars);
    if (!dates || !overlaps(dates->first, dates->second, start, end)) {
        return nullptr;
    }
    return makeOccurrence(component, timing, *dates);
}

// One date per property of the kind, each read with its own TZID through a fresh calendar. Values
// that do not convert are left out.
std::vector<Date> datesOf(icalcomponent* component, icalproperty_kind kind) {
    std::vector<Date> dates;
    for (icalproperty* property = icalcomponent_get_first_property(component, kind); property;
         property = icalcomponent_get_next_property(component, kind)) {
        icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
        const std::optional<QString> tzid =
            parameter ? std::optional<QString>(text(icalparameter_get_tzid(parameter)))
                      : std::nullopt;
        const icaltimetype time = icalproperty_get_datetime_with_component(property, component);
        if (const auto date = toDate(time, tzid)) {
            dates.push_back(*date);
        }
    }
    return dates;
}

// Lets an open-ended rule start near the interval instead of walking from a
// DTSTART years back. Rules with COUNT must be walked from the start.
void skipAhead(icalrecur_iterator* iterator, const icalrecurrencetype& rule, const Timing& timing,
               Date start) {
    // COUNT is the number of occurrences from DTSTART, so such rules and any unconvertible first
    // occurrence leave the iterator at DTSTART.
    const std::optional<Date> first = toDate(timing.start, timing.startZone);
    const std::optional<Date> firstEnd = toDate(timing.end, timing.endZone);
    if (rule.count != 0 || !first || !firstEnd) {
        return;
    }
    // Two days of margin for zone offsets; an occurrence starting that early
    // and still overlapping is found since the walk begins before it.
    const Date target = start - std::max(0.0, *firstEnd - *first) - 2 * 86400.0;
    // Example: an entry three hours long and an interval starting at time S give a target of S
    // minus 2 days 3 hours. The jump is made only when that target is more than two days past the
    // first start; closer than that, walking from DTSTART costs little.
    if (!(target > *first + 2 * 86400.0)) {
        return;
    }
    icaltimetype jump;
    // The jump is written the way DTSTART is written: in UTC for a UTC start, otherwise as wall
    // clock in the zone the start is read in. It keeps DTSTART's libical zone, so the iterator
    // gets a time like its own start.
    if (icaltime_is_utc(timing.start)) {
        jump = utcTime(target);
        if (timing.start.is_date) {
            jump.is_date = 1;
        }
    } else {
        jump = wallClock(target,
                         timing.start.is_date ? foundation::Environment::timeZone()
                                              : wallClockZone(timing.startZone),
                         timing.start.is_date != 0);
        jump.zone = timing.start.zone;
    }
    icalrecur_iterator_set_start(iterator, jump);
}

// Pointers into the tree that readEvents parsed and owns. master stays null when the file holds
// only replacement entries for that UID.
struct Series {
    icalcomponent* master = nullptr;
    std::vector<icalcomponent*> overrides;
};

// Appends the series' occurrences that overlap start ..< end to out, reporting through skipped why
// a series is cut short or left out.
void expandSeries(const Series& series, Date start, Date end, int maximumOccurrences,
                  const SkipHandler& skipped, std::vector<ReadEvent>& out,
                  WallClockCalendars& calendars) {
    const std::optional<Timing> timing = timingOf(series.master);
    if (!timing) {
        return;
    }
    // libical keeps a length in an int of seconds: a longer entry would get
    // a wrong end for every occurrence, and each step would walk its months.
    const std::optional<Date> first = toDate(timing->start, timing->startZone, calendars);
    const std::optional<Date> firstEnd = toDate(timing->end, timing->endZone, calendars);
    // Example: an entry running 70 years exceeds 2147483647 seconds (about 68 years), so the whole
    // series is skipped with a report.
    if (first && firstEnd && std::fabs(*firstEnd - *first) > maximumEntryLength) {
        skipped(QStringLiteral("Unusable length of entry ") +
                text(icalcomponent_get_uid(series.master)));
        return;
    }
    // The dates to leave out are the EXDATEs plus every replacement's RECURRENCE-ID. They are
    // sorted so that binary_search can test each generated start, and a generated start matches
    // only when its converted Date is exactly equal.
    std::vector<Date> omitted = datesOf(series.master, ICAL_EXDATE_PROPERTY);
    for (icalcomponent* change : series.overrides) {
        const std::optional<QString> tzid = tzidOf(change, ICAL_RECURRENCEID_PROPERTY);
        if (const auto date = toDate(icalcomponent_get_recurrenceid(change), tzid)) {
            omitted.push_back(*date);
        }
    }
    std::sort(omitted.begin(), omitted.end());
    const auto isOmitted = [&omitted](Date date) {
        return std::binary_search(omitted.begin(), omitted.end(), date);
    };
    icalproperty* ruleProperty =
        icalcomponent_get_first_property(series.master, ICAL_RRULE_PROPERTY);
    // Every occurrence of a series with a rule, extra dates or replacements is flagged as
    // repeating, even when only one of them falls in the interval.
    const bool repeats = ruleProperty != nullptr || !series.overrides.empty() ||
                         icalcomponent_get_first_property(series.master, ICAL_RDATE_PROPERTY);
    // count grows only for occurrences actually added; steps, below, counts every iterator step,
    // whether it was added or not.
    int count = 0;
    const auto add = [&](const icaltimetype& occurrenceStart) {
        const auto dates = occurrenceDates(*timing, occurrenceStart, calendars);
        if (!dates || isOmitted(dates->first) ||
            !overlaps(dates->first, dates->second, start, end)) {
            return;
        }
        out.push_back({makeOccurrence(series.master, *timing, *dates), repeats});
        ++count;
    };

    if (ruleProperty) {
        const icalrecurrencetype rule = icalproperty_get_rrule(ruleProperty);
        icalrecur_iterator* iterator = icalrecur_iterator_new(rule, timing->start);
        if (!iterator) {
            skipped(QStringLiteral("Unusable RRULE in entry ") +
                    text(icalcomponent_get_uid(series.master)));
        } else {
            skipAhead(iterator, rule, *timing, start);
            int steps = 0;
            for (icaltimetype next = icalrecur_iterator_next(iterator);
                 !icaltime_is_null_time(next); next = icalrecur_iterator_next(iterator)) {
                const std::optional<Date> date = toDate(next, timing->startZone, calendars);
                // The iterator yields starts in increasing order, so the first one at or past end
                // ends the walk. A start that cannot be converted also ends it.
                if (!date || *date >= end) {
                    break;
                }
                // Checked before adding. With maximumOccurrences at 10000, the step after the
                // 10000th added occurrence stops the walk with a report. The 200001st step also
                // stops it, whatever the steps before it yielded.
                if (++steps > maximumRuleSteps || count >= maximumOccurrences) {
                    skipped(QStringLiteral("Too many occurrences of entry ") +
                            text(icalcomponent_get_uid(series.master)));
                    break;
                }
                add(next);
            }
            // Reached on every exit from the loop, so the iterator is freed after a normal end, a
            // break, or a limit.
            icalrecur_iterator_free(iterator);
        }
    } else {
        // Without a rule, DTSTART is the single occurrence, still subject to EXDATE and the
        // interval.
        add(timing->start);
    }
    // RDATEs come after the rule's occurrences, so the output is not in start order across the
    // two. Once count reaches the limit, the loop stops adding without a report.
    for (icalproperty* property =
             icalcomponent_get_first_property(series.master, ICAL_RDATE_PROPERTY);
         property && count < maximumOccurrences;
         property = icalcomponent_get_next_property(series.master, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(property);
        if (!icaltime_is_null_time(value.time)) {
            add(value.time);
        }
    }
    // Replacements use their own timing and fields and are always flagged repeating. They do not
    // count against maximumOccurrences.
    for (icalcomponent* change : series.overrides) {
        if (isCancelled(change)) {
            continue;
        }
        const std::optional<Timing> changed = timingOf(change);
        if (!changed) {
            continue;
        }
        if (auto event =
                overlappingOccurrence(change, *changed, changed->start, start, end, calendars)) {
            out.push_back({std::move(event), true});
        }
    }
}

}  // namespace

// Parses the whole text, groups its entries into series, expands them, then sets allBirthdays and
// isOwnExportFile from the usable entries.
FileEvents readEvents(const QByteArray& text, Date start, Date end, int maximumOccurrences,
                      const SkipHandler& skipped) {
    setUpLibical();
    FileEvents result;
    ComponentPtr root(icalcomponent_new_from_string(text.constData()));
    if (!root) {
        skipped(QStringLiteral("Not an iCalendar text"));
        return result;
    }
    std::vector<icalcomponent*> entries;
    // The root is either a bare VEVENT or a container whose direct VEVENT children are the
    // entries.
    if (icalcomponent_isa(root.get()) == ICAL_VEVENT_COMPONENT) {
        entries.push_back(root.get());
    } else {
        for (icalcomponent* entry =
                 icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
             entry; entry = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
            entries.push_back(entry);
        }
    }
    WallClockCalendars calendars;
    // Series by UID, in file order; overrides join their series.
    std::vector<std::pair<QString, Series>> series;
    std::unordered_map<QString, size_t> seriesIndex;
    int usable = 0;
    // Starts true only when there are entries. Any usable entry that is neither a birthday entry
    // nor a replacement makes it false; skipped entries do not count.
    bool allBirthdays = !entries.empty();
    for (icalcomponent* entry : entries) {
        const QString uid = QString::fromUtf8(icalcomponent_get_uid(entry));
        if (uid.isEmpty() || !icalcomponent_get_first_property(entry, ICAL_DTSTART_PROPERTY)) {
            skipped(QStringLiteral("Entry without UID or DTSTART"));
            continue;
        }
        ++usable;
        allBirthdays = allBirthdays && (isBirthdayEntry(entry) ||
                                        icalcomponent_get_first_property(
                                            entry, ICAL_RECURRENCEID_PROPERTY) != nullptr);
        // try_emplace keeps the first index per UID, so later entries with the same UID join that
        // series, and series stay in order of first appearance.
        const auto [slot, added] = seriesIndex.try_emplace(uid, series.size());
        if (added) {
            series.emplace_back(uid, Series{});
        }
        Series& one = series[slot->second].second;
        if (icalcomponent_get_first_property(entry, ICAL_RECURRENCEID_PROPERTY)) {
            one.overrides.push_back(entry);
        } else if (!one.master) {
            one.master = entry;
        }
    }
    // usable > 0 keeps a file whose entries were all skipped from counting as all birthdays.
    result.allBirthdays = allBirthdays && usable > 0;
    for (const auto& [uid, one] : series) {
        if (one.master) {
            // Checked before each series, so the last series expanded can push the total past
            // maximumEventsPerFile by up to its own occurrences.
            if (result.events.size() >= maximumEventsPerFile) {
                skipped(QStringLiteral("Too many events; the rest of the file is left out"));
                break;
            }
            expandSeries(one, start, end, maximumOccurrences, skipped, result.events, calendars);
        } else {
            // Moved occurrences whose series is elsewhere: shown on their own.
            for (icalcomponent* change : one.overrides) {
                const std::optional<Timing> timing = timingOf(change);
                if (!timing || isCancelled(change)) {
                    continue;
                }
                if (auto event = overlappingOccurrence(change, *timing, timing->start, start, end,
                                                       calendars)) {
                    result.events.push_back({std::move(event), true});
                }
            }
        }
    }
    // The file counts as the application's own export only when it holds exactly one usable entry,
    // with no replacements, no RRULE and no RDATE, and a URL that isApplicationLink accepts.
    // Otherwise isOwnExportFile keeps its value from FileEvents.
    if (usable == 1 && series.size() == 1 && series.front().second.master &&
        series.front().second.overrides.empty()) {
        icalcomponent* only = series.front().second.master;
        const std::optional<QString> link = propertyText(only, ICAL_URL_PROPERTY);
        result.isOwnExportFile = !icalcomponent_get_first_property(only, ICAL_RRULE_PROPERTY) &&
                                 !icalcomponent_get_first_property(only, ICAL_RDATE_PROPERTY) &&
                                 link && isApplicationLink(*link);
    }
    return result;
}

namespace {

// Removes every property of the kind, not just the first, then adds the new one, which the entry
// then holds. A null property means removal only.
void replaceProperty(icalcomponent* entry, icalproperty_kind kind, icalproperty* property) {
    while (icalproperty* old = icalcomponent_get_first_property(entry, kind)) {
        icalcomponent_remove_property(entry, old);
        icalproperty_free(old);
    }
    if (property) {
        icalcomponent_add_property(entry, property);
    }
}

icalproperty* textProperty(icalproperty_kind kind, const std::optional<QString>& value) {
    // Absent or empty text gives no property, so replaceProperty with it only removes the old one.
    if (!value || value->isEmpty()) {
        return nullptr;
    }
    icalproperty* property = icalproperty_new(kind);
    icalproperty_set_value(property, icalvalue_new_text(value->toUtf8().constData()));
    return property;
}

// The VTIMEZONE of an IANA zone, named by that zone, with only the rules in
// force from the moment on (the zone's whole history goes back a century and
// more); none when libical's zone data lacks the zone.
icalcomponent* timeZoneComponent(const QString& name, Date from) {
    // The caller owns the returned copy. The TZID is replaced by the bare name so it matches the
    // TZID parameter that writeDates puts on the dates.
    icaltimezone* zone = icaltimezone_get_builtin_timezone(name.toUtf8().constData());
    if (!zone) {
        return nullptr;
    }
    icalcomponent* source = icaltimezone_get_component(zone);
    if (!source) {
        return nullptr;
    }
    icalcomponent* copy = icalcomponent_new_clone(source);
    replaceProperty(copy, ICAL_TZID_PROPERTY, icalproperty_new_tzid(name.toUtf8().constData()));
    icaltimezone_truncate_vtimezone(copy, utcTime(from), icaltime_null_time(), 0);
    return copy;
}

void removeTimeZoneComponents(icalcomponent* calendar, const QString& name) {
    // Collected first and removed afterwards, so no component is removed from the calendar while
    // its components are being iterated.
    std::vector<icalcomponent*> named;
    for (icalcomponent* zone =
             icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT);
         zone; zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        if (propertyText(zone, ICAL_TZID_PROPERTY) == name) {
            named.push_back(zone);
        }
    }
    for (icalcomponent* zone : named) {
        icalcomponent_remove_component(calendar, zone);
        icalcomponent_free(zone);
    }
}

// Lets a zone that libical does not know stay in use when the text already defines it.
bool hasTimeZoneComponent(icalcomponent* calendar, const QString& name) {
    for (icalcomponent* zone =
             icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT);
         zone; zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        if (propertyText(zone, ICAL_TZID_PROPERTY) == name) {
            return true;
        }
    }
    return false;
}

// DURATION is always removed because DTEND is always written. All-day events get DATE values in
// the current zone. A timed event with a known zone other than UTC or GMT gets TZID wall-clock
// times and a VTIMEZONE; every other timed event gets UTC times. The caller has already checked
// that both dates are present.
void writeDates(icalcomponent* calendar, icalcomponent* entry, const Event& event) {
    replaceProperty(entry, ICAL_DURATION_PROPERTY, nullptr);
    if (event.isAllDay) {
        const foundation::TimeZone zone = foundation::Environment::timeZone();
        replaceProperty(entry, ICAL_DTSTART_PROPERTY,
                        icalproperty_new_dtstart(wallClock(*event.startDate, zone, true)));
        icaltimetype end = wallClock(*event.endDate, zone, true);
        // An all-day end on or before the start becomes the next day: a start and end both on day
        // D give DTEND D+1, the exclusive end of a one-day event.
        if (icaltime_compare(end, wallClock(*event.startDate, zone, true)) <= 0) {
            end = wallClock(*event.startDate, zone, true);
            icaltime_adjust(&end, 1, 0, 0, 0);
        }
        replaceProperty(entry, ICAL_DTEND_PROPERTY, icalproperty_new_dtend(end));
        return;
    }
    std::optional<foundation::TimeZone> zone;
    if (event.timeZone) {
        // An identifier the zone data does not know leaves zone empty, so the times are written in
        // UTC.
        zone = foundation::TimeZone::withIdentifier(*event.timeZone);
    }
    if (zone && zone->identifier() != QLatin1String("UTC") &&
        zone->identifier() != QLatin1String("GMT")) {
        const QString name = zone->identifier();
        // The rules from the event's start on; a definition written for
        // earlier dates of the entry gives way to them.
        if (icalcomponent* definition = timeZoneComponent(name, *event.startDate)) {
            removeTimeZoneComponents(calendar, name);
            icalcomponent_add_component(calendar, definition);
        } else if (!hasTimeZoneComponent(calendar, name)) {
            zone.reset();
        }
        if (zone) {
            const QByteArray tzid = name.toUtf8();
            icalproperty* start =
                icalproperty_new_dtstart(wallClock(*event.startDate, *zone, false));
            icalproperty_add_parameter(start, icalparameter_new_tzid(tzid.constData()));
            icalproperty* end = icalproperty_new_dtend(wallClock(*event.endDate, *zone, false));
            icalproperty_add_parameter(end, icalparameter_new_tzid(tzid.constData()));
            replaceProperty(entry, ICAL_DTSTART_PROPERTY, start);
            replaceProperty(entry, ICAL_DTEND_PROPERTY, end);
            return;
        }
    }
    replaceProperty(entry, ICAL_DTSTART_PROPERTY,
                    icalproperty_new_dtstart(utcTime(*event.startDate)));
    replaceProperty(entry, ICAL_DTEND_PROPERTY, icalproperty_new_dtend(utcTime(*event.endDate)));
}

}  // namespace

// Returns empty bytes when the UID or either date is missing, or when libical cannot render the
// result. Existing text is kept when it parses to a VCALENDAR or a bare VEVENT; anything else is
// dropped and a new calendar is built. Only the first VEVENT is edited; its other properties and
// the calendar's other components stay.
QByteArray writeEvent(const Event& event, const QByteArray& sourceText) {
    setUpLibical();
    if (event.calendarItemExternalIdentifier.isEmpty() || !event.startDate || !event.endDate) {
        return {};
    }
    ComponentPtr calendar;
    icalcomponent* entry = nullptr;
    if (!sourceText.isEmpty()) {
        calendar.reset(icalcomponent_new_from_string(sourceText.constData()));
        if (calendar && icalcomponent_isa(calendar.get()) == ICAL_VEVENT_COMPONENT) {
            icalcomponent* wrapper = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
            // release hands the parsed VEVENT to the wrapper, which then owns it, before the
            // wrapper becomes the calendar.
            icalcomponent_add_component(wrapper, calendar.release());
            calendar.reset(wrapper);
        }
        if (calendar && icalcomponent_isa(calendar.get()) == ICAL_VCALENDAR_COMPONENT) {
            entry = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
        } else {
            calendar.reset();
        }
    }
    if (!calendar) {
        calendar.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    }
    // VERSION and PRODID are added only when missing, so those of existing text stay.
    if (!icalcomponent_get_first_property(calendar.get(), ICAL_VERSION_PROPERTY)) {
        icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    }
    if (!icalcomponent_get_first_property(calendar.get(), ICAL_PRODID_PROPERTY)) {
        icalcomponent_add_property(calendar.get(),
                                   icalproperty_new_prodid("-//Corvinta 2//Device calendars//EN"));
    }
    if (!entry) {
        entry = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_add_component(calendar.get(), entry);
    }
    // The same moment, in whole UTC seconds, is used for both DTSTAMP and LAST-MODIFIED.
    const Date now = foundation::Environment::now();
    replaceProperty(
        entry, ICAL_UID_PROPERTY,
        icalproperty_new_uid(event.calendarItemExternalIdentifier.toUtf8().constData()));
    replaceProperty(entry, ICAL_DTSTAMP_PROPERTY, icalproperty_new_dtstamp(utcTime(now)));
    replaceProperty(entry, ICAL_LASTMODIFIED_PROPERTY, icalproperty_new_lastmodified(utcTime(now)));
    writeDates(calendar.get(), entry, event);
    replaceProperty(entry, ICAL_SUMMARY_PROPERTY, textProperty(ICAL_SUMMARY_PROPERTY, event.title));
    replaceProperty(entry, ICAL_DESCRIPTION_PROPERTY,
                    textProperty(ICAL_DESCRIPTION_PROPERTY, event.notes));
    // The URL is written fully encoded from the parsed url, not from urlText.
    replaceProperty(entry, ICAL_URL_PROPERTY,
                    event.url ? icalproperty_new_url(
                                    event.url->toString(QUrl::FullyEncoded).toUtf8().constData())
                              : nullptr);
    replaceProperty(entry, ICAL_LOCATION_PROPERTY,
                    textProperty(ICAL_LOCATION_PROPERTY, event.location));
    if (event.geoLocation) {
        icalgeotype geo;
        geo.lat = event.geoLocation->latitude;
        geo.lon = event.geoLocation->longitude;
        replaceProperty(entry, ICAL_GEO_PROPERTY, icalproperty_new_geo(geo));
    } else {
        replaceProperty(entry, ICAL_GEO_PROPERTY, nullptr);
    }
    // The _r variant returns a string the caller owns, so it is copied into the QByteArray and
    // then freed.
    char* written = icalcomponent_as_ical_string_r(calendar.get());
    if (!written) {
        return {};
    }
    QByteArray result(written);
    free(written);
    return result;
}

}  // namespace devicecalendar::ics
