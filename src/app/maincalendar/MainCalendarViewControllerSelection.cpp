// What a click on the calendar selects or opens, and new events made from
// the calendar.

#include "app/maincalendar/MainCalendarViewController.h"

#include "app/maincalendar/CalendarContextMenus.h"
#include "app/maincalendar/CalendarSelection.h"

CalendarActionServices MainCalendarViewController::calendarActionServices() {
    CalendarActionServices services;
    const QPointer<MainCalendarViewController> self(this);
    services.storedEvent = [self](const QString& identifier, bool withAttachments) {
        return self ? self->store().event(identifier, withAttachments) : std::nullopt;
    };
    services.writeEvent = [self](const CustodyEvent& event, int syncDelaySeconds) {
        return self && self->store().updateOrInsertEvent(event, true, syncDelaySeconds);
    };
    services.persons = [self] {
        return self ? self->store().persons() : std::vector<CustodyPerson>{};
    };
    services.refusesUserChanges = [self] { return !self || self->store().refusesUserChanges(); };
    services.unsavedEvents = [self] {
        return self ? self->modifiedCustodyEventsByIdentifier() : QHash<QString, CustodyEvent>{};
    };
    services.eventEditor = &eventEditor();
    services.deviceEventViewer = &deviceEventViewer();
    services.urlOpener = &urlOpener();
    services.beep = [self] {
        if (self) {
            self->beep();
        }
    };
    services.settings = settings();
    services.presentingView = presentingWidget();
    services.lastPointedDate = [self] { return self ? self->lastPointedDate() : std::nullopt; };
    services.pageCustodyEvents = [self] {
        return self ? self->custodyEvents() : std::vector<CustodyEvent>{};
    };
    services.designatedPersons = [self] {
        return self ? self->designatedPersons() : std::vector<CustodyPerson>{};
    };
    services.updateSelection = [self](const std::vector<std::any>& contexts) {
        if (self) {
            self->updateSelection(contexts);
        }
    };
    return services;
}

bool MainCalendarViewController::commitSelection(const std::vector<DrawingElement>& elements) {
    return commitCalendarClick(CalendarClickDecision::decide(elements, !m_selection.isEmpty()),
                               calendarActionServices());
}

void MainCalendarViewController::handleCreateCustodyEvent(CustodyEventType type) {
    CalendarContextMenus(calendarActionServices()).createCustodyEvent(type);
}
