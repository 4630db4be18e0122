#include "app/shell/AppDelegate.h"

#include "app/common/AppLinks.h"
#include "app/common/AppRatingSettings.h"
#include "app/common/UserActionsCoordinator.h"
#include "app/maincalendar/MainCalendarViewController.h"
#include "app/mainwindow/StatusBarView.h"
#include "app/sidebar/MainSourceListView.h"

#include "core/AppVersion.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "report/ReportSettings.h"
#include "services/BackgroundServiceStore.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

constexpr const char* thisFile = "AppDelegate.swift";

// Return tries again (the default button); Escape and the close button ask
// to quit, and the window stays when quitting is refused.
class StoreErrorWindow : public QDialog {
public:
    std::function<void()> onQuit;
    void reject() override {
        if (onQuit) {
            onQuit();
        }
    }
};

bool runLowerAppVersionMessageBox(const QString& explanation) {
    std::unique_ptr<QMessageBox> alert = AppDelegate::makeLowerAppVersionAlert(explanation);
    alert->exec();
    return alert->clickedButton() == alert->defaultButton();
}

}  // namespace

std::unique_ptr<QMessageBox> AppDelegate::makeLowerAppVersionAlert(const QString& explanation) {
    auto alert = std::make_unique<QMessageBox>();
    alert->setIcon(QMessageBox::Critical);
    alert->setText(
        localized(QStringLiteral("CURRENTLY INSTALLED VERSION IS LOWER THAN MINIMUM ALLOWED")));
    alert->setInformativeText(explanation);
    QPushButton* download =
        alert->addButton(localized(QStringLiteral("CORVINTA 2 WEB SITE")), QMessageBox::AcceptRole);
    QPushButton* close =
        alert->addButton(localized(QStringLiteral("CLOSE")), QMessageBox::RejectRole);
    download->setAccessibleName(download->text());
    close->setAccessibleName(close->text());
    alert->setDefaultButton(download);
    alert->setEscapeButton(close);
    return alert;
}

