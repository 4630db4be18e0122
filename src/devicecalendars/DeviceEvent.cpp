/*
 * Makes a display record from a device calendar event and decides which event links may be opened.
 */
#include "devicecalendars/DeviceEvent.h"

#include "core/CustodyEvent.h"

#include "platform/devicecalendar/Event.h"

std::optional<DeviceEvent> DeviceEvent::initFromEventKitEvent(
    const std::shared_ptr<const devicecalendar::Event>& event, const InitOptions& options) {
    if (!event) {
        return std::nullopt;
    }
    // Checked before the required fields, so a rejected export is dropped even when it also lacks
    // a title or dates.
    const bool exported = event->hasApplicationLink();
    if (exported && options.rejectCalSyncExportedEvents) {
        return std::nullopt;
    }
    if (!event->title || !event->calendar || !event->startDate || !event->endDate ||
        event->calendarItemExternalIdentifier.isEmpty() || !event->calendar->color) {
        return std::nullopt;
    }
    DeviceEvent record;
    record.eventKitEvent = event;
    record.options = options;
    // Holiday status comes only from the caller's identifier list, not from the calendar itself.
    record.isBirthday = event->calendar->type == devicecalendar::CalendarType::birthday;
    record.isHoliday =
        options.holidaysCalendarIdentifiers.contains(event->calendar->calendarIdentifier);
    // The test is containment in the host, ignoring case, so any subdomain of the social network's
    // domain matches.
    record.isFacebookEvent = event->url && !event->url->host().isEmpty() &&
                             event->url->host().contains(facebookDomain(), Qt::CaseInsensitive);
    record.isCalSyncExportedEvent = exported;
    record.calendarItemExternalIdentifier = event->calendarItemExternalIdentifier;
    record.color = *event->calendar->color;
    record.dateInterval = foundation::DateInterval(*event->startDate, *event->endDate);
    record.isAllDay = event->isAllDay;
    record.title = *event->title;
    record.notes = event->notes.value_or(QString());
    record.url = event->url;
    return record;
}

std::optional<QUrl> DeviceEvent::openableURL() const {
    if (!url || !url->isValid()) {
        return std::nullopt;
    }
    // Schemes compare in lower case, so "HTTPS:" counts as https.
    const QString scheme = url->scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        return url;
    }
    if (scheme == CustodyEvent::showURLScheme()) {
        // The parsed scheme is always lower case: only the link as the
        // calendar file spells it tells the export's "corvinta2:" from
        // another program's "CORVINTA2:".
        if (eventKitEvent && !eventKitEvent->hasApplicationLink()) {
            return std::nullopt;
        }
        return url;
    }
    // Every other scheme, like an invalid URL above, yields none.
    return std::nullopt;
}
