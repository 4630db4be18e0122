#pragma once

// One event read from a device calendar, with the flags that tell how the
// application shows it: a birthday, a holiday, an event of a social network,
// or one that this application exported itself.
//
// The device event store fills the record from a calendar entry; everything
// else only reads it.

#include "platform/foundation/DateInterval.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace devicecalendar {
class Event;
}

struct DeviceEvent {
    struct InitOptions {
        // Identifiers of the calendars whose events are holidays.
        QStringList holidaysCalendarIdentifiers;
        // When set, events this application exported are not made into records.
        bool rejectCalSyncExportedEvents = false;

        bool operator==(const InitOptions&) const = default;
    };

    // The calendar event the record was made from, shared with the store that
    // read it; null for a record made by hand.
    std::shared_ptr<const devicecalendar::Event> eventKitEvent;
    // The options the record was made with, so the record can be made again
    // from the same event.
    InitOptions options;
    bool isBirthday = false;
    bool isHoliday = false;
    bool isFacebookEvent = false;
    // The event's link has this application's scheme.
    bool isCalSyncExportedEvent = false;
    QString calendarItemExternalIdentifier;
    // The calendar's colour.
    QColor color;
    // Start to end; never negative.
    foundation::DateInterval dateInterval;
    bool isAllDay = false;
    // The calendar event's title, unchanged.
    QString title;
    // The calendar event's notes; empty when it has none.
    QString notes;
    std::optional<QUrl> url;

    bool operator==(const DeviceEvent&) const = default;

    // The record of a calendar event, or none when the event lacks its title,
    // calendar, dates, external identifier or calendar colour, or when it is
    // one of this application's exports and the options reject those.
    static std::optional<DeviceEvent> initFromEventKitEvent(
        const std::shared_ptr<const devicecalendar::Event>& event, const InitOptions& options);

    // The event's link when it may be opened: only http, https, mailto and
    // this application's own links, since other people's calendars can hold
    // any link.
    std::optional<QUrl> openableURL() const;

    // The social network whose events are marked.
    static QString facebookDomain() { return QStringLiteral("facebook.com"); }
};