void finishBackgroundOperations(BackgroundServiceStore& store) {
    const std::array<foundation::OperationQueue*, 3> queues{
        &store.userInteractiveQueue(), &store.mediumPriorityQueue(), &store.lowestPriorityQueue()};
    for (foundation::OperationQueue* queue : queues) {
        queue->cancelAllOperations();
    }
    const auto busy = [&queues] {
        return std::any_of(queues.begin(), queues.end(), [](foundation::OperationQueue* queue) {
            return queue->operationCount() > 0;
        });
    };
    while (busy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    // The status records the last answers wrote reach the disk before the end.
    store.finishStatusSettingsWrites();
}

namespace {

// Watches a window for its first paint; runs the work a turn later, once.
class FirstFrameWork : public QObject {
public:
    FirstFrameWork(QWidget* window, std::function<void()> work, int limitMilliseconds)
        : QObject(window), m_work(std::move(work)) {
        window->installEventFilter(this);
        QTimer::singleShot(limitMilliseconds, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            // The frame is painted and flushed before queued calls run.
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run() {
        if (!m_work) {
            return;
        }
        const std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        parent()->removeEventFilter(this);
        deleteLater();
        work();
    }

    std::function<void()> m_work;
};

}  // namespace

void runAfterFirstFrame(QWidget* window, std::function<void()> work, int limitMilliseconds) {
    if (!work) {
        return;
    }
    if (!window) {
        work();
        return;
    }
    new FirstFrameWork(window, std::move(work), limitMilliseconds);
}

QString AppDelegate::calendarViewTimeElapsedNotification() {
    return ::calendarViewTimeElapsedNotification();
}

AppDelegate::AppDelegate(AppDelegateServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    if (!m_services.urlOpener) {
        m_ownOpener = std::make_unique<DesktopUrlOpener>();
        m_services.urlOpener = m_ownOpener.get();
    }
    if (!m_services.eventEditor) {
        m_ownEditor = std::make_unique<CustodyEventPresenterStandIn>();
        m_services.eventEditor = m_ownEditor.get();
    }
    if (!m_services.welcome) {
        m_ownWelcome = std::make_unique<WelcomePresenterStandIn>();
        m_services.welcome = m_ownWelcome.get();
    }
    if (!m_services.runLowerAppVersionAlert) {
        m_services.runLowerAppVersionAlert = runLowerAppVersionMessageBox;
    }
    if (!m_services.beep) {
        m_services.beep = [] { QApplication::beep(); };
    }
    if (!m_services.isShowingModal) {
        m_services.isShowingModal = [] { return QApplication::activeModalWidget() != nullptr; };
    }
    if (!m_services.quit) {
        m_services.quit = [] { QCoreApplication::quit(); };
    }
    if (m_services.version.isEmpty()) {
        m_services.version = appVersion();
    }
    m_calendarViewTimer.setInterval(calendarViewTimerInterval);
    m_quitWhenSyncIdle.setInterval(quitWaitInterval);
    connect(&m_quitWhenSyncIdle, &QTimer::timeout, this, [this] {
        if (shouldTerminate()) {
            m_quitWhenSyncIdle.stop();
            requestQuit();
        } else {
            quitWhenSyncIsIdle();  // a pass that ended may have left a delayed one
        }
    });
    connect(&m_calendarViewTimer, &QTimer::timeout, this, [] {
        foundation::NotificationCenter::defaultCenter().post(calendarViewTimeElapsedNotification());
    });
}

AppDelegate::~AppDelegate() {
    delete m_storeErrorWindow.data();
    delete m_mainWindow.data();
}

AppDelegate::LaunchOutcome AppDelegate::applicationDidFinishLaunching(
    bool anotherInstanceIsRunning) {
    AppRatingSettings::recordAppInstallIfNeeded(m_services.version, m_services.store);
    const std::vector<AppLaunchResult> results =
        checkAppLaunch(anotherInstanceIsRunning, m_services.version, m_services.store);
    if (!results.empty()) {
        if (results.front() == AppLaunchResult::terminateDueToLowerAppVersion) {
            printLine(
                QStringLiteral("Currently installed app version is lower than minimum allowed"));
            const QString explanation =
                lowerAppVersionExplanation(m_services.version, m_services.store)
                    .value_or(QString());
            if (m_services.runLowerAppVersionAlert(explanation)) {
                m_services.urlOpener->openUrl(appLinkURL(AppLink::downloadPage, m_services.store));
            }
        }
        // A later start handed its link to the running instance already.
        return LaunchOutcome::terminate;
    }
    if (m_services.prepareStore) {
        m_services.prepareStore();
    }
    if (m_services.sync) {
        m_services.sync->startPass();
    }
    m_calendarViewTimer.start();
    return LaunchOutcome::proceed;
}

void AppDelegate::storeDidLoad() {
    if (m_launchCompleted) {
        return;
    }
    m_launchCompleted = true;
    if (m_storeErrorWindow) {
        m_storeErrorWindow->removeEventFilter(this);
        m_storeErrorWindow->deleteLater();
        m_storeErrorWindow = nullptr;
    }
    completeLaunching();
}

void AppDelegate::completeLaunching() {
    ReportSettings::normalizeStored(m_services.store);
    initializeAndShowMainWindow();
    if (m_services.welcome->needsPersonsSetup() &&
        !m_services.welcome->beginPresentingInWindow(m_mainWindow)) {
        m_services.beep();
    }
    if (m_services.startBackgroundOperations) {
        m_services.startBackgroundOperations();
    }
    openPendingURL(true);
}

MainWindowParts AppDelegate::makeMainWindowParts() {
    if (m_services.makeMainWindowParts) {
        return m_services.makeMainWindowParts();
    }
    MainWindowParts parts;
    StatusBarServices statusBar;
    statusBar.urlOpener = m_services.urlOpener;
    statusBar.preferences = m_services.preferences;
    statusBar.composeSupportEmail = [this] { composeSupportEmail(); };
    statusBar.beep = m_services.beep;
    statusBar.store = m_services.store;
    parts.statusBar = new StatusBarView(std::move(statusBar));

    MainSourceListServices sidebar;
    sidebar.personsWindow = m_services.mainWindowServices.persons;
    sidebar.eventEditor = m_services.eventEditor;
    sidebar.beep = m_services.beep;
    sidebar.store = m_services.store;
    parts.sourceList = new MainSourceListView(std::move(sidebar));

    MainCalendarServices calendar;
    calendar.unsavedEvents = &UserActionsCoordinator::shared();
    calendar.eventEditor = m_services.eventEditor;
    calendar.deviceEventViewer = m_services.deviceEventViewer;
    calendar.urlOpener = m_services.urlOpener;
    calendar.beep = m_services.beep;
    calendar.settings = m_services.store;
    // Lives as long as the delegate; its pane goes with the window.
    parts.calendar = new MainCalendarViewController(std::move(calendar), this);
    if (m_services.makeTimelinePane) {
        parts.diary = m_services.makeTimelinePane(DetailsContentMode::diary);
        parts.reminders = m_services.makeTimelinePane(DetailsContentMode::reminders);
    }
    return parts;
}

void AppDelegate::initializeAndShowMainWindow() {
    const MainWindowParts parts = makeMainWindowParts();
    MainWindowServices services = m_services.mainWindowServices;
    // Closing the main window is quitting: refused while a pass runs or a
    // delayed one is pending, and after every satellite window agreed.
    // A quit already waiting for the sync loop ends the application itself.
    services.shouldTerminate = [this] {
        if (!isQuitPending() && shouldTerminate()) {
            return true;
        }
        quitWhenSyncIsIdle();
        return false;
    };
    services.didClose = [this] {
        applicationWillTerminate();
        m_services.quit();
    };
    if (!services.beep) {
        services.beep = m_services.beep;
    }
    auto* window = new MainWindowController(parts, std::move(services));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const double f = (1.0 - 0.9) / 2;
        window->setGeometry(area.x() + int(f * area.width()), area.y() + int(f * area.height()),
                            int(0.9 * area.width()), int(0.9 * area.height()));
    }
    m_mainWindow = window;
    emit mainWindowCreated(window);
    window->show();
}

void AppDelegate::storeDidFailToLoad(const QString& reason) {
    if (m_launchCompleted) {
        return;
    }
    if (!m_storeErrorWindow) {
        auto* window = new StoreErrorWindow;
        window->onQuit = [this] { requestQuit(); };
        window->setWindowTitle(localized(QStringLiteral("CORVINTA 2 / APP STORE TITLE")));
        auto* layout = new QVBoxLayout(window);
        auto* title =
            new QLabel(localized(QStringLiteral("THE JOURNAL COULD NOT BE OPENED")), window);
        title->setObjectName(QStringLiteral("title"));
        auto* detail = new QLabel(window);
        detail->setObjectName(QStringLiteral("reason"));
        detail->setWordWrap(true);
        detail->setTextFormat(Qt::PlainText);
        auto* buttons = new QDialogButtonBox(window);
        QPushButton* retry = buttons->addButton(localized(QStringLiteral("TRY AGAIN")),
                                                QDialogButtonBox::AcceptRole);
        QPushButton* quit =
            buttons->addButton(localized(QStringLiteral("QUIT")), QDialogButtonBox::RejectRole);
        retry->setObjectName(QStringLiteral("tryAgain"));
        quit->setObjectName(QStringLiteral("quit"));
        retry->setAccessibleName(retry->text());
        quit->setAccessibleName(quit->text());
        retry->setDefault(true);
        retry->setAutoDefault(true);
        layout->addWidget(title);
        layout->addWidget(detail);
        layout->addWidget(buttons);
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_services.sync) {
                m_services.sync->startPass();
            }
        });
        connect(quit, &QPushButton::clicked, this, [this] { requestQuit(); });
        m_storeErrorWindow = window;
        watchClose(window);
    }
    if (auto* detail = m_storeErrorWindow->findChild<QLabel*>(QStringLiteral("reason"))) {
        detail->setText(reason);
    }
    m_storeErrorWindow->show();
    m_storeErrorWindow->raise();
    m_storeErrorWindow->activateWindow();
}

