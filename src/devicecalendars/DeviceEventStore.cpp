/*
 * Wraps the device calendar store for the whole application. A lazily made shared instance reads
 * calendars and events, keeps the holiday and deselected-calendar settings consistent with the
 * calendars that exist, and serves asynchronous event requests on its own operation queue.
 * Requests are kept by identifier, so a change of the calendars, of access or of the export
 * visibility setting can cancel the queued work and queue each registered request again. Store
 * changes arrive as notifications, move to the main queue and run handleEventStoreChange, which
 * validates settings before posting the store's own change notification and requeuing.
 */
#include "devicecalendars/DeviceEventStore.h"

#include "platform/foundation/Log.h"
#include "core/PersistentUserSettings.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "devicecalendars/CalSyncSettings.h"

#include "platform/devicecalendar/ChangeMonitor.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"

#include <unicode/coll.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

using devicecalendar::Calendar;
using devicecalendar::CalendarType;
using devicecalendar::EventStore;
using foundation::DateInterval;

namespace {

std::unique_ptr<DeviceEventStore>& sharedInstance() {
    // The shared store removes its observers from the default center when it
    // is destroyed at exit, so the center is made first and outlives it.
    foundation::NotificationCenter::defaultCenter();
    static std::unique_ptr<DeviceEventStore> instance;
    return instance;
}

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

QString settingsKey() { return settingskeys::deviceEventStoreSettings; }

// Titles in the current locale's collation; equal titles keep their order.
void sortByTitle(std::vector<std::shared_ptr<const Calendar>>& calendars) {
    // The titles are collected in the calendars' order, so the indices from localizedOrder point
    // back into calendars.
    QStringList titles;
    for (const auto& calendar : calendars) {
        titles.append(calendar->title);
    }
    std::vector<std::shared_ptr<const Calendar>> sorted;
    sorted.reserve(calendars.size());
    for (const size_t index : localizedOrder(titles)) {
        sorted.push_back(calendars[index]);
    }
    calendars = std::move(sorted);
}

QStringList identifiersOf(const std::vector<std::shared_ptr<const Calendar>>& calendars,
                          bool includeBirthdays) {
    QStringList identifiers;
    for (const auto& calendar : calendars) {
        // Birthday calendars are left out unless asked for; holidays never include them,
        // deselections may.
        if (includeBirthdays || calendar->type != CalendarType::birthday) {
            identifiers.append(calendar->calendarIdentifier);
        }
    }
    return identifiers;
}

}  // namespace

// Returns index positions, not titles, so callers can reorder parallel lists; e.g. titles ["Zeta",
// "Alpha", "Beta"] give [1, 2, 0].
std::vector<size_t> localizedOrder(const QStringList& titles) {
    std::vector<size_t> order(size_t(titles.size()));
    for (size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(foundation::Environment::locale().icuLocale(), status));
    // The sort is stable, so titles the collator calls equal keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](size_t left, size_t right) {
        const QString& first = titles[qsizetype(left)];
        const QString& second = titles[qsizetype(right)];
        // When no collator could be made, titles fall back to plain QString comparison.
        if (!collator) {
            return first < second;
        }
        UErrorCode error = U_ZERO_ERROR;
        const icu::UnicodeString a(reinterpret_cast<const char16_t*>(first.utf16()),
                                   static_cast<int32_t>(first.size()));
        const icu::UnicodeString b(reinterpret_cast<const char16_t*>(second.utf16()),
                                   static_cast<int32_t>(second.size()));
        // Only UCOL_LESS counts as before, which gives the strict ordering stable_sort needs.
        return collator->compare(a, b, error) == UCOL_LESS;
    });
    return order;
}

void installDeviceCalendarLogging() {
    // Routes problems reported by the calendar layer into the application log with their source
    // location.
    EventStore::setProblemReporter([](const QString& message, const QString& function,
                                      const char* file,
                                      int line) { ::logError(message, function, file, line); });
}

DeviceEventStore& DeviceEventStore::shared() {
    // The lock makes concurrent first calls create exactly one store.
    std::lock_guard lock(sharedMutex());
    if (!sharedInstance()) {
        sharedInstance() = std::make_unique<DeviceEventStore>();
    }
    return *sharedInstance();
}

void DeviceEventStore::resetSharedForTesting() {
    // The old store is destroyed as old leaves scope, after the lock is released, so its
    // destructor, which waits for queued operations, never runs while the shared mutex is held.
    std::unique_ptr<DeviceEventStore> old;
    {
        std::lock_guard lock(sharedMutex());
        old.swap(sharedInstance());
    }
}

