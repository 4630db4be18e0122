#pragma once

// The viewer of one device calendar event: a small floating window, transient
// for the window it was opened from, that shows the event's title and dates,
// its notes and its link, read-only, with one toolbar action, "IMPORT", which
// makes a new parenting-time event of it and opens that, unsaved, in the
// event editor.
//
// At most one viewer per event (its calendar, entry and occurrence); asking
// again brings it to the front, and a second event's viewer opens beside
// the first. The viewer follows the device calendars and closes when its
// event is gone or calendar access was withdrawn, and closes with the main
// window.
//
// What the window shows comes from other people's calendars: the link opens
// only through the user link opener (web, mail and this application's own
// links), and very long titles and notes are shown cut.

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/common/ShellInterfaces.h"

#include "core/CustodyPerson.h"
#include "core/SettingsStore.h"
#include "devicecalendars/DeviceEvent.h"
#include "ui/DetailsTableViewController.h"
#include "ui/GenericTableViewCell.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class DeviceEventViewController;
#include <QPushButton>
class QToolBar;

struct DeviceEventViewerServices {
    // Opens the imported event in the editor; none beeps.
    CustodyEventPresenter* eventEditor = nullptr;
    // Opens the event's link; none: nothing opens.
    UrlOpener* linkOpener = nullptr;
    // The persons that the last-used values are matched against; none: the
    // shared store's.
    std::function<std::vector<CustodyPerson>()> persons;
    // The event read again from its calendar; none when it is gone or
    // access was withdrawn. None: the shared device event store.
    std::function<std::optional<DeviceEvent>(const DeviceEvent&)> refreshedDeviceEvent;
    SettingsStore settings = SettingsStore::standard();
    std::function<void()> beep;
};

// The window of one viewer.
class DeviceEventViewerWindow : public QWidget, public ClosableWhenMainWindowCloses {
    Q_OBJECT
public:
    DeviceEventViewerWindow(QWidget* parent, const DeviceEvent& event,
                            DeviceEventViewerServices services, int defaultHeight);
    DeviceEventViewController* controller() const { return m_controller; }
    QToolBar* toolbar() const { return m_toolbar; }
    void closeWithMainWindow() override;
    bool isClosed() const { return m_isClosed; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DeviceEventViewController* m_controller;
    QToolBar* m_toolbar;
    bool m_isClosed = false;
};

class DeviceEventViewController : public DetailsTableViewController,
                                  public TableViewCellDynamicConfigurator {
    Q_OBJECT
public:
    static constexpr int viewWidth = 340;
    // Imports need at least this long an event.
    static constexpr double minimumImportDuration = 300;
    // The longest title and notes the window shows.
    static constexpr qsizetype maximumShownTitleLength = 500;
    static constexpr qsizetype maximumShownNotesLength = 18000;

    // Brings the event's viewer to the front, making it when there is none;
    // false when no window was shown.
    static bool beginPresentingInWindow(const DeviceEvent& event, QWidget* view,
                                        const DeviceEventViewerServices& services);
    // A new viewer window for the event on the screen of the view's window.
    static DeviceEventViewerWindow* newWindow(const DeviceEvent& event, QWidget* view,
                                              const DeviceEventViewerServices& services);
    static QList<DeviceEventViewController*> openViewerControllers();
    // Whether two records stand for the same calendar entry and occurrence.
    static bool isSameDeviceEvent(const DeviceEvent& a, const DeviceEvent& b);
    // The event read again from the shared device event store.
    static std::optional<DeviceEvent> refreshedFromSharedStore(const DeviceEvent& event);
    // The dates as the title row shows them: dates only for a whole-day
    // event, whose last day is the day before its end.
    static QString datesText(const DeviceEvent& event);

    DeviceEventViewController(const DeviceEvent& event, DeviceEventViewerServices services,
                              int defaultHeight, DeviceEventViewerWindow* window);
    ~DeviceEventViewController() override;

    const DeviceEvent& deviceEvent() const { return m_deviceEvent; }
    DeviceEventViewerWindow* window() const { return m_window; }
    QPushButton* importAsParentingTimeButton() const { return m_importButton; }

    QSize contentSize() const override { return {viewWidth, m_defaultHeight}; }
    QString columnIdentifier() const override {
        return QStringLiteral("DeviceEventViewController.Column");
    }
    std::vector<GenericTableItemPtr> newTableItems() override;
    void configureCell(GenericTableViewCell* cell, const GenericTableItem& item) override;

    // The import rule: at least five minutes, neither a social network's
    // event nor one this application exported.
    bool isImportPermitted() const;
    void handleImportAsCustodyEvent();
    void handleDeviceEventStoreDidChange();
    // Opens the link through the link opener.
    void openLink();

private:
    friend class DeviceEventViewerWindow;
    void setImportButton(QPushButton* button);
    bool hasLinkRow() const;
    void closeWindow();

    DeviceEvent m_deviceEvent;
    DeviceEventViewerServices m_services;
    int m_defaultHeight;
    DeviceEventViewerWindow* m_window;
    QPointer<QPushButton> m_importButton;
    std::uint64_t m_observer = 0;
};

// The month calendar's viewer.
class DeviceEventViewerPresenter : public DeviceEventPresenter {
public:
    explicit DeviceEventViewerPresenter(DeviceEventViewerServices services)
        : m_services(std::move(services)) {}
    bool beginPresentingInWindow(const DeviceEvent& event, QWidget* parent) override;

private:
    DeviceEventViewerServices m_services;
};
