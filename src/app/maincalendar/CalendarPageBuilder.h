#pragma once

// Builds one page of the main calendar from what the controller fetched:
// the stored events, the events open editors changed and have not saved, the
// sidebar's settings, the persons, the device events and the holidays. Pure:
// it reads nothing but its input, so its merge, filter, colour and selection
// rules are tested without a window or a store.
//
//   CalendarPageInput input{.span = span, .storedEvents = events, ...};
//   std::shared_ptr<CalendarContainer> page = buildCalendarPage(input);
//
// Merge: an edited event replaces its stored copy; an edited series adds its
// not yet stored occurrences in grey (spots already stored are skipped), and
// such an occurrence replaces a stored event of its identifier. Filter: the
// shown types, a shown caregiver and a shown person among the beneficiaries.
// Colours come from all persons (not only the shown ones) by the bar colour
// role. Device entries always carry the title and primary value.

#include "app/common/MainSourceListSettings.h"

#include "calendar/CalendarContainer.h"
#include "calendar/CalendarSpan.h"
#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"
#include "devicecalendars/DeviceEvent.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// What the user selected in the calendar. A custody event is selected when
// an event of its identifier is here; a device event when a record of the
// same calendar event is here.
struct SelectionContainer {
    std::vector<CustodyEvent> custodyEvents;
    std::vector<DeviceEvent> deviceEvents;

    bool isEmpty() const { return custodyEvents.empty() && deviceEvents.empty(); }
    bool containsCustodyEvent(const QString& identifier) const;
    bool containsDeviceEvent(const DeviceEvent& event) const;
};

// Two device event records stand for the same calendar event: the same
// calendar event object, or, for records made by hand, equal records.
bool isSameDeviceEvent(const DeviceEvent& a, const DeviceEvent& b);

struct CalendarPageInput {
    CalendarSpan span;
    // The stored events of the span, in fetch order.
    std::vector<CustodyEvent> storedEvents;
    // The unsaved version of each event an open editor changed.
    QHash<QString, CustodyEvent> modifiedEventsByIdentifier;
    // The spots of the stored occurrences of an edited series (the store's
    // edited occurrences); none: no stored spots.
    std::function<QStringList(const CustodyEvent& series)> storedSpots;
    MainSourceListSettings settings;
    // Caregivers first, then children.
    std::vector<CustodyPerson> persons;
    std::vector<DeviceEvent> deviceEvents;
    // Already empty when the built-in calendar is off.
    std::vector<CalendarEntryPtr> holidayEntries;
    SelectionContainer selection;
    // The bar label texts kept for a stored event across page builds (while
    // it does not change); none keeps none.
    std::function<std::shared_ptr<CalendarEntry::BarLabelTexts>(const QString& identifier)>
        keptBarLabelTexts;
};

// The colour of occurrences that exist only in an open editor.
QColor generatedOccurrenceColor();

// The events of the page after merging and filtering, in page order: the
// remaining stored events, the edited events, then the generated
// occurrences.
std::vector<CustodyEvent> calendarPageEvents(const CalendarPageInput& input);

std::shared_ptr<CalendarContainer> buildCalendarPage(const CalendarPageInput& input);
