#include "app/maincalendar/MainCalendarViewController.h"

#include "app/maincalendar/MainCalendarPane.h"

#include "core/ApplicationFolders.h"
#include "core/DateHelpers.h"
#include "core/SettingsKeys.h"
#include "database/ChangedEvents.h"
#include "database/CloudKitStore.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QAbstractButton>
#include <QApplication>

using foundation::Calendar;
using foundation::Date;
using foundation::Environment;

// --- the store's defaults

std::optional<QStringList> MainCalendarStore::eventIdentifiersChangedSince(const QString&) const {
    return std::nullopt;
}

std::vector<CustodyEvent> MainCalendarStore::events(const foundation::DateInterval& interval,
                                                    const QStringList& identifiers) {
    std::vector<CustodyEvent> among = events(interval);
    std::erase_if(among, [&identifiers](const CustodyEvent& event) {
        return !identifiers.contains(event.identifier);
    });
    return among;
}

// --- the shared services

QString SharedMainCalendarStore::persistentContentChangeToken() const {
    return CloudKitStore::shared().persistentContentChangeToken();
}

std::vector<CustodyPerson> SharedMainCalendarStore::persons() {
    return CloudKitStore::shared().primaryPersonsWithoutAttachments();
}

std::vector<CustodyEvent> SharedMainCalendarStore::events(
    const foundation::DateInterval& interval) {
    return CloudKitStore::shared().calendarEvents(interval);
}

std::optional<QStringList> SharedMainCalendarStore::eventIdentifiersChangedSince(
    const QString& token) const {
    return CloudKitStore::shared().eventIdentifiersChangedSince(token);
}

std::vector<CustodyEvent> SharedMainCalendarStore::events(const foundation::DateInterval& interval,
                                                          const QStringList& identifiers) {
    return CloudKitStore::shared().events(EventScope::all, interval, identifiers);
}

std::vector<CustodyEvent> SharedMainCalendarStore::editedOccurrences(const CustodyEvent& series) {
    return CloudKitStore::shared().editedOccurrences(series);
}

std::optional<CustodyEvent> SharedMainCalendarStore::event(const QString& identifier,
                                                           bool shouldLoadBlobContainer) {
    return CloudKitStore::shared().event(identifier, shouldLoadBlobContainer);
}

bool SharedMainCalendarStore::refusesUserChanges() const {
    return CloudKitStore::shared().userInitiatedContentChangesLockDate().has_value();
}

bool SharedMainCalendarStore::updateOrInsertEvent(const CustodyEvent& event, bool saveAndSync,
                                                  int syncDelaySeconds) {
    return CloudKitStore::shared().updateOrInsertEvent(event, saveAndSync, syncDelaySeconds);
}

void SharedDeviceEventRequests::registerRequest(const DeviceEventStoreRequest& request) {
    DeviceEventStore::shared().registerRequest(request);
}

void SharedDeviceEventRequests::unregisterRequest(const QString& requestIdentifier) {
    DeviceEventStore::shared().unregisterRequest(requestIdentifier);
}

bool DeviceEventPresenterStandIn::beginPresentingInWindow(const DeviceEvent&, QWidget*) {
    printLine(QStringLiteral(
        "Error in DeviceEventViewController.beginPresentingInWindow: No controller"));
    return false;
}

// --- the controller

namespace {

// About two years of a busy journal's labels.
constexpr qsizetype maximumKeptBarLabelTexts = 4000;

}  // namespace

MainCalendarViewController::MainCalendarViewController(MainCalendarServices services,
                                                       QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    if (!m_services.store) {
        m_ownStore = std::make_unique<SharedMainCalendarStore>();
        m_services.store = m_ownStore.get();
    }
    if (!m_services.deviceEvents) {
        m_ownDeviceEvents = std::make_unique<SharedDeviceEventRequests>();
        m_services.deviceEvents = m_ownDeviceEvents.get();
    }
    if (!m_services.eventEditor) {
        m_ownEditor = std::make_unique<CustodyEventPresenterStandIn>();
        m_services.eventEditor = m_ownEditor.get();
    }
    if (!m_services.deviceEventViewer) {
        m_ownViewer = std::make_unique<DeviceEventPresenterStandIn>();
        m_services.deviceEventViewer = m_ownViewer.get();
    }
    if (!m_services.urlOpener) {
        m_ownOpener = std::make_unique<DesktopUrlOpener>();
        m_services.urlOpener = m_ownOpener.get();
    }
    if (!m_services.beep) {
        m_services.beep = [] { QApplication::beep(); };
    }
    if (!m_services.holidayStore) {
        m_services.holidayStore =
            InternalHolidayStore::initForRegionCode(regionCodeOrDefault(Environment::locale()));
    }
    const Date now = foundation::now();
    m_keyDate = Environment::calendar().startOfDay(now).value_or(now);
}