bool AppDelegate::shouldTerminate() const {
    if (!m_services.sync) {
        return true;
    }
    return !m_services.sync->isRunning() && !m_services.sync->hasPendingDelayedPass();
}

bool AppDelegate::requestQuit() {
    if (!shouldTerminate()) {
        quitWhenSyncIsIdle();
        return false;
    }
    m_quitWhenSyncIdle.stop();
    // Every window that closes with the main window may refuse first.
    if (MainWindowController* window = mainWindowController();
        window && !window->closeWindowsClosingWithMainWindow()) {
        return false;
    }
    applicationWillTerminate();
    m_services.quit();
    return true;
}

void AppDelegate::quitWhenSyncIsIdle() {
    if (!m_services.sync) {
        return;
    }
    // The changes a delayed pass would send go now rather than hold the
    // quit for the rest of the delay.
    if (!m_services.sync->isRunning() && m_services.sync->hasPendingDelayedPass()) {
        m_services.sync->cancelPending();
        m_services.sync->startPass();
    }
    m_quitWhenSyncIdle.start();
}

void AppDelegate::applicationWillTerminate() {
    m_calendarViewTimer.stop();
    m_quitWhenSyncIdle.stop();
}

void AppDelegate::watchClose(QWidget* window) { window->installEventFilter(this); }

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == m_storeErrorWindow.data()) {
        // Closing the shell's window quits; when quitting is refused, the
        // window stays, so the process always keeps a window.
        if (!requestQuit()) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

namespace {
const QString activationTokenPrefix = QStringLiteral("--activation-token=");
}

QString AppDelegate::activationTokenArgument() {
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty()) {
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    }
    return token.isEmpty() ? QString() : activationTokenPrefix + token;
}

