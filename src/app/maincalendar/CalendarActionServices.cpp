#include "app/maincalendar/CalendarActionServices.h"

#include "app/maincalendar/MainCalendarViewController.h"

#include "platform/foundation/Log.h"
#include "database/CloudKitStore.h"

void CalendarActionServices::useStore(CloudKitStore& store) {
    // The store is the application's single instance; it outlives the calendar.
    CloudKitStore* const shared = &store;
    storedEvent = [shared](const QString& identifier, bool withAttachments) {
        return shared->event(identifier, withAttachments);
    };
    writeEvent = [shared](const CustodyEvent& event, int syncDelaySeconds) {
        return shared->updateOrInsertEvent(event, true, syncDelaySeconds);
    };
    persons = [shared] { return shared->persons(PersonScope::primary); };
    refusesUserChanges = [shared] {
        return shared->userInitiatedContentChangesLockDate().has_value();
    };
}

QHash<QString, CustodyEvent> CalendarActionServices::modifiedCustodyEventsByIdentifier() const {
    return unsavedEvents ? unsavedEvents() : QHash<QString, CustodyEvent>{};
}

void CalendarActionServices::presentCustodyEvent(const CustodyEvent& event) const {
    if (!eventEditor || !eventEditor->beginPresentingInWindow(event, presentingView.data())) {
        if (beep) {
            beep();
        }
    }
}

void CalendarActionServices::presentDeviceEvent(const DeviceEvent& event) const {
    if (!deviceEventViewer ||
        !deviceEventViewer->beginPresentingInWindow(event, presentingView.data())) {
        if (beep) {
            beep();
        }
    }
}
