#pragma once

// What the application shell needs of parts that live elsewhere: the sync
// loop's pass state, the windows of later subsystems, and the desktop's
// link opener. The executable puts the real ones together; tests record.

#include "core/CustodyEvent.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;
struct DeviceEvent;

// The sync loop as the shell sees it.
class SyncPassState {
public:
    virtual ~SyncPassState() = default;
    // A pass runs.
    virtual bool isRunning() const = 0;
    // A delayed pass is scheduled and not cancelled.
    virtual bool hasPendingDelayedPass() const = 0;
    virtual void cancelPending() = 0;
    // Starts a pass with no user decision; the first one loads the store.
    virtual void startPass() = 0;
    // Whether the user turned synchronisation off.
    virtual bool isSynchronizationTurnedOff() const = 0;
    // The last pass's error, described for the user; none without one.
    virtual std::optional<QString> lastSyncErrorDescription() const = 0;
};

// A window of another subsystem, opened (or brought to the front when it is
// open already) by its presenter. False when no window was shown.
class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;
    virtual bool beginPresentingInWindow(QWidget* parent) = 0;
};

class CustodyEventPresenter {
public:
    // What a newly opened editor does once shown; an editor already open
    // for the event is only brought to the front.
    enum class StartupOption {
        // Scrolls to the repeat-until date and gives its field the focus.
        focusOnRepeatUntilDate
    };

    virtual ~CustodyEventPresenter() = default;
    virtual bool beginPresentingInWindow(const CustodyEvent& event, QWidget* parent) = 0;
    // The same with start-up options; a presenter that has none to apply
    // opens the editor as beginPresentingInWindow does.
    virtual bool beginPresentingInWindowWithOptions(const CustodyEvent& event, QWidget* parent,
                                                    const QList<StartupOption>& options) {
        Q_UNUSED(options);
        return beginPresentingInWindow(event, parent);
    }
};

// The viewer of one device calendar event (opened, or brought to the front
// when it shows that event already). False when no window was shown.
class DeviceEventPresenter {
public:
    virtual ~DeviceEventPresenter() = default;
    virtual bool beginPresentingInWindow(const DeviceEvent& event, QWidget* parent) = 0;
};

class WelcomePresenter : public WindowPresenter {
public:
    // No event stored, and no caregiver or no child among the persons.
    virtual bool needsPersonsSetup() const = 0;
};

// Until the subsystem lands: prints "Error in <type>.beginPresentingInWindow:
// <reason>" and shows nothing.
class WindowPresenterStandIn : public WindowPresenter {
public:
    WindowPresenterStandIn(QString typeName, QString reason);
    bool beginPresentingInWindow(QWidget* parent) override;

private:
    QString m_typeName;
    QString m_reason;
};

class CustodyEventPresenterStandIn : public CustodyEventPresenter {
public:
    bool beginPresentingInWindow(const CustodyEvent& event, QWidget* parent) override;
};

class WelcomePresenterStandIn : public WelcomePresenter {
public:
    bool needsPersonsSetup() const override { return false; }
    bool beginPresentingInWindow(QWidget* parent) override;
};

// Opens links (web pages, the user guide, "mailto:") with the desktop.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};

// A web page (an http or https link, or a local HTML file such as the user
// guide) opens only where the desktop has a web browser; without one the
// answer is false at once, rather than a launcher failing unseen.
class DesktopUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;

    static bool isWebPage(const QUrl& url);
    // A browser in $BROWSER, a default program for HTML or web links (as
    // xdg-mime answers), or a known browser on the PATH.
    static bool desktopHasWebBrowser();
};

// The content of a window that can print what it shows.
class PrintableContentController {
public:
    virtual ~PrintableContentController() = default;
    // The rendered content, or none while nothing can be printed.
    virtual std::optional<QUrl> renderedReportURL() const = 0;
    virtual void handlePrintReport() = 0;
    // "tovquel.printableContentDidChangeNotification"
    static QString printableContentDidChangeNotification();
};

// The content of a window that shows a month calendar.
class NavigableCalendarController {
public:
    virtual ~NavigableCalendarController() = default;
    virtual void handleAppMenuShowPreviousMonth() = 0;
    virtual void handleAppMenuShowNextMonth() = 0;
};

class PreferencesPresenter {
public:
    virtual ~PreferencesPresenter() = default;
    // Opens the window (or fronts it) on the tab.
    virtual bool beginPresentingInWindow(QWidget* parent, const QString& tabIdentifier) = 0;
};

// "tovquel.calendarViewTimeElapsedNotification": posted by the shell every
// 300 seconds so that calendars redraw as time passes.
QString calendarViewTimeElapsedNotification();
