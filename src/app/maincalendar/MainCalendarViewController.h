#pragma once

// The controller of the month calendar in the middle of the main window. It
// keeps the page's key date, fetches what one page needs (persons, stored
// events, device events, holidays), merges in the events open editors
// changed, builds the page (CalendarPageBuilder) and hands it to its view.
//
// Pages: six weeks from the start of the week (the system's first weekday,
// the environment's calendar) that holds the first day of the key date's
// month; content is fetched for all 42 days.
//
// What reloads what:
//   store notification, new token     persons + events, page
//   store notification, token seen     nothing (an open menu is closed)
//   sidebar settings changed           persons + events, device request, page
//   built-in holidays switched         page
//   device events delivered            page
//   unsaved edits changed              page
//   key date changed                   persons + events, device request, page
//   selection changed                  page
//
// Device events come from one request, "MainCalendar", which the device
// event store runs again whenever the calendars change; its answer is
// queued to the main thread and dropped when the controller is gone.
// Destroying the controller cancels and removes the request.
//
// Clicks and menus: the view asks calendarViewCommitSelection (select, open,
// deselect) and calendarViewMenu (the menu of a bar or a day); the decisions
// live in MainCalendarViewControllerSelection.cpp and
// MainCalendarViewControllerMenus.cpp. Main thread only.

#include "app/common/MainCalendarItem.h"
#include "app/common/ShellInterfaces.h"
#include "app/maincalendar/CalendarActionServices.h"
#include "app/maincalendar/CalendarPageBuilder.h"
#include "app/maincalendar/CalendarView.h"

#include "calendar/InternalHolidayStore.h"
#include "core/MenuModel.h"
#include "core/SettingsStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QPointer>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class NavigationSegmentedControl;
class MainCalendarPane;

// What the calendar reads and writes of the journal (the store's view
// context); tests count the calls.
class MainCalendarStore {
public:
    virtual ~MainCalendarStore() = default;
    virtual QString persistentContentChangeToken() const = 0;
    // The usable persons, caregivers first, then children, without their
    // attachments (the page needs their colours and names, not their photos).
    virtual std::vector<CustodyPerson> persons() = 0;
    // The events of every status but removed spots and deleted ones whose
    // actual dates meet the interval, without attachments.
    virtual std::vector<CustodyEvent> events(const foundation::DateInterval& interval) = 0;
    // The identifiers of the events that changed from the token to the
    // current one, when the store knows that only they changed; none: read
    // everything again.
    virtual std::optional<QStringList> eventIdentifiersChangedSince(const QString& token) const;
    // The events among the identifiers that events(interval) lists, in its
    // order.
    virtual std::vector<CustodyEvent> events(const foundation::DateInterval& interval,
                                             const QStringList& identifiers);
    // The stored occurrences of a series that are not virtual.
    virtual std::vector<CustodyEvent> editedOccurrences(const CustodyEvent& series) = 0;
    virtual std::optional<CustodyEvent> event(const QString& identifier,
                                              bool shouldLoadBlobContainer) = 0;
    // A sync pass transfers records: user changes are refused.
    virtual bool refusesUserChanges() const = 0;
    virtual bool updateOrInsertEvent(const CustodyEvent& event, bool saveAndSync,
                                     int syncDelaySeconds) = 0;
};

// The shared CloudKitStore.
class SharedMainCalendarStore : public MainCalendarStore {
public:
    QString persistentContentChangeToken() const override;
    std::vector<CustodyPerson> persons() override;
    std::vector<CustodyEvent> events(const foundation::DateInterval& interval) override;
    std::optional<QStringList> eventIdentifiersChangedSince(const QString& token) const override;
    std::vector<CustodyEvent> events(const foundation::DateInterval& interval,
                                     const QStringList& identifiers) override;
    std::vector<CustodyEvent> editedOccurrences(const CustodyEvent& series) override;
    std::optional<CustodyEvent> event(const QString& identifier,
                                      bool shouldLoadBlobContainer) override;
    bool refusesUserChanges() const override;
    bool updateOrInsertEvent(const CustodyEvent& event, bool saveAndSync,
                             int syncDelaySeconds) override;
};

// The device event store's registered requests.
class DeviceEventRequests {
public:
    virtual ~DeviceEventRequests() = default;
    // Replaces the request of the same identifier and runs it.
    virtual void registerRequest(const DeviceEventStoreRequest& request) = 0;
    // Cancels the queued runs and forgets the request.
    virtual void unregisterRequest(const QString& requestIdentifier) = 0;
};

