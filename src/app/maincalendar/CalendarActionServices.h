#pragma once

// What the month calendar's clicks and menus reach outside the calendar: the
// store, the open editors' unsaved events, the editor and the device event
// viewer, the desktop's link opener, the beep, and the controller's own page
// state (the pointed time, the page's events and persons, the selection).
// The controller fills it; tests fill it with recorders.

#include "app/common/MainCalendarItem.h"
#include "app/common/ShellInterfaces.h"

#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"
#include "core/SettingsStore.h"
#include "devicecalendars/DeviceEvent.h"

#include "platform/foundation/Date.h"

#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>
#include <vector>

class CloudKitStore;

// The device event viewer's presenter (MainCalendarViewController.h).
class DeviceEventPresenter;

struct CalendarActionServices {
    // --- the store
    // The stored event of the identifier, with its attachments when asked.
    std::function<std::optional<CustodyEvent>(const QString& identifier, bool withAttachments)>
        storedEvent;
    // Writes the event, saves and syncs after the delay in seconds.
    std::function<bool(const CustodyEvent& event, int syncDelaySeconds)> writeEvent;
    // The usable persons, caregivers first, then children.
    std::function<std::vector<CustodyPerson>()> persons;
    // Whether the store refuses user changes now (a pass transfers records).
    std::function<bool()> refusesUserChanges;

    // --- the rest of the application
    // The events open editors changed and have not saved, by identifier;
    // none: no editor.
    std::function<QHash<QString, CustodyEvent>()> unsavedEvents;
    CustodyEventPresenter* eventEditor = nullptr;
    DeviceEventPresenter* deviceEventViewer = nullptr;
    UrlOpener* urlOpener = nullptr;
    std::function<void()> beep;
    SettingsStore settings = SettingsStore::standard();
    // The view new windows are placed by (the calendar view).
    QPointer<QWidget> presentingView;

    // --- the controller's page
    std::function<std::optional<foundation::Date>()> lastPointedDate;
    // The stored events of the page, in fetch order.
    std::function<std::vector<CustodyEvent>()> pageCustodyEvents;
    // The store's persons of the page, caregivers first, then children.
    std::function<std::vector<CustodyPerson>()> designatedPersons;
    // Replaces the selection with the custody and device events among the
    // contexts and rebuilds the page.
    std::function<void(const std::vector<std::any>& contexts)> updateSelection;

    // Fills the four store services from the store.
    void useStore(CloudKitStore& store);

    QHash<QString, CustodyEvent> modifiedCustodyEventsByIdentifier() const;
    // Presents, beeping when nothing was shown.
    void presentCustodyEvent(const CustodyEvent& event) const;
    void presentDeviceEvent(const DeviceEvent& event) const;
};
