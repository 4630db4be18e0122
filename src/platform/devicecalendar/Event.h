#pragma once

// One event of a device calendar, or one occurrence of a repeating one: the
// fields the application reads and writes. The store makes them when it
// reads the calendars and writes them back when it saves.
//
// Dates are instants; an all-day event runs from the start of its first day
// to the start of the day after its last one (the exclusive DTEND).

#include "platform/devicecalendar/Calendar.h"
#include "platform/foundation/Date.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace devicecalendar {

struct GeoPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const GeoPosition&) const = default;
};

class EventStore;

class Event {
public:
    // A new event that no calendar holds yet: no calendar, no dates, the
    // current time zone.
    Event();

    // The calendar entry's UID.
    QString calendarItemExternalIdentifier;
    std::shared_ptr<const Calendar> calendar;
    std::optional<QString> title;
    std::optional<QString> notes;
    std::optional<QUrl> url;
    // The link as the calendar file spells it, set when the event is read.
    // QUrl lower-cases a scheme, so only this text tells the application's
    // own links from another program's "CORVINTA2:…".
    std::optional<QString> urlText;
    std::optional<foundation::Date> startDate;
    std::optional<foundation::Date> endDate;
    bool isAllDay = false;
    // The time zone the dates are written in (an IANA identifier); absent
    // for floating times.
    std::optional<QString> timeZone;
    // The place: its title (LOCATION) and position (GEO).
    std::optional<QString> location;
    std::optional<GeoPosition> geoLocation;

    // Unique within the store: the file and, for an occurrence of a repeating
    // event, its original start. Empty for an event never saved.
    QString eventIdentifier() const { return m_eventIdentifier; }
    // Whether the event belongs to a repeating series.
    bool hasRecurrenceRules() const { return m_recurring; }
    // Whether the store may change or remove it: a file of the application's
    // own export (one event, not repeating, in a writable calendar), or a new
    // event.
    bool isWritable() const { return m_filePath.isEmpty() || m_ownFile; }

    // Whether the link is the application's own: its text (as read, or as
    // the application set it) starts with the application's scheme exactly.
    bool hasApplicationLink() const;

    // Whether the fields above equal those of the other event.
    bool hasSameFields(const Event& other) const;

private:
    friend class EventStore;

    QString m_eventIdentifier;
    // The file the event was read from; empty for a new event.
    QString m_filePath;
    // The file's text when the event was read, so that a save keeps what
    // other programs added to the entry.
    QByteArray m_sourceText;
    bool m_recurring = false;
    bool m_ownFile = false;
    // The fields as they were read or last saved; saving them unchanged
    // writes nothing.
    std::shared_ptr<const Event> m_saved;
};

}  // namespace devicecalendar