QString DeviceEventStore::didChangeNotification() {
    return QStringLiteral("tovquel.deviceEventStoreDidChangeNotification");
}

const QStringList& DeviceEventStore::holidayCalendarTitleStems() {
    // Lower-case title fragments, matched ignoring case anywhere in a calendar title; a title such
    // as "Holidays in Poland" matches the first.
    static const QStringList stems{QStringLiteral("holid"), QStringLiteral("świąt"),
                                   QStringLiteral("święt")};
    return stems;
}

DeviceEventStore::DeviceEventStore()
    : m_operationQueue(QStringLiteral("DeviceEventStore"),
                       foundation::QualityOfService::userInteractive) {
    // The observers capture this; the destructor removes them before the store goes away.
    installDeviceCalendarLogging();
    auto& center = foundation::NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(EventStore::changedNotificationName(),
                           [this](const foundation::Notification&) { handleEventStoreChanged(); }));
    m_observers.push_back(center.addObserver(
        CalSyncVisibilitySettings::changeNotificationName(),
        [this](const foundation::Notification&) { handleCalSyncVisibilitySettingsChanged(); }));
}

DeviceEventStore::~DeviceEventStore() {
    // The monitor is deleted first, then the observers are removed, then queued work is cancelled
    // and awaited, so no operation that captured this still runs after the destructor.
    delete m_monitor.data();
    for (auto token : m_observers) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
    m_operationQueue.cancelAllOperations();
    m_operationQueue.waitUntilAllOperationsAreFinished();
}

bool DeviceEventStore::hasAccess() {
    return EventStore::authorizationStatus() == devicecalendar::AuthorizationStatus::fullAccess;
}

std::shared_ptr<EventStore> DeviceEventStore::eventStore() const {
    std::lock_guard lock(m_mutex);
    return m_eventStore;
}

bool DeviceEventStore::autodetectsHolidays() const {
    // The setting stores an off flag, so a missing entry means autodetection is on.
    return !SettingsStore::standard().boolInDictionary(settingskeys::autodetectHolidaysOff.entry,
                                                       settingsKey());
}

void DeviceEventStore::setAutodetectsHolidays(bool value) {
    if (value == autodetectsHolidays()) {
        return;
    }
    SettingsStore::standard().setBoolInDictionary(!value, settingskeys::autodetectHolidaysOff.entry,
                                                  settingsKey());
    // Changing the setting revalidates the holiday list, notifies observers and requeues requests.
    handleEventStoreChange();
}

QStringList DeviceEventStore::holidaysCalendarIdentifiers() const {
    return SettingsStore::standard().stringArrayInDictionary(
        settingskeys::holidaysCalendarIdentifiers.entry, settingsKey());
}

void DeviceEventStore::setHolidaysCalendarIdentifiers(const QStringList& identifiers) {
    // The new list is compared in sorted form with the stored one; an equal list changes nothing
    // and triggers no requeue.
    if (SettingsStore::sortedByScalarValues(identifiers) == holidaysCalendarIdentifiers()) {
        return;
    }
    SettingsStore::standard().setStringArrayInDictionary(
        identifiers, settingskeys::holidaysCalendarIdentifiers.entry, settingsKey());
    handleEventStoreChange();
}