MainCalendarViewController::~MainCalendarViewController() {
    viewDidUnload();
    delete m_pane.data();
}

QWidget* MainCalendarViewController::calendarPane() {
    if (!m_pane) {
        auto* pane = new MainCalendarPane(this);
        m_pane = pane;
        // The window may delete the pane before the controller goes.
        connect(pane, &QObject::destroyed, this, [this] { viewDidUnload(); });
        viewDidLoad(pane);
    }
    return m_pane;
}

void MainCalendarViewController::viewDidLoad(MainCalendarView* view) {
    viewDidUnload();
    m_view = view;
    reloadCustodyContent();
    reloadDeviceEvents();
    auto& center = foundation::NotificationCenter::defaultCenter();
    QPointer<MainCalendarViewController> self(this);
    // The centre may call from another thread: the work always runs on the
    // main thread, and only while the controller lives.
    const auto onMain = [self](void (MainCalendarViewController::*handler)()) {
        return [self, handler](const foundation::Notification&) {
            if (foundation::MainQueue::isMainThread()) {
                if (self) {
                    (self.data()->*handler)();
                }
                return;
            }
            foundation::MainQueue::async([self, handler] {
                if (self) {
                    (self.data()->*handler)();
                }
            });
        };
    };
    m_observers.push_back(center.addObserver(
        MainSourceListSettings::changeNotificationName(),
        onMain(&MainCalendarViewController::handleMainSourceListSettingsDidChange)));
    m_observers.push_back(
        center.addObserver(CloudKitStore::didChangeNotification(),
                           onMain(&MainCalendarViewController::handleCloudKitStoreDidChange)));
    m_observers.push_back(center.addObserver(
        InternalHolidayStore::changeNotificationName(),
        onMain(&MainCalendarViewController::handleInternalHolidayStoreDidChange)));
    reloadCalendar();
}

void MainCalendarViewController::viewDidUnload() {
    for (const auto token : m_observers) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
    m_observers.clear();
    if (m_requestRegistered) {
        m_services.deviceEvents->unregisterRequest(deviceEventRequestIdentifier());
        m_requestRegistered = false;
    }
    m_view = nullptr;
}

void MainCalendarViewController::setKeyDate(Date date) {
    m_keyDate = date;
    reloadAll();
}

CalendarSpan MainCalendarViewController::calendarSpan(const Calendar& calendar) const {
    const Date start = startOfMonth(m_keyDate, calendar).value_or(m_keyDate);
    const Date end = startOfNextMonth(start, calendar).value_or(start + 31 * 86400.0);
    return CalendarSpan(calendar, CalendarSpanMode::fixed6Weeks,
                        foundation::DateInterval(start, end), true);
}

QHash<QString, CustodyEvent> MainCalendarViewController::modifiedCustodyEventsByIdentifier() const {
    return m_services.unsavedEvents ? m_services.unsavedEvents->modifiedCustodyEventsByIdentifier()
                                    : QHash<QString, CustodyEvent>{};
}

MainSourceListSettings MainCalendarViewController::sourceListSettings() const {
    return loadUserSettings<MainSourceListSettings>(m_services.settings);
}

QWidget* MainCalendarViewController::presentingWidget() const {
    return m_view ? m_view->calendarView() : nullptr;
}

void MainCalendarViewController::reloadCustodyContent() {
    m_designatedPersons = m_services.store->persons();
    const CalendarSpan span = calendarSpan(Environment::calendar());
    m_custodyEvents = m_services.store->events(span.calendarDateInterval);
}

