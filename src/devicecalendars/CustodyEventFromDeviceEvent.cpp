/*
 * Builds a new custody event from a device event's title, notes, interval and link, and forms an
 * event's show link for an export rule.
 */
#include "devicecalendars/CustodyEventFromDeviceEvent.h"

CustodyEvent custodyEventFromDeviceEvent(const DeviceEvent& deviceEvent, CustodyEventType type,
                                         const QString& identifier) {
    CustodyEvent event = CustodyEvent::initNew(type, identifier);
    event.title = CustodyEvent::sanitizedTitle(deviceEvent.title);
    event.notes = CustodyEvent::sanitizedImportedNotes(deviceEvent.notes);
    event.dateFrom = deviceEvent.dateInterval.start();
    event.plannedDateFrom = deviceEvent.dateInterval.start();
    event.dateTo = deviceEvent.dateInterval.end();
    event.plannedDateTo = deviceEvent.dateInterval.end();
    // An event without a link passes an empty string to the sanitizer.
    const QString urlText =
        deviceEvent.url ? deviceEvent.url->toString(QUrl::FullyEncoded) : QString();
    event.urlString = CustodyEvent::sanitizedURLString(urlText);
    return event;
}

std::optional<QString> showURL(const CustodyEvent& event, const CalSyncExportRule& exportRule) {
    return event.showURL(exportRule.identifier);
}