void DeviceEventStore::validateUserSettingsInitializingEventStoreIfRequired() {
    if (!hasAccess()) {
        return;
    }
    std::shared_ptr<EventStore> store;
    {
        std::lock_guard lock(m_mutex);
        // The store is created once, under the lock, and only after access is granted.
        if (!m_eventStore) {
            m_eventStore = std::make_shared<EventStore>();
        }
        store = m_eventStore;
    }
    if (!store) {
        LOG_ERROR(QStringLiteral("Unable to get eventStore"),
                  QStringLiteral("validateUserSettingsInitializingEventStoreIfRequired()"));
        return;
    }
    // The change monitor is made once, only on the application's main thread, and is parented to
    // the application object.
    if (!m_monitor && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        m_monitor =
            new devicecalendar::ChangeMonitor(store->rootPath(), QCoreApplication::instance());
    }
    const SettingsStore settings = SettingsStore::standard();
    const auto calendarList = calendars();
    // With autodetection the holiday list is replaced outright by the detected calendars, dropping
    // any hand-picked ones. Without it, stored identifiers of calendars that no longer exist, or
    // that are birthday calendars, are pruned.
    if (autodetectsHolidays()) {
        QStringList detected;
        for (const auto& calendar : calendarList) {
            if (calendar->type == CalendarType::birthday) {
                continue;
            }
            for (const QString& stem : holidayCalendarTitleStems()) {
                if (calendar->title.contains(stem, Qt::CaseInsensitive)) {
                    detected.append(calendar->calendarIdentifier);
                    break;
                }
            }
        }
        settings.setStringArrayInDictionary(
            detected, settingskeys::holidaysCalendarIdentifiers.entry, settingsKey());
    } else {
        const QStringList existing = identifiersOf(calendarList, false);
        QStringList kept;
        for (const QString& identifier : holidaysCalendarIdentifiers()) {
            if (existing.contains(identifier)) {
                kept.append(identifier);
            }
        }
        settings.setStringArrayInDictionary(kept, settingskeys::holidaysCalendarIdentifiers.entry,
                                            settingsKey());
    }
    // Deselections are pruned against all calendars, birthdays included, so a deselected birthday
    // calendar stays hidden.
    const QStringList existing = identifiersOf(calendarList, true);
    QStringList kept;
    for (const QString& identifier : settings.stringArrayInDictionary(
             settingskeys::deselectedCalendarIdentifiers.entry, settingsKey())) {
        if (existing.contains(identifier)) {
            kept.append(identifier);
        }
    }
    settings.setStringArrayInDictionary(kept, settingskeys::deselectedCalendarIdentifiers.entry,
                                        settingsKey());
}

void DeviceEventStore::requestAccess() {
    // A store exists only after access was granted, so asking again is logged and ignored.
    if (eventStore()) {
        LOG_ERROR(QStringLiteral("eventStore is already initialized"),
                  QStringLiteral("requestAccess()"));
        return;
    }
    // Only an undecided status is requested; any other status opens the access settings instead.
    if (EventStore::authorizationStatus() == devicecalendar::AuthorizationStatus::notDetermined) {
        requestAuthorization();
        return;
    }
    EventStore::openAccessSettings();
}

void DeviceEventStore::requestAuthorization() {
    // A temporary store is enough to ask; the real one is made through handleEventStoreChange once
    // access is granted.
    EventStore temporary;
    std::weak_ptr<int> alive = m_lifetime;
    temporary.requestFullAccessToEvents([this, alive](bool granted, std::optional<QString>) {
        foundation::MainQueue::async([this, alive, granted] {
            // The reply is handed to the main queue, and is dropped when access was refused or the
            // store's lifetime token has expired.
            if (granted && alive.lock()) {
                handleEventStoreChange();
            }
        });
    });
}

std::vector<std::shared_ptr<const Calendar>> DeviceEventStore::calendars() const {
    if (!hasAccess()) {
        return {};
    }
    const std::shared_ptr<EventStore> store = eventStore();
    if (!store) {
        LOG_ERROR(QStringLiteral("Unable to access device calendars despite granted authorization"),
                  QStringLiteral("calendars()"));
        return {};
    }
    auto calendarList = store->calendars();
    sortByTitle(calendarList);
    return calendarList;
}

void DeviceEventStore::registerRequest(const DeviceEventStoreRequest& request) {
    // Registering under an existing identifier first cancels its queued work and replaces the
    // stored request.
    cancelRequests(request.requestIdentifier);
    m_requestsByIdentifier[request.requestIdentifier] = request;
    // A request without a completion handler stays registered but is never queued.
    std::optional<foundation::OperationQueue::Block> operation = makeOperation(request);
    if (!operation) {
        LOG_ERROR(QStringLiteral("No operation"), QStringLiteral("registerRequest(_:)"));
        return;
    }
    m_operationQueue.addOperation(request.requestIdentifier, std::move(*operation));
}

void DeviceEventStore::cancelRequests(const QString& requestIdentifier) {
    m_operationQueue.cancelOperations(requestIdentifier);
}

void DeviceEventStore::unregisterRequest(const QString& requestIdentifier) {
    cancelRequests(requestIdentifier);
    m_requestsByIdentifier.erase(requestIdentifier);
}

bool DeviceEventStore::isRequestRegistered(const QString& requestIdentifier) const {
    return m_requestsByIdentifier.count(requestIdentifier) > 0;
}

void DeviceEventStore::requeueAllRequests() {
    // Nothing is cancelled here; callers cancel the queue first, so each request ends up queued
    // once.
    for (const auto& [identifier, request] : m_requestsByIdentifier) {
        std::optional<foundation::OperationQueue::Block> operation = makeOperation(request);
        if (!operation) {
            LOG_ERROR(QStringLiteral("No operation"), QStringLiteral("requeueAllRequests()"));
            continue;
        }
        m_operationQueue.addOperation(identifier, std::move(*operation));
    }
}