class SharedDeviceEventRequests : public DeviceEventRequests {
public:
    void registerRequest(const DeviceEventStoreRequest& request) override;
    void unregisterRequest(const QString& requestIdentifier) override;
};

// Until the viewer lands: prints "Error in
// DeviceEventViewController.beginPresentingInWindow: No controller".
class DeviceEventPresenterStandIn : public DeviceEventPresenter {
public:
    bool beginPresentingInWindow(const DeviceEvent& event, QWidget* parent) override;
};

// What the controller draws into and reads its controls from: the calendar
// pane, or a test's recording view.
class MainCalendarView {
public:
    virtual ~MainCalendarView() = default;
    virtual void setCalendarContainer(std::shared_ptr<CalendarContainer> container) = 0;
    virtual std::shared_ptr<CalendarContainer> calendarContainer() const = 0;
    // The key date's month name and year number.
    virtual void setKeyDateTitles(const QString& month, const QString& year) = 0;
    // Closes the calendar's open menu, if any.
    virtual void cancelActionMenuTracking() = 0;
    virtual QObject* monthSegmentedControl() const = 0;
    virtual QObject* yearSegmentedControl() const = 0;
    virtual QObject* todayButton() const = 0;
    // The calendar view (for menus and for placing editors); none in tests
    // that draw nothing.
    virtual CalendarView* calendarView() const = 0;
};

struct MainCalendarServices {
    // None: the shared store and device event store.
    MainCalendarStore* store = nullptr;
    DeviceEventRequests* deviceEvents = nullptr;
    // None: no unsaved edits.
    const UnsavedCustodyEventsSource* unsavedEvents = nullptr;
    // None: the stand-ins, which show nothing.
    CustodyEventPresenter* eventEditor = nullptr;
    DeviceEventPresenter* deviceEventViewer = nullptr;
    // None: the desktop's.
    UrlOpener* urlOpener = nullptr;
    // None: QApplication::beep.
    std::function<void()> beep;
    SettingsStore settings = SettingsStore::standard();
    // None: the built-in holidays of the locale's region.
    std::shared_ptr<InternalHolidayStore> holidayStore;
};