QString AppDelegate::activationTokenFromArguments(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument.startsWith(activationTokenPrefix)) {
            return argument.mid(activationTokenPrefix.size());
        }
    }
    return {};
}

void AppDelegate::activate(const QString& activationToken) {
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    }
    QWidget* window =
        m_mainWindow ? static_cast<QWidget*>(m_mainWindow.data()) : m_storeErrorWindow.data();
    if (!window) {
        return;
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
}

// --- links ---------------------------------------------------------------------

namespace {
// For the process tests: when set, names a file to which every link handed
// to the application is appended, one a line, before it is acted on.
void recordReceivedLinks(const QList<QUrl>& urls) {
    const QString path = qEnvironmentVariable("CORVINTA_RECEIVED_LINKS_FILE");
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        return;
    }
    for (const QUrl& url : urls) {
        file.write(url.toEncoded() + '\n');
    }
}
}  // namespace

void AppDelegate::openURLs(const QList<QUrl>& urls) {
    recordReceivedLinks(urls);
    if (urls.isEmpty()) {
        LOG_ERROR_IN(thisFile, QStringLiteral("No URL"), QStringLiteral("application(_:open:)"));
        return;
    }
    const QUrl& url = urls.front();
    if (url.isLocalFile()) {
        LOG_ERROR_IN(thisFile, QStringLiteral("File URL is not expected"),
                     QStringLiteral("application(_:open:)"));
        return;
    }
    m_pendingURLToOpen = url;
    openPendingURL(false);
}

void AppDelegate::openPendingURL(bool isFinalAttempt) {
    if (!m_pendingURLToOpen) {
        return;
    }
    const QUrl url = *m_pendingURLToOpen;
    m_pendingURLToOpen.reset();
    const std::optional<UserInteractionIntent> intent = userInteractionIntent(url);
    if (!intent) {
        return;
    }
    if (shouldDefer(*intent)) {
        if (!isFinalAttempt) {
            m_pendingURLToOpen = url;
        }
        return;
    }
    if (m_services.isShowingModal()) {
        LOG_WARNING_IN(thisFile,
                       QStringLiteral("App is showing modal dialog. Ignoring URL: ") +
                           url.toString(QUrl::FullyEncoded),
                       QStringLiteral("openPendingURL(isFinalAttempt:)"));
        m_services.beep();
        return;
    }
    perform(*intent, url);
}

bool AppDelegate::shouldDefer(UserInteractionIntent intent) const {
    switch (intent) {
        case UserInteractionIntent::showCustodyEvent:
        case UserInteractionIntent::showCalendar:
        case UserInteractionIntent::showReminders:
            return !m_mainWindow || !m_mainWindow->centralWidget();
        case UserInteractionIntent::importMigratedVrlxFile:
        case UserInteractionIntent::importExternalVrlxFile:
        case UserInteractionIntent::promptForRatingIfApplicable:
            LOG_ERROR_IN(thisFile,
                         QStringLiteral("Unsupported userInteractionIntent: ") + caseNameOf(intent),
                         QStringLiteral("shouldDefer(_:)"));
            return true;
    }
    return true;
}

