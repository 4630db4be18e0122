#include "app/maincalendar/CalendarSelection.h"

#include "calendar/CalendarDay.h"
#include "calendar/CalendarEntry.h"
#include "platform/foundation/Log.h"

using foundation::Date;
using Action = CalendarClickDecision::Action;

CalendarClickDecision CalendarClickDecision::decide(const std::vector<DrawingElement>& elements,
                                                    bool hasSelection) {
    CalendarEntryPtr entry;
    for (const DrawingElement& element : elements) {
        if (const auto* found = std::any_cast<CalendarEntryPtr>(&element.representedObject);
            found && *found) {
            entry = *found;
            break;
        }
    }
    CalendarClickDecision decision;
    if (!entry) {
        decision.action = hasSelection ? Action::clearSelection : Action::showMenu;
        return decision;
    }
    const bool isSelected = entry->selectionStyle == CalendarEntry::SelectionStyle::selected;
    if (const auto* event = std::any_cast<CustodyEvent>(&entry->context)) {
        decision.custodyEvent = *event;
        if (!event->managedObjectID && event->status == CustodyEventStatus::virtualSpot) {
            decision.action = Action::nothing;
        } else if (!isSelected) {
            decision.action = Action::selectCustodyEvent;
        } else {
            decision.action = event->managedObjectID ? Action::openStoredCustodyEvent
                                                     : Action::openUnsavedCustodyEvent;
        }
    } else if (const auto* deviceEvent = std::any_cast<DeviceEvent>(&entry->context)) {
        decision.deviceEvent = *deviceEvent;
        decision.action = isSelected ? Action::openDeviceEvent : Action::selectDeviceEvent;
    } else {
        decision.action = Action::nothing;
    }
    return decision;
}

bool commitCalendarClick(const CalendarClickDecision& decision,
                         const CalendarActionServices& services) {
    const auto select = [&services](std::vector<std::any> contexts) {
        if (services.updateSelection) {
            services.updateSelection(contexts);
        }
    };
    switch (decision.action) {
        case Action::showMenu:
            return false;
        case Action::clearSelection:
            select({});
            break;
        case Action::selectCustodyEvent:
            select({std::any(*decision.custodyEvent)});
            break;
        case Action::selectDeviceEvent:
            select({std::any(*decision.deviceEvent)});
            break;
        case Action::openStoredCustodyEvent: {
            const std::optional<CustodyEvent> stored =
                services.storedEvent ? services.storedEvent(decision.custodyEvent->identifier, true)
                                     : std::nullopt;
            if (!stored) {
                LOG_ERROR(QStringLiteral("No custodyEvent"),
                          QStringLiteral("calendarView(_:commitSelectionOf:userActionEvent:)"));
                break;
            }
            services.presentCustodyEvent(*stored);
            break;
        }
        case Action::openUnsavedCustodyEvent:
            services.presentCustodyEvent(*decision.custodyEvent);
            break;
        case Action::openDeviceEvent:
            services.presentDeviceEvent(*decision.deviceEvent);
            break;
        case Action::nothing:
            break;
    }
    return true;
}

std::optional<Date> pointedDate(const DrawingMap& drawingMap, const QPointF& point) {
    const QString function = QStringLiteral("pointedDate(at:)");
    for (const DrawingElement& element : drawingMap.elementsContainingPoint(point)) {
        const auto* found = std::any_cast<CalendarDayPtr>(&element.representedObject);
        if (!found || !*found) {
            continue;
        }
        const foundation::DateInterval& day = (*found)->dateInterval;
        const double duration = day.duration();
        if (!(duration > 0)) {
            LOG_ERROR(QStringLiteral("Invalid day duration"), function);
            return std::nullopt;
        }
        const double secondWidth = element.rect.width() / duration;
        if (!(secondWidth > 0)) {
            LOG_ERROR(QStringLiteral("Unable to calculate one second width"), function);
            return std::nullopt;
        }
        const double seconds = (point.x() - element.rect.left()) / secondWidth;
        if (!(seconds >= 0)) {
            LOG_ERROR(QStringLiteral("Unable to calculate seconds since day start"), function);
            return std::nullopt;
        }
        return day.start() + seconds;
    }
    return std::nullopt;
}