void MainCalendarViewController::reloadCustodyEvents(const QStringList& identifiers) {
    const CalendarSpan span = calendarSpan(Environment::calendar());
    replaceChangedEvents(m_custodyEvents, identifiers,
                         m_services.store->events(span.calendarDateInterval, identifiers));
}

void MainCalendarViewController::reloadDeviceEvents() {
    const MainSourceListSettings settings = sourceListSettings();
    const CalendarSpan span = calendarSpan(Environment::calendar());
    DeviceEventStoreRequest request;
    request.requestIdentifier = deviceEventRequestIdentifier();
    request.dateInterval = span.calendarDateInterval;
    request.deselectedCalendarIdentifiers =
        settings.deselectedCalendarIdentifiers.value_or(QStringList{});
    QPointer<MainCalendarViewController> self(this);
    request.completionHandler = [self](const std::vector<DeviceEvent>& events) {
        // On the device event store's queue: hand the list to the main
        // thread, where a controller that is gone by then is skipped.
        foundation::MainQueue::async([self, events] {
            if (self) {
                self->deviceEventsDidArrive(events);
            }
        });
    };
    m_services.deviceEvents->registerRequest(request);
    m_requestRegistered = true;
}

void MainCalendarViewController::deviceEventsDidArrive(std::vector<DeviceEvent> events) {
    m_deviceEvents = std::move(events);
    cancelActionMenuTracking();
    reloadCalendar();
}

void MainCalendarViewController::reloadCalendar() {
    const Calendar calendar = Environment::calendar();
    CalendarPageInput input{.span = calendarSpan(calendar)};
    // Lent to the build, which only reads them, and taken back after it.
    input.storedEvents = std::move(m_custodyEvents);
    input.modifiedEventsByIdentifier = modifiedCustodyEventsByIdentifier();
    MainCalendarStore* store = m_services.store;
    input.storedSpots = [store](const CustodyEvent& series) {
        QStringList spots;
        for (const CustodyEvent& occurrence : store->editedOccurrences(series)) {
            spots.append(occurrence.recurrenceSpot);
        }
        return spots;
    };
    input.settings = sourceListSettings();
    input.persons = m_designatedPersons;
    input.deviceEvents = m_deviceEvents;
    if (!m_services.settings.boolInDictionary(settingskeys::builtInCalendarOff.entry,
                                              settingskeys::builtInCalendarOff.dictionary)) {
        input.holidayEntries =
            m_services.holidayStore->holidayEntries(input.span.calendarDateInterval, calendar);
    }
    input.selection = m_selection;
    // The start times follow the time zone and locale, the labels the locale.
    BarLabelTextsTerms terms{input.settings.barLabelStyleOrDefault(),
                             Environment::locale().identifier(),
                             Environment::timeZone().identifier()};
    if (m_barLabelTextsTerms != terms || m_barLabelTexts.size() > maximumKeptBarLabelTexts) {
        m_barLabelTexts.clear();
        m_barLabelTextsTerms = std::move(terms);
    }
    input.keptBarLabelTexts = [this](const QString& identifier) {
        std::shared_ptr<CalendarEntry::BarLabelTexts>& texts = m_barLabelTexts[identifier];
        if (!texts) {
            texts = std::make_shared<CalendarEntry::BarLabelTexts>();
        }
        return texts;
    };
    std::shared_ptr<CalendarContainer> container = buildCalendarPage(input);
    m_custodyEvents = std::move(input.storedEvents);
    if (!m_view) {
        return;
    }
    m_view->setCalendarContainer(std::move(container));
    m_view->setKeyDateTitles(monthSymbol(m_keyDate), QString::number(year(m_keyDate).value_or(0)));
}

void MainCalendarViewController::reloadAll() {
    reloadCustodyContent();
    reloadDeviceEvents();
    reloadCalendar();
}