class MainCalendarViewController : public QObject,
                                   public MainCalendarItem,
                                   public CalendarViewDelegate {
    Q_OBJECT

public:
    static QString deviceEventRequestIdentifier() { return QStringLiteral("MainCalendar"); }

    explicit MainCalendarViewController(MainCalendarServices services = {},
                                        QObject* parent = nullptr);
    ~MainCalendarViewController() override;

    // --- MainCalendarItem

    // The navigation strip and the calendar; made and loaded on first use.
    QWidget* calendarPane() override;
    void modifiedCustodyEventsDidChange() override;
    void createCustodyEventFromToolbar(CustodyEventType type) override;
    void handleAppMenuShowPreviousMonth() override { showMonth(-1); }
    void handleAppMenuShowNextMonth() override { showMonth(1); }

    // Loads the first page into the view and starts observing (the pane
    // calls it; tests pass a view of their own). The view must outlive the
    // controller or be detached with viewDidUnload first.
    void viewDidLoad(MainCalendarView* view);
    void viewDidUnload();
    MainCalendarView* view() const { return m_view; }

    // --- the page

    foundation::Date keyDate() const { return m_keyDate; }
    void setKeyDate(foundation::Date date);
    // The page's span for the key date in the calendar.
    CalendarSpan calendarSpan(const foundation::Calendar& calendar) const;
    const std::vector<CustodyPerson>& designatedPersons() const { return m_designatedPersons; }
    const std::vector<CustodyEvent>& custodyEvents() const { return m_custodyEvents; }
    const std::vector<DeviceEvent>& deviceEvents() const { return m_deviceEvents; }
    const SelectionContainer& selectionContainer() const { return m_selection; }
    const std::optional<QString>& lastPersistentContentChangeToken() const { return m_lastToken; }
    // The unsaved edits of open editors (empty without a source).
    QHash<QString, CustodyEvent> modifiedCustodyEventsByIdentifier() const;

    void reloadCustodyContent();
    // Reads again only the events of the identifiers and puts them where a
    // full read would (the persons stay).
    void reloadCustodyEvents(const QStringList& identifiers);
    void reloadDeviceEvents();
    void reloadCalendar();

    // The month and year controls and the "TODAY" button; any other sender
    // logs "Unsupported sender" and changes nothing.
    void handleChangeKeyDateAction(QObject* sender);
    // The key date plus months, the day kept where the month has it.
    void showMonth(int months);

    void handleCloudKitStoreDidChange();
    void handleMainSourceListSettingsDidChange();
    void handleInternalHolidayStoreDidChange();
    // The device event store's answer, on the main thread.
    void deviceEventsDidArrive(std::vector<DeviceEvent> events);

    // --- selection and new events (MainCalendarViewControllerSelection.cpp)

    // Replaces the selection by the custody and device events among the
    // contexts, then rebuilds the page.
    virtual void updateSelection(const std::vector<std::any>& contexts);
    // What a left press on the elements (in map order) selects or opens;
    // false lets the view offer the menu.
    virtual bool commitSelection(const std::vector<DrawingElement>& elements);
    // The "ADD EVENT" items and the toolbar: a new event of the type, opened
    // in the editor.
    virtual void handleCreateCustodyEvent(CustodyEventType type);

    // Written by the view before it asks for a menu and by the toolbar.
    std::optional<foundation::Date> lastPointedDate() const { return m_lastPointedDate; }
    void setLastPointedDate(std::optional<foundation::Date> date) override {
        m_lastPointedDate = date;
    }

    // --- menus (MainCalendarViewControllerMenus.cpp)

    // The menu of the elements under the point and the pointed date; none
    // for no menu.
    virtual std::optional<MenuModel> menuForElements(const std::vector<DrawingElement>& elements,
                                                     std::optional<foundation::Date> pointedDate);
    // The shown menu, made from menuForElements.
    virtual QMenu* makeActionMenu(const std::vector<DrawingElement>& elements,
                                  std::optional<foundation::Date> pointedDate, QWidget* parent);

    // --- CalendarViewDelegate

    bool calendarViewCommitSelection(CalendarView* view,
                                     const std::vector<DrawingElement>& elements) override;
    QMenu* calendarViewMenu(CalendarView* view, const std::vector<DrawingElement>& elements,
                            std::optional<foundation::Date> pointedDate) override;

    // --- services, for the selection and menu code

    MainCalendarStore& store() const { return *m_services.store; }
    CustodyEventPresenter& eventEditor() const { return *m_services.eventEditor; }
    DeviceEventPresenter& deviceEventViewer() const { return *m_services.deviceEventViewer; }
    UrlOpener& urlOpener() const { return *m_services.urlOpener; }
    const SettingsStore& settings() const { return m_services.settings; }
    // The source list settings, or the empty record.
    MainSourceListSettings sourceListSettings() const;
    void beep() const { m_services.beep(); }
    // The widget editors and viewers are placed by; none without a view.
    QWidget* presentingWidget() const;
    // What the click and menu code reaches, holding the controller weakly.
    CalendarActionServices calendarActionServices();

protected:
    SelectionContainer m_selection;

private:
    void cancelActionMenuTracking();
    void reloadAll();

    MainCalendarServices m_services;
    std::unique_ptr<MainCalendarStore> m_ownStore;
    std::unique_ptr<DeviceEventRequests> m_ownDeviceEvents;
    std::unique_ptr<CustodyEventPresenter> m_ownEditor;
    std::unique_ptr<DeviceEventPresenter> m_ownViewer;
    std::unique_ptr<UrlOpener> m_ownOpener;

    MainCalendarView* m_view = nullptr;
    QPointer<MainCalendarPane> m_pane;
    foundation::Date m_keyDate;
    std::optional<QString> m_lastToken;
    // The bar label texts of the stored events, kept across page builds
    // until the event changes (or every event may have: a change the store
    // does not name, another label style, locale or time zone).
    QHash<QString, std::shared_ptr<CalendarEntry::BarLabelTexts>> m_barLabelTexts;
    // What the kept texts were made with.
    struct BarLabelTextsTerms {
        BarLabelStyle style;
        QString locale;
        QString timeZone;
        bool operator==(const BarLabelTextsTerms&) const = default;
    };
    std::optional<BarLabelTextsTerms> m_barLabelTextsTerms;
    std::vector<CustodyPerson> m_designatedPersons;
    std::vector<CustodyEvent> m_custodyEvents;
    std::vector<DeviceEvent> m_deviceEvents;
    std::optional<foundation::Date> m_lastPointedDate;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
    bool m_requestRegistered = false;
};
