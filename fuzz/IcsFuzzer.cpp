// Feeds a device calendar's ".ics" file to the calendar reader and expands its
// series within an interval, as the device event store does; makes device
// event records and custody events of what it read; and writes every event
// back over the file's text, as a save of the application's own export does,
// reading the written text again.
//
// Input: two bytes choosing the interval, then the file's text. The first
// byte moves the start by 30-day steps around 2026-01-01 (signed); the second
// gives the length in 4-day steps (0: an empty interval at the start; 255:
// the widest interval the store is ever asked for). Series stop after 200
// occurrences instead of the store's 10,000, which keeps runs fast; the
// reader's own bound on the steps of a rule stays as it is.

#include "FuzzSupport.h"

#include "devicecalendars/CustodyEventFromDeviceEvent.h"
#include "devicecalendars/DeviceEvent.h"

#include "platform/devicecalendar/EventStore.h"
#include "platform/devicecalendar/IcsText.h"

#include <QByteArray>
#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

using foundation::Date;

namespace {

// 2026-01-01 00:00 UTC.
constexpr double referenceDate = 788918400.0;
constexpr double day = 86400.0;
constexpr int maximumOccurrences = 200;

std::shared_ptr<const devicecalendar::Calendar> calendar() {
    static const auto shared = [] {
        auto one = std::make_shared<devicecalendar::Calendar>();
        one->calendarIdentifier = QStringLiteral("account/calendar");
        one->title = QStringLiteral("Calendar");
        one->sourceTitle = QStringLiteral("account");
        one->color = QColor(10, 20, 30);
        one->allowsContentModifications = true;
        return std::shared_ptr<const devicecalendar::Calendar>(std::move(one));
    }();
    return shared;
}

void checkEvent(const devicecalendar::Event& event) {
    if (!event.startDate || !event.endDate) {
        fuzzsupport::fail("an event was read without dates");
    }
}

void exercise(const devicecalendar::Event& read, const QByteArray& text) {
    auto event = std::make_shared<devicecalendar::Event>(read);
    event->calendar = calendar();
    const std::optional<DeviceEvent> record =
        DeviceEvent::initFromEventKitEvent(event, DeviceEvent::InitOptions{});
    if (record) {
        if (record->dateInterval.duration() < 0 ||
            !std::isfinite(record->dateInterval.duration())) {
            fuzzsupport::fail("a device event with a negative or endless interval");
        }
        record->openableURL();
        custodyEventFromDeviceEvent(*record, CustodyEventType::care, QStringLiteral("FUZZ-1"));
    }

    // A save over the file keeps the file's other entries and properties.
    const QByteArray written = devicecalendar::ics::writeEvent(*event, text);
    if (written.isEmpty()) {
        return;
    }
    const devicecalendar::ics::FileEvents again = devicecalendar::ics::readEvents(
        written, Date::distantPast(), Date::distantFuture(), 10, [](const QString&) {});
    for (const devicecalendar::ics::ReadEvent& one : again.events) {
        checkEvent(*one.event);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceLogs();
    fuzzsupport::usePrivateFolders();
    fuzzsupport::pinEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const double start = referenceDate + static_cast<std::int8_t>(data[0]) * 30 * day;
    const Date from = data[1] == 255 ? Date::distantPast() : Date(start);
    const Date to = data[1] == 255 ? Date::distantFuture() : Date(start + data[1] * 4 * day);
    const QByteArray text(reinterpret_cast<const char*>(data + 2),
                          static_cast<qsizetype>(size - 2));

    // What the store asks of every file first: whose it is, what it holds.
    devicecalendar::ics::readEvents(text, Date::distantPast(), Date::distantPast(), 0,
                                    [](const QString&) {});

    const devicecalendar::ics::FileEvents read =
        devicecalendar::ics::readEvents(text, from, to, maximumOccurrences, [](const QString&) {});
    if (read.events.size() > 50000 + maximumOccurrences) {
        fuzzsupport::fail("more events than the file limit");
    }
    int exercised = 0;
    for (const devicecalendar::ics::ReadEvent& one : read.events) {
        checkEvent(*one.event);
        const Date eventStart = *one.event->startDate;
        const Date eventEnd = std::max(*one.event->endDate, eventStart);
        const bool overlaps = eventEnd == eventStart ? eventStart >= from && eventStart < to
                                                     : eventStart < to && eventEnd > from;
        if (!overlaps) {
            fuzzsupport::fail("an event outside the interval");
        }
        // A few of each file are enough to reach the writer and the records.
        if (++exercised <= 4) {
            exercise(*one.event, text);
        }
    }
    return 0;
}