void MainCalendarViewController::handleChangeKeyDateAction(QObject* sender) {
    static const QString function = QStringLiteral("handleChangeKeyDateAction(sender:)");
    const Calendar calendar = Environment::calendar();
    Date keyDate = m_keyDate;
    if (auto* control = qobject_cast<NavigationSegmentedControl*>(sender)) {
        const bool isMonth = m_view && sender == m_view->monthSegmentedControl();
        const bool isYear = m_view && sender == m_view->yearSegmentedControl();
        const int segment = control->selectedSegment();
        if (isMonth) {
            if (segment == 1) {
                keyDate = startOfNextMonth(m_keyDate, calendar).value_or(m_keyDate);
            } else if (segment == 0) {
                keyDate = startOfPreviousMonth(m_keyDate, calendar).value_or(m_keyDate);
            } else {
                LOG_ERROR(QStringLiteral("Unexpected selected segment index"), function);
            }
        } else if (isYear) {
            if (segment == 0 || segment == 1) {
                const Date month = startOfMonth(m_keyDate, calendar).value_or(m_keyDate);
                keyDate = calendar
                              .dateByAdding(foundation::CalendarComponent::year,
                                            segment == 1 ? 1 : -1, month)
                              .value_or(m_keyDate);
            } else {
                LOG_ERROR(QStringLiteral("Unexpected selected segment tag"), function);
            }
        }
    } else if (qobject_cast<QAbstractButton*>(sender)) {
        if (m_view && sender == m_view->todayButton()) {
            const Date now = foundation::now();
            keyDate = calendar.startOfDay(now).value_or(now);
        }
    } else {
        LOG_ERROR(QStringLiteral("Unsupported sender"), function);
        return;
    }
    setKeyDate(keyDate);
}

void MainCalendarViewController::showMonth(int months) {
    const Date keyDate = Environment::calendar()
                             .dateByAdding(foundation::CalendarComponent::month, months, m_keyDate)
                             .value_or(m_keyDate);
    setKeyDate(keyDate);
}

void MainCalendarViewController::handleCloudKitStoreDidChange() {
    cancelActionMenuTracking();
    const QString token = m_services.store->persistentContentChangeToken();
    if (m_lastToken && *m_lastToken == token) {
        return;
    }
    // After a save of a few events, only those are read again.
    const std::optional<QStringList> changed =
        m_lastToken ? m_services.store->eventIdentifiersChangedSince(*m_lastToken) : std::nullopt;
    m_lastToken = token;
    if (changed) {
        for (const QString& identifier : *changed) {
            m_barLabelTexts.remove(identifier);
        }
        reloadCustodyEvents(*changed);
    } else {
        m_barLabelTexts.clear();
        reloadCustodyContent();
    }
    reloadCalendar();
}

void MainCalendarViewController::handleMainSourceListSettingsDidChange() {
    reloadCustodyContent();
    reloadDeviceEvents();
    cancelActionMenuTracking();
    reloadCalendar();
}

void MainCalendarViewController::handleInternalHolidayStoreDidChange() {
    cancelActionMenuTracking();
    reloadCalendar();
}

void MainCalendarViewController::modifiedCustodyEventsDidChange() {
    cancelActionMenuTracking();
    reloadCalendar();
}

void MainCalendarViewController::createCustodyEventFromToolbar(CustodyEventType type) {
    setLastPointedDate(std::nullopt);
    handleCreateCustodyEvent(type);
}

void MainCalendarViewController::cancelActionMenuTracking() {
    if (m_view) {
        m_view->cancelActionMenuTracking();
    }
}

void MainCalendarViewController::updateSelection(const std::vector<std::any>& contexts) {
    SelectionContainer selection;
    for (const std::any& context : contexts) {
        if (const auto* event = std::any_cast<CustodyEvent>(&context)) {
            selection.custodyEvents.push_back(*event);
        } else if (const auto* device = std::any_cast<DeviceEvent>(&context)) {
            selection.deviceEvents.push_back(*device);
        }
    }
    m_selection = std::move(selection);
    reloadCalendar();
}

bool MainCalendarViewController::calendarViewCommitSelection(
    CalendarView*, const std::vector<DrawingElement>& elements) {
    return commitSelection(elements);
}

QMenu* MainCalendarViewController::calendarViewMenu(CalendarView* view,
                                                    const std::vector<DrawingElement>& elements,
                                                    std::optional<Date> pointedDate) {
    return makeActionMenu(elements, pointedDate, view);
}