std::optional<foundation::OperationQueue::Block> DeviceEventStore::makeOperation(
    const DeviceEventStoreRequest& request) {
    if (!request.completionHandler) {
        printLine(QStringLiteral("No completionHandler"));
        return std::nullopt;
    }
    // Each run calls the completion handler exactly once: with the events, or with an empty list
    // if cancelled before or during the read.
    return [this, request](const foundation::CancellationFlag& cancellation) {
        if (cancellation.isCancelled()) {
            request.completionHandler({});
            return;
        }
        std::vector<DeviceEvent> events = deviceEvents(request);
        if (cancellation.isCancelled()) {
            request.completionHandler({});
        } else {
            request.completionHandler(events);
        }
    };
}

std::vector<DeviceEvent> DeviceEventStore::deviceEvents(
    const DeviceEventStoreRequest& request) const {
    if (!hasAccess()) {
        return {};
    }
    if (!eventStore()) {
        LOG_ERROR(QStringLiteral("No eventStore"), QStringLiteral("deviceEvents(fulfilling:)"));
        return {};
    }
    // Hidden calendars are the stored deselections plus the request's own; a calendar in either
    // list is not read.
    QStringList hidden = SettingsStore::standard().stringArrayInDictionary(
        settingskeys::deselectedCalendarIdentifiers.entry, settingsKey());
    hidden += request.deselectedCalendarIdentifiers;
    auto calendarList = calendars();
    std::erase_if(calendarList, [&hidden](const auto& calendar) {
        return hidden.contains(calendar->calendarIdentifier);
    });
    return read(calendarList, request.dateInterval);
}

std::vector<DeviceEvent> DeviceEventStore::deviceEvents(
    const DeviceEventStoreDirectQuery& query) const {
    if (!hasAccess()) {
        return {};
    }
    if (!eventStore()) {
        LOG_ERROR(QStringLiteral("No eventStore"), QStringLiteral("deviceEvents(fulfilling:)"));
        return {};
    }
    // A direct query ignores every deselection and reads all calendars.
    return read(calendars(), query.dateInterval);
}

std::vector<DeviceEvent> DeviceEventStore::read(
    const std::vector<std::shared_ptr<const Calendar>>& calendarList,
    const DateInterval& interval) const {
    if (calendarList.empty()) {
        return {};
    }
    const std::shared_ptr<EventStore> store = eventStore();
    DeviceEvent::InitOptions options;
    options.holidaysCalendarIdentifiers = holidaysCalendarIdentifiers();
    // A missing visibility setting counts as hide, so exported events are filtered out unless
    // showExportedEvents is true.
    options.rejectCalSyncExportedEvents =
        !loadUserSettings<CalSyncVisibilitySettings>().showExportedEvents.value_or(false);
    std::vector<DeviceEvent> result;
    // Events that fail to become records, such as ones without a calendar colour, are skipped.
    for (const auto& event : store->events(interval.start(), interval.end(), calendarList)) {
        if (std::optional<DeviceEvent> record =
                DeviceEvent::initFromEventKitEvent(event, options)) {
            result.push_back(std::move(*record));
        }
    }
    return result;
}

void DeviceEventStore::handleEventStoreChange() {
    // Settings are validated first, so observers of the notification and requeued requests see the
    // current holiday and deselection lists. The queue is cleared before requeuing, so reads
    // started under the old state report empty.
    validateUserSettingsInitializingEventStoreIfRequired();
    foundation::NotificationCenter::defaultCenter().post(didChangeNotification());
    m_operationQueue.cancelAllOperations();
    if (hasAccess()) {
        requeueAllRequests();
    }
}

void DeviceEventStore::handleEventStoreChanged() {
    std::weak_ptr<int> alive = m_lifetime;
    // The work is deferred to the main queue and skipped if the store's lifetime token has expired
    // by then.
    foundation::MainQueue::async([this, alive] {
        if (alive.lock()) {
            handleEventStoreChange();
        }
    });
}

void DeviceEventStore::handleCalSyncVisibilitySettingsChanged() {
    // Only visibility changed, so settings are not revalidated; queued reads are cancelled and
    // redone with the new filter.
    foundation::NotificationCenter::defaultCenter().post(didChangeNotification());
    m_operationQueue.cancelAllOperations();
    if (hasAccess()) {
        requeueAllRequests();
    }
}
