#pragma once

// The application's one connection to the user's device calendars: asks for
// access, keeps the user's choices (hidden calendars, holiday calendars and
// their automatic detection, in "tovquel.deviceEventStoreSettings") and
// answers reads as DeviceEvent records.
//
// Two kinds of read: registered requests run on the store's own queue, one
// at a time, and run again by themselves whenever the calendars or the
// relevant settings change; direct queries run at once on the caller's
// thread (the report reads that way from its background thread).
//
// The main thread creates the store, validates its settings, registers,
// cancels and re-queues requests and handles changes; every change posts
// "tovquel.deviceEventStoreDidChangeNotification".

#include "devicecalendars/DeviceEvent.h"

#include "platform/devicecalendar/Calendar.h"
#include "platform/devicecalendar/EventStore.h"
#include "platform/foundation/DateInterval.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace devicecalendar {
class ChangeMonitor;
}

struct DeviceEventStoreRequest {
    // One per reader ("MainCalendar" for the main calendar); also the name of
    // every operation run for the request.
    QString requestIdentifier;
    foundation::DateInterval dateInterval;
    // Calendars this reader hides, besides the store's hidden ones.
    QStringList deselectedCalendarIdentifiers;
    // Receives the events on the store's queue; a request without one is
    // never run.
    std::function<void(const std::vector<DeviceEvent>&)> completionHandler;
};

struct DeviceEventStoreDirectQuery {
    foundation::DateInterval dateInterval;
};

class DeviceEventStore {
public:
    static DeviceEventStore& shared();
    // Replaces the shared store by a new one (for tests).
    static void resetSharedForTesting();

    static QString didChangeNotification();
    // Title stems of holiday calendars, tried in this order.
    static const QStringList& holidayCalendarTitleStems();

    DeviceEventStore();
    ~DeviceEventStore();
    DeviceEventStore(const DeviceEventStore&) = delete;
    DeviceEventStore& operator=(const DeviceEventStore&) = delete;

    bool autodetectsHolidays() const;
    void setAutodetectsHolidays(bool value);
    QStringList holidaysCalendarIdentifiers() const;
    void setHolidaysCalendarIdentifiers(const QStringList& identifiers);

    void handleEventStoreChange();
    // Creates the calendar store when access is granted and brings the
    // stored calendar lists in line with the calendars.
    void validateUserSettingsInitializingEventStoreIfRequired();
    // Asks for access, or shows where the user changes the answer.
    void requestAccess();
    void requestAuthorization();

    // The calendars sorted by title (a stable, localised order); empty without
    // access.
    std::vector<std::shared_ptr<const devicecalendar::Calendar>> calendars() const;

    void registerRequest(const DeviceEventStoreRequest& request);
    void cancelRequests(const QString& requestIdentifier);
    void unregisterRequest(const QString& requestIdentifier);
    void requeueAllRequests();
    bool isRequestRegistered(const QString& requestIdentifier) const;

    std::vector<DeviceEvent> deviceEvents(const DeviceEventStoreRequest& request) const;
    std::vector<DeviceEvent> deviceEvents(const DeviceEventStoreDirectQuery& query) const;

    // The calendar store; none until access was granted.
    std::shared_ptr<devicecalendar::EventStore> eventStore() const;
    foundation::OperationQueue& operationQueue() { return m_operationQueue; }

    // The change handlers of the two observed notifications.
    void handleEventStoreChanged();
    void handleCalSyncVisibilitySettingsChanged();

private:
    static bool hasAccess();
    std::optional<foundation::OperationQueue::Block> makeOperation(
        const DeviceEventStoreRequest& request);
    std::vector<DeviceEvent> read(
        const std::vector<std::shared_ptr<const devicecalendar::Calendar>>& calendars,
        const foundation::DateInterval& interval) const;

    mutable std::mutex m_mutex;
    std::shared_ptr<devicecalendar::EventStore> m_eventStore;
    // Owned by the application object, so that it goes with it when the
    // store outlives it (the shared store lives until the process ends).
    QPointer<devicecalendar::ChangeMonitor> m_monitor;
    std::map<QString, DeviceEventStoreRequest> m_requestsByIdentifier;
    foundation::OperationQueue m_operationQueue;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
    // Work queued on the main thread runs only while this lives.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

// Sends the calendar store's lines about skipped files to the log.
void installDeviceCalendarLogging();

// The order of the titles in the current locale's collation, as indexes;
// equal titles keep their order.
std::vector<size_t> localizedOrder(const QStringList& titles);