void AppDelegate::bringMainWindowForward() {
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void AppDelegate::perform(UserInteractionIntent intent, const QUrl& url) {
    switch (intent) {
        case UserInteractionIntent::showCalendar:
            bringMainWindowForward();
            return;
        case UserInteractionIntent::showReminders:
            bringMainWindowForward();
            if (MainWindowController* window = mainWindowController()) {
                window->showMainSplitDetailsContentReminders();
            }
            return;
        case UserInteractionIntent::showCustodyEvent: {
            const QString identifier = custodyEventIdentifier(url).value_or(QString());
            std::optional<CustodyEvent> event;
            if (m_services.eventWithIdentifier) {
                event = m_services.eventWithIdentifier(identifier);
            }
            if (!event) {
                LOG_ERROR_IN(thisFile, QStringLiteral("No custodyEvent"),
                             QStringLiteral("performUserInteractionIntentShowCustodyEvent(_:)"));
                return;
            }
            bringMainWindowForward();
            if (!m_services.eventEditor->beginPresentingInWindow(*event,
                                                                 m_mainWindow->centralWidget())) {
                m_services.beep();
            }
            return;
        }
        default:
            return;
    }
}

// --- notifications ---------------------------------------------------------------

void AppDelegate::didReceiveNotificationResponse(const QVariantMap& userInfo,
                                                 const QString& actionIdentifier) {
    const QVariant value = userInfo.value(QStringLiteral("url"));
    if (value.typeId() != QMetaType::QString) {
        return;
    }
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || !userInteractionIntent(url) ||
        actionIdentifier != defaultActionIdentifier()) {
        return;
    }
    m_pendingURLToOpen = url;
    openPendingURL(false);
}

void AppDelegate::didReceiveRemoteNotification(const QString& subscriptionID) {
    QMetaObject::invokeMethod(
        this,
        [this, subscriptionID] {
            if (m_services.sync &&
                (subscriptionID == QLatin1String("PrivateDatabaseSubscription.Version1") ||
                 subscriptionID == QLatin1String("SharedDatabaseSubscription.Version1"))) {
                m_services.sync->startPass();
            }
        },
        Qt::QueuedConnection);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const QString& reason) {
    LOG_ERROR_IN(
        thisFile, QStringLiteral("Unable to register for remote notifications: ") + reason,
        QStringLiteral("application(_:didFailToRegisterForRemoteNotificationsWithError:)"));
}

void AppDelegate::userDidAcceptShare() {
    if (m_services.sync) {
        m_services.sync->startPass();
    }
}

// --- support message ---------------------------------------------------------------

QString AppDelegate::supportEmailBody() const {
    QStringList lines;
    lines << QStringLiteral("\n\n");
    lines << localized(QStringLiteral("CORVINTA 2 / APP STORE TITLE")) + QStringLiteral(" (") +
                 m_services.version + QStringLiteral(")");
    // The system as the distribution names itself ("Debian GNU/Linux 12
    // (bookworm)").
    lines << QSysInfo::prettyProductName();
    lines << localized(QStringLiteral("TIME ZONE")) + QStringLiteral(": ") +
                 foundation::Environment::timeZone().identifier();
    const AppRatingSettings rating = loadUserSettings<AppRatingSettings>(m_services.store);
    if (rating.appInstallDate) {
        foundation::DateFormatter formatter;
        formatter.setDateStyle(foundation::DateFormatter::Style::mediumStyle);
        formatter.setTimeStyle(foundation::DateFormatter::Style::noStyle);
        lines << localized(QStringLiteral("INSTALLATION DATE: [DATE]"),
                           {{QStringLiteral("[DATE]"), formatter.string(*rating.appInstallDate)}});
    }
    if (m_services.sync && !m_services.sync->isSynchronizationTurnedOff()) {
        lines << localized(QStringLiteral("LAST SYNC ERROR")) + QStringLiteral(": ") +
                     m_services.sync->lastSyncErrorDescription().value_or(
                         localized(QStringLiteral("NONE")));
    }
    return lines.join(QLatin1Char('\n'));
}

void AppDelegate::composeSupportEmail() {
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(supportEmailAddress(m_services.store));
    mail.setQuery(QStringLiteral("body=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(supportEmailBody())));
    if (!m_services.urlOpener->openUrl(mail)) {
        printLine(QStringLiteral("Error in AppDelegate: No composeEmail sharingService"));
    }
}
