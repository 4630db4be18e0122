#pragma once

// The running application: the launch sequence, the wait for the journal to
// load, the one place that decides whether the application may quit, the
// application's links and notifications, and the support message.
//
// Quitting: the Quit action and the close of the last window both ask
// shouldTerminate(), then (through the main window's close) every window
// that closes with the main window. A quit refused by a window is silent and
// leaves the windows open, so the process is never left running without a
// window. A quit that only waits for the sync loop is kept: a delayed pass
// starts at once, and the application quits as soon as no pass runs (the
// wait is checked every `quitWaitInterval`).
//
// When the journal cannot be opened, a window names the reason and offers
// "Try again" (another pass, whose load completes the launch) and "Quit".

#include "app/common/ShellInterfaces.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/shell/AppLaunchSettings.h"
#include "app/shell/MainMenu.h"
#include "app/shell/UserInteractionIntent.h"

#include "core/SettingsStore.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class BackgroundServiceStore;

// At the end of the run: cancels the background operations and waits for
// the running ones while still answering their calls to the main thread, so
// the process never ends under a working thread.
void finishBackgroundOperations(BackgroundServiceStore& store);

// Runs the work once the window has drawn its first frame (a turn of the
// event loop after its first paint), or after the limit when it is not
// drawn by then; at once without a window. For work the first frame does
// not need, which would otherwise compete with it for the processor.
void runAfterFirstFrame(QWidget* window, std::function<void()> work, int limitMilliseconds = 3000);

struct AppDelegateServices {
    SyncPassState* sync = nullptr;
    CustodyEventPresenter* eventEditor = nullptr;
    // The month calendar's device event viewer; none: its stand-in.
    DeviceEventPresenter* deviceEventViewer = nullptr;
    WelcomePresenter* welcome = nullptr;
    UrlOpener* urlOpener = nullptr;
    // The stored event with its attachments.
    std::function<std::optional<CustodyEvent>(const QString& identifier)> eventWithIdentifier;
    // Run once the launch checks passed, before the first pass: creates the
    // store and connects its load reports to the delegate.
    std::function<void()> prepareStore;
    // Queues the background operations.
    std::function<void()> startBackgroundOperations;
    // Runs the downgrade alert; true when the user asked for the download page.
    std::function<bool(const QString& explanation)> runLowerAppVersionAlert;
    std::function<void()> beep;
    // Whether a modal window is shown.
    std::function<bool()> isShowingModal;
    // Ends the event loop.
    std::function<void()> quit;
    SettingsStore store = SettingsStore::standard();
    QString version;
    // "FIX ISSUE" of the status bar opens it on the cloud-sync tab.
    PreferencesPresenter* preferences = nullptr;
    // The main window's panes, made when the window is; by default the
    // application's own over the shared store: the sidebar, the month
    // calendar (with the open editors' unsaved edits) and the status bar;
    // the timelines come from makeTimelinePane (empty lists without it).
    // And what its toolbar opens. Closing it quits.
    std::function<MainWindowParts()> makeMainWindowParts;
    // The diary or the reminders list of the details tabs.
    std::function<TimelinePane*(DetailsContentMode content)> makeTimelinePane;
    MainWindowServices mainWindowServices;
};

class AppDelegate : public QObject {
    Q_OBJECT

public:
    enum class LaunchOutcome { proceed, terminate };

    static constexpr int calendarViewTimerInterval = 300 * 1000;  // ms
    static QString calendarViewTimeElapsedNotification();
    // The notification action of a click on the notification itself.
    static QString defaultActionIdentifier() { return QStringLiteral("default"); }

    // The downgrade alert: the download-page button is the default (Return),
    // "Close" answers Escape.
    static std::unique_ptr<QMessageBox> makeLowerAppVersionAlert(const QString& explanation);

    // Services left unset get the application's own: the desktop opener,
    // stand-in presenters, a message box, QApplication's beep, modal state
    // and quit.
    explicit AppDelegate(AppDelegateServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch: rating bookkeeping, launch checks (the instance guard's
    // answer is given), first pass, calendar timer. On `terminate` the caller
    // ends the process.
    LaunchOutcome applicationDidFinishLaunching(bool anotherInstanceIsRunning);
    // From the sync loop: the journal loaded (completes the launch once), or
    // could not be loaded (shows why, unless the launch completed already).
    void storeDidLoad();
    void storeDidFailToLoad(const QString& reason);

    bool shouldTerminate() const;
    // Quits when shouldTerminate() allows it; else, when the sync loop is
    // what waits, quits once it is idle.
    bool requestQuit();
    // A quit waits for the sync loop.
    bool isQuitPending() const { return m_quitWhenSyncIdle.isActive(); }
    static constexpr int quitWaitInterval = 100;  // ms
    void applicationWillTerminate();

    // Links: only the first is used; files are refused.
    void openURLs(const QList<QUrl>& urls);
    void openPendingURL(bool isFinalAttempt);
    std::optional<QUrl> pendingURLToOpen() const { return m_pendingURLToOpen; }

    void didReceiveNotificationResponse(const QVariantMap& userInfo,
                                        const QString& actionIdentifier);
    // A push from the sync server, by its subscription.
    void didReceiveRemoteNotification(const QString& subscriptionID);
    void didFailToRegisterForRemoteNotifications(const QString& reason);
    // After the sharing dialog stored an accepted share.
    void userDidAcceptShare();

    QString supportEmailBody() const;
    void composeSupportEmail();

    QMainWindow* mainWindow() const { return m_mainWindow; }
    MainWindowController* mainWindowController() const {
        return qobject_cast<MainWindowController*>(m_mainWindow.data());
    }
    QWidget* storeErrorWindow() const { return m_storeErrorWindow; }
    const QTimer& calendarViewTimer() const { return m_calendarViewTimer; }
    bool hasCompletedLaunch() const { return m_launchCompleted; }
    // Brings the shown window forward (a later start handed over), with the
    // launcher's activation token when the later start had one (best effort:
    // the compositor decides).
    void activate(const QString& activationToken = {});
    // The argument that carries the launcher's activation token to the
    // running instance ("--activation-token=<token>"), from
    // XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID; empty without one.
    static QString activationTokenArgument();
    static QString activationTokenFromArguments(const QStringList& arguments);

signals:
    // The main window exists: the menu bar can be attached.
    void mainWindowCreated(QMainWindow* window);

protected:
    virtual void completeLaunching();
    virtual void initializeAndShowMainWindow();
    // The panes of the main window.
    MainWindowParts makeMainWindowParts();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool shouldDefer(UserInteractionIntent intent) const;
    void perform(UserInteractionIntent intent, const QUrl& url);
    void bringMainWindowForward();
    void watchClose(QWidget* window);
    // Starts a delayed pass now and quits once no pass runs.
    void quitWhenSyncIsIdle();

    AppDelegateServices m_services;
    std::unique_ptr<UrlOpener> m_ownOpener;
    std::unique_ptr<CustodyEventPresenter> m_ownEditor;
    std::unique_ptr<WelcomePresenter> m_ownWelcome;
    QPointer<QMainWindow> m_mainWindow;
    QPointer<QWidget> m_storeErrorWindow;
    std::optional<QUrl> m_pendingURLToOpen;
    QTimer m_calendarViewTimer;
    QTimer m_quitWhenSyncIdle;
    bool m_launchCompleted = false;
};
