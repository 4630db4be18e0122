#pragma once

// Custody events and device-calendar events meeting: the record imported from
// a device event, and the "show" link written into an exported one.

#include "core/CustodyEvent.h"
#include "devicecalendars/CalSyncExportRule.h"
#include "devicecalendars/DeviceEvent.h"

#include <QString>
#include <QUrl>

#include <optional>

// A new owned, actual event of the type made from the device event: its
// title, notes (at most 18,000 characters) and link cleaned up as the editor
// cleans typed ones, its interval as both the planned and the actual dates,
// and everything else as a new event has it. Always yields a record.
CustodyEvent custodyEventFromDeviceEvent(const DeviceEvent& deviceEvent, CustodyEventType type,
                                         const QString& identifier);

// The event's "show" link carrying the export rule's identifier.
std::optional<QString> showURL(const CustodyEvent& event, const CalSyncExportRule& exportRule);
