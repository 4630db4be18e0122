// The desktop application's entry: puts the shell together and runs it.

#include "app/account/SharePresenter.h"
#include "app/account/SyncWiring.h"
#include "app/common/DeviceCalendarAccessPrompt.h"
#include "app/common/UserLinkOpener.h"
#include "app/editor/CustodyEventEditorPresenter.h"
#include "app/instance/SingleInstance.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/mainwindow/WelcomeViewController.h"
#include "app/preferences/PreferencesViewController.h"
#include "app/reportworkspace/ReportViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CloudKitStorePassState.h"
#include "app/shell/MainMenu.h"
#include "app/shell/UserInteractionIntent.h"
#include "app/deviceevent/DeviceEventViewController.h"
#include "app/timelines/DiaryViewController.h"
#include "app/people/FamilyViewController.h"
#include "app/timelines/RemindersViewController.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "database/CloudKitStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/cloud/PostgresCloud.h"
#include "platform/foundation/Environment.h"
#include "services/BackgroundServiceStore.h"
#include "sync/CloudKitStoreSync.h"
#include "sync/NetworkMonitor.h"

#include <QApplication>
#include <QMenuBar>
#include <QScopeGuard>

namespace {

// The toolbar's share item follows the store; it opens the sharing dialog
// at the share button (the window itself stands for a missing button).
class StoreSharingPresenter : public SharingPresenter {
public:
    bool canPresentPrivateMasterSharingService() const override {
        return CloudKitStoreSync::shared().canPresentPrivateMasterSharingService();
    }
    void presentPrivateMasterSharingService(QWidget* anchor) override {
        if (!anchor || !SharePresenter::presentPrivateMasterSharingService(
                           anchor->window(), anchor->isWindow() ? nullptr : anchor)) {
            QApplication::beep();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvinta 2"));
    QApplication::setOrganizationName(QStringLiteral("tovquel"));
    QApplication::setDesktopFileName(QStringLiteral("corvinta2"));
    // Quitting is the delegate's decision (it may refuse while a pass runs).
    QApplication::setQuitOnLastWindowClosed(false);
    Localization::useLanguage(foundation::Environment::locale().languageCode());

    // One instance per user: a later start hands its link to the running one.
    const QStringList arguments = QApplication::arguments().mid(1);
    SingleInstance instance;
    QStringList handOver = arguments;
    if (const QString token = AppDelegate::activationTokenArgument(); !token.isEmpty()) {
        handOver << token;
    }
    const SingleInstance::Role role = instance.start(handOver);
    if (role == SingleInstance::Role::failed) {
        return 1;
    }

    CloudKitStorePassState passState;
    // The family window (persons).
    FamilyWindowPresenter persons;
    AppDelegate* delegate = nullptr;
    WelcomeServices welcomeServices;
    welcomeServices.persons = &persons;
    welcomeServices.composeSupportEmail = [&delegate] { delegate->composeSupportEmail(); };
    WelcomeWindowPresenter welcome(std::move(welcomeServices));
    AppDelegateServices services;
    services.sync = &passState;
    services.welcome = &welcome;
    services.eventWithIdentifier = [](const QString& identifier) {
        return CloudKitStore::shared().event(identifier, true);
    };
    // The background work (report, spreadsheet, widgets, reminders) starts
    // once the main window's first frame is on the screen.
    services.startBackgroundOperations = [&delegate] {
        runAfterFirstFrame(delegate ? delegate->mainWindow() : nullptr,
                           [] { BackgroundServiceStore::shared().startAllOperations(); });
    };
    // The one opener of the links users and peers wrote.
    DesktopUrlOpener desktopLinks;
    UserLinkOpener linkOpener(
        {.desktop = &desktopLinks,
         .openApplicationLink = [&delegate](const QUrl& url) { delegate->openURLs({url}); },
         .beep = [] { QApplication::beep(); }});
    // The event editor.
    StoreReviewRequester reviewRequester;  // the desktop has no store review
    CustodyEventEditorServices editorServices;
    editorServices.model.linkOpener = &linkOpener;
    editorServices.model.reviewRequester = &reviewRequester;
    editorServices.mainWindow = [&delegate]() -> QWidget* {
        return delegate ? delegate->mainWindow() : nullptr;
    };
    CustodyEventEditorPresenter eventEditor(std::move(editorServices));
    services.eventEditor = &eventEditor;
    // The month calendar's device event viewer: its import opens the editor.
    DeviceEventViewerPresenter deviceEventViewer(
        {.eventEditor = &eventEditor, .linkOpener = &linkOpener});
    services.deviceEventViewer = &deviceEventViewer;
    // The diary and the reminders of the main window's details tabs.
    services.makeTimelinePane = [&eventEditor,
                                 &linkOpener](DetailsContentMode content) -> TimelinePane* {
        TimelineServices timeline;
        timeline.eventEditor = &eventEditor;
        timeline.linkOpener = &linkOpener;
        // Each list reads every event it shows: not before the main window's
        // first frame.
        timeline.scheduleFirstFetch = [](QWidget* list, std::function<void()> fetch) {
            runAfterFirstFrame(list, std::move(fetch));
        };
        if (content == DetailsContentMode::reminders) {
            return new RemindersViewController(std::move(timeline));
        }
        return new DiaryViewController(std::move(timeline));
    };
    MainMenu* mainMenu = nullptr;
    StoreSharingPresenter sharing;
    services.mainWindowServices.persons = &persons;
    // The report window, from the toolbar's report item.
    ReportWindowPresenter report(ReportWorkspaceSources::application());
    services.mainWindowServices.report = &report;
    services.mainWindowServices.sharing = &sharing;
    services.mainWindowServices.presentSpreadsheet = [&mainMenu](const QUrl& url, QWidget* window) {
        if (mainMenu) {
            mainMenu->presentSpreadsheetSavePanel(url, window);
        }
    };
    KeyringSecretStore keyring;
    services.prepareStore = [&delegate, &passState, &keyring] {
        NetworkMonitor::shared().startMonitoringNetwork();
        CloudKitStore& store = CloudKitStore::shared();
        SyncWiring::install(store, keyring);
        // The device calendars: every place that asks for access (the
        // sidebar, the calendar panes, the export rule editor) reaches the
        // user's question; open them when access was given, and bring the
        // stored calendar choices in line with what the desktop has now.
        DeviceCalendarAccessPrompt::install();
        DeviceEventStore::shared().validateUserSettingsInitializingEventStoreIfRequired();
        store.launchCompletionHandler = [&delegate] { delegate->storeDidLoad(); };
        passState.onLoadFailure = [&delegate](const QString& reason) {
            delegate->storeDidFailToLoad(reason);
        };
    };
    // The preferences window (application menu, and "FIX ISSUE" on its
    // cloud sync tab); its sync pane opens the account and sharing dialogs.
    PreferencesWindowPresenter preferences(standardPreferencesServices(keyring));
    services.preferences = &preferences;
    delegate = new AppDelegate(std::move(services), &app);
    // The menu bar.
    DesktopUrlOpener opener;
    MainMenuServices menuServices;
    menuServices.sync = &passState;
    menuServices.persons = &persons;
    menuServices.preferences = &preferences;
    menuServices.urlOpener = &opener;
    menuServices.spreadsheetURL = [] { return BackgroundServiceStore::shared().spreadsheetURL(); };
    menuServices.mainWindow = [&delegate]() -> QWidget* { return delegate->mainWindow(); };
    menuServices.composeSupportEmail = [&delegate] { delegate->composeSupportEmail(); };
    menuServices.quit = [&delegate] { delegate->requestQuit(); };
    menuServices.helpTopics = readBundledHelpTopics();
    MainMenu menu(std::move(menuServices));
    mainMenu = &menu;
    // The delegate's windows go while the application and everything they
    // use still stand: left to ~QApplication, they would be torn down after
    // the window system connection is gone.
    const auto deleteDelegate = qScopeGuard([&delegate] {
        delete delegate;
        delegate = nullptr;
    });
    QObject::connect(delegate, &AppDelegate::mainWindowCreated, &menu,
                     [&menu](QMainWindow* window) {
                         menu.attach(window->menuBar());
                         menu.updateAll();
                         menu.registerObservers();
                     });
    if (delegate->applicationDidFinishLaunching(role == SingleInstance::Role::secondary) ==
        AppDelegate::LaunchOutcome::terminate) {
        return 0;
    }
    QObject::connect(&instance, &SingleInstance::argumentsReceived, delegate,
                     [delegate](const QStringList& handedOver) {
                         delegate->activate(AppDelegate::activationTokenFromArguments(handedOver));
                         if (const QList<QUrl> urls = urlsFromArguments(handedOver);
                             !urls.isEmpty()) {
                             delegate->openURLs(urls);
                         }
                     });
    if (const QList<QUrl> urls = urlsFromArguments(arguments); !urls.isEmpty()) {
        delegate->openURLs(urls);
    }
    const int status = app.exec();
    finishBackgroundOperations(BackgroundServiceStore::shared());
    return status;
}
