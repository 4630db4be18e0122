#pragma once

// What a left click on the month calendar does, and the time under a point.
//
// Every left press is one decision over the drawing elements under it (in
// map order): a click beside the bars shows the day menu when nothing is
// selected and otherwise only clears the selection; the first click on a bar
// selects it, the next click on the selected bar opens it (a stored event
// read again with its attachments, an unsaved one as it is, a device event in
// its viewer); a generated occurrence in grey and a holiday do nothing. Of
// overlapping bars the first in the map decides.

#include "app/maincalendar/CalendarActionServices.h"

#include "calendar/CalendarLayout.h"

#include "core/CustodyEvent.h"
#include "devicecalendars/DeviceEvent.h"

#include "platform/foundation/Date.h"

#include <QPointF>

#include <optional>
#include <vector>

struct CalendarClickDecision {
    enum class Action {
        // Not consumed: the view offers the day menu.
        showMenu,
        clearSelection,
        selectCustodyEvent,
        selectDeviceEvent,
        // A stored event: read again with its attachments, then opened.
        openStoredCustodyEvent,
        // An event only an open editor holds: opened as it is.
        openUnsavedCustodyEvent,
        openDeviceEvent,
        // Consumed without effect: a grey occurrence, a holiday.
        nothing,
    };
    Action action = Action::showMenu;
    std::optional<CustodyEvent> custodyEvent;
    std::optional<DeviceEvent> deviceEvent;

    bool isConsumed() const { return action != Action::showMenu; }

    // `hasSelection`: the controller's selection holds an event.
    static CalendarClickDecision decide(const std::vector<DrawingElement>& elements,
                                        bool hasSelection);
};

// Carries the decision out; answers whether the click was consumed. A failed
// presentation beeps; a selected stored event that is gone logs
// "No custodyEvent" and opens nothing.
bool commitCalendarClick(const CalendarClickDecision& decision,
                         const CalendarActionServices& services);

// The date and time under the point: the first day cell under it maps its
// width linearly onto its day (left edge midnight, a 23- or 25-hour day over
// the same width). None outside every cell, and, with a line, for a cell
// without a positive duration or width or a point left of the cell.
std::optional<foundation::Date> pointedDate(const DrawingMap& drawingMap, const QPointF& point);
