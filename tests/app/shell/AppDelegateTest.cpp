#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/UserInteractionIntent.h"

#include "support/LogCapture.h"

#include "app/common/AppRatingSettings.h"
#include "report/ReportSettings.h"
#include "services/BackgroundServiceStore.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <QSysInfo>

#include <gtest/gtest.h>

using foundation::PlistValue;
using foundation::ScopedEnvironment;
using foundation::UserDefaults;

namespace {

struct FakeSync : SyncPassState {
    bool running = false;
    bool pending = false;
    bool turnedOff = false;
    std::optional<QString> lastError;
    int passes = 0;
    bool isRunning() const override { return running; }
    bool hasPendingDelayedPass() const override { return pending; }
    void cancelPending() override { pending = false; }
    void startPass() override { ++passes; }
    bool isSynchronizationTurnedOff() const override { return turnedOff; }
    std::optional<QString> lastSyncErrorDescription() const override { return lastError; }
};

struct RecordingEditor : CustodyEventPresenter {
    std::vector<QString> shown;
    bool answer = true;
    bool beginPresentingInWindow(const CustodyEvent& event, QWidget*) override {
        shown.push_back(event.identifier);
        return answer;
    }
};

struct RecordingOpener : UrlOpener {
    std::vector<QUrl> opened;
    bool answer = true;
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return answer;
    }
};

class AppDelegateTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    SettingsStore store{defaults};
    ScopedEnvironment environment;
    FakeSync sync;
    RecordingEditor editor;
    RecordingOpener opener;
    int beeps = 0;
    int quits = 0;
    int backgroundStarts = 0;
    bool modal = false;
    std::optional<bool> alertAnswer;
    QString alertText;
    std::unique_ptr<AppDelegate> delegate = make();

    std::unique_ptr<AppDelegate> make(const QString& version = QStringLiteral("2.7.5.1")) {
        AppDelegateServices services;
        services.sync = &sync;
        services.eventEditor = &editor;
        services.urlOpener = &opener;
        services.eventWithIdentifier =
            [](const QString& identifier) -> std::optional<CustodyEvent> {
            if (identifier != QLatin1String("a b/c")) {
                return std::nullopt;
            }
            CustodyEvent event;
            event.identifier = identifier;
            return event;
        };
        services.startBackgroundOperations = [this] { ++backgroundStarts; };
        services.runLowerAppVersionAlert = [this](const QString& text) {
            alertText = text;
            return alertAnswer.value_or(false);
        };
        services.beep = [this] { ++beeps; };
        services.isShowingModal = [this] { return modal; };
        services.quit = [this] { ++quits; };
        services.store = store;
        services.version = version;
        return std::make_unique<AppDelegate>(std::move(services));
    }
    void launched() {
        ASSERT_EQ(delegate->applicationDidFinishLaunching(false),
                  AppDelegate::LaunchOutcome::proceed);
        delegate->storeDidLoad();
    }
};

// --- launch -----------------------------------------------------------------------

TEST_F(AppDelegateTest, LaunchCompletesOnceAfterTheFirstLoad) {
    ASSERT_EQ(delegate->applicationDidFinishLaunching(false), AppDelegate::LaunchOutcome::proceed);
    EXPECT_EQ(sync.passes, 1);
    EXPECT_TRUE(loadUserSettings<AppRatingSettings>(store).appInstallDate);
    EXPECT_TRUE(delegate->calendarViewTimer().isActive());
    EXPECT_EQ(delegate->calendarViewTimer().interval(), 300000);
    EXPECT_FALSE(delegate->mainWindow());

    delegate->storeDidLoad();
    delegate->storeDidLoad();
    EXPECT_EQ(backgroundStarts, 1);
    ASSERT_TRUE(delegate->mainWindow());
    EXPECT_TRUE(delegate->mainWindow()->isVisible());
    const std::optional<ReportSettings> report =
        store.codableValue<ReportSettings>(ReportSettings::userDefaultsKey());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->userApproved, true);
    EXPECT_TRUE(report->customDateInterval);
}

TEST_F(AppDelegateTest, RefusedLaunchesEndBeforeTheStoreIsTouched) {
    saveUserSettings(AppLaunchSettings{QStringLiteral("2.7.5.1")}, store);
    delegate = make(QStringLiteral("2.7.4.1"));
    alertAnswer = true;
    LogCapture log;
    EXPECT_EQ(delegate->applicationDidFinishLaunching(false),
              AppDelegate::LaunchOutcome::terminate);
    EXPECT_TRUE(alertText.contains(QStringLiteral("2.7.4.1")) &&
                alertText.contains(QStringLiteral("2.7.5.1")))
        << alertText.toStdString();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].fragment(), QStringLiteral("download"));
    EXPECT_TRUE(log.contains("Currently installed app version is lower than minimum allowed\n"));

    // A second start that is also too old only hands over.
    alertText.clear();
    EXPECT_EQ(delegate->applicationDidFinishLaunching(true), AppDelegate::LaunchOutcome::terminate);
    EXPECT_TRUE(alertText.isEmpty());
    EXPECT_EQ(sync.passes, 0);
    EXPECT_FALSE(delegate->calendarViewTimer().isActive());
}

TEST_F(AppDelegateTest, UnopenableJournalShowsAWindowThatRetriesOrQuits) {
    ASSERT_EQ(delegate->applicationDidFinishLaunching(false), AppDelegate::LaunchOutcome::proceed);
    delegate->storeDidFailToLoad(QStringLiteral("disk I/O error"));
    QWidget* window = delegate->storeErrorWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("reason"))->text(),
              QStringLiteral("disk I/O error"));
    auto* retry = window->findChild<QPushButton*>(QStringLiteral("tryAgain"));
    auto* quit = window->findChild<QPushButton*>(QStringLiteral("quit"));
    ASSERT_TRUE(retry && quit);
    EXPECT_TRUE(retry->isDefault());
    for (QPushButton* button : {retry, quit}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), button->text());
    }

    retry->click();
    EXPECT_EQ(sync.passes, 2);
    sync.running = true;
    quit->click();
    EXPECT_EQ(quits, 0);
    QCloseEvent close;
    QApplication::sendEvent(window, &close);
    EXPECT_FALSE(close.isAccepted());  // the refused quit keeps the window
    sync.running = false;
    quit->click();
    EXPECT_EQ(quits, 1);

    // A later load completes the launch and replaces the window.
    delegate->storeDidLoad();
    EXPECT_TRUE(delegate->mainWindow());
}

// --- quitting -----------------------------------------------------------------------

TEST_F(AppDelegateTest, QuitTable) {
    const struct {
        const char* name;
        bool running;
        bool pending;
        bool cancel;
        bool quits;
    } cases[] = {
        {"pass running", true, false, false, false},
        {"delayed pass pending", false, true, false, false},
        {"pending pass cancelled", false, true, true, true},
        {"pass ended", false, false, false, true},
    };
    launched();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sync.running = c.running;
        sync.pending = c.pending;
        if (c.cancel) {
            sync.cancelPending();
        }
        quits = 0;
        EXPECT_EQ(delegate->requestQuit(), c.quits);
        QCloseEvent close;
        QApplication::sendEvent(delegate->mainWindow(), &close);
        EXPECT_EQ(close.isAccepted(), c.quits);
        EXPECT_EQ(quits, c.quits ? 2 : 0);
    }
    EXPECT_FALSE(delegate->calendarViewTimer().isActive());
}

// A quit that finds the sync loop busy or a delayed pass waiting is not lost:
// the delayed pass goes at once and the application quits when no pass runs.
TEST_F(AppDelegateTest, QuitWaitingForTheSyncLoopEndsOnceItIsIdle) {
    const struct {
        const char* name;
        bool running;
        bool pending;
    } cases[] = {
        {"pass running", true, false},
        {"delayed pass pending (after DONE)", false, true},
    };
    launched();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sync.passes = 0;
        sync.running = c.running;
        sync.pending = c.pending;
        quits = 0;
        EXPECT_FALSE(delegate->requestQuit());
        EXPECT_TRUE(delegate->isQuitPending());
        EXPECT_EQ(sync.passes, c.pending ? 1 : 0);
        EXPECT_FALSE(sync.pending);
        sync.running = true;  // the pass runs
        QCloseEvent close;    // a close meanwhile waits with the quit
        QApplication::sendEvent(delegate->mainWindow(), &close);
        EXPECT_FALSE(close.isAccepted());
        EXPECT_EQ(quits, 0);
        sync.running = false;  // and ends
        QDeadlineTimer deadline(5000);
        while (quits == 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            20);
        }
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(delegate->isQuitPending());
    }
}

// A window that closes with the main window and may refuse.
struct SatelliteWindow : QWidget, ClosableWhenMainWindowCloses {
    bool answer = true;
    bool mayCloseWithMainWindow() override { return answer; }
    void closeWithMainWindow() override { close(); }
};

TEST_F(AppDelegateTest, QuitWaitsForEveryWindowThatClosesWithTheMainWindow) {
    launched();
    SatelliteWindow satellite;
    satellite.show();
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        satellite.answer = answer;
        EXPECT_EQ(delegate->requestQuit(), answer);
        EXPECT_EQ(quits, answer ? 1 : 0);
        EXPECT_EQ(satellite.isVisible(), !answer);
        EXPECT_TRUE(delegate->mainWindow()->isVisible());
    }
}

// --- links ---------------------------------------------------------------------------

TEST_F(AppDelegateTest, RemindersLinkOpensTheRemindersTab) {
    launched();
    MainWindowController* window = delegate->mainWindowController();
    ASSERT_NE(window, nullptr);
    window->mainSplitViewController()->setDetailsContentMode(DetailsContentMode::hidden);
    delegate->openURLs({QUrl(QStringLiteral("corvinta2://reminders"))});
    EXPECT_EQ(window->mainSplitViewController()->detailsContentMode(),
              DetailsContentMode::reminders);
}

TEST_F(AppDelegateTest, LinksDuringTheStartWaitAndTheLatestOpensAtTheEnd) {
    ASSERT_EQ(delegate->applicationDidFinishLaunching(false), AppDelegate::LaunchOutcome::proceed);
    delegate->openURLs({QUrl(QStringLiteral("corvinta2://show?ceid=a+b%2Fc"))});
    delegate->openURLs({QUrl(QStringLiteral("corvinta2://calendar"))});
    EXPECT_EQ(delegate->pendingURLToOpen(), QUrl(QStringLiteral("corvinta2://calendar")));
    delegate->storeDidLoad();
    EXPECT_FALSE(delegate->pendingURLToOpen());
    EXPECT_TRUE(editor.shown.empty());
}

TEST_F(AppDelegateTest, LinkTable) {
    const struct {
        const char* name;
        QList<QUrl> urls;
        bool modalShown;
        std::vector<QString> shown;
        int beeps;
        const char* logged;
    } cases[] = {
        {"show without ceid", {QUrl(QStringLiteral("corvinta2://show?x=1"))}, false, {}, 0, ""},
        {"show with an empty query", {QUrl(QStringLiteral("corvinta2://show?"))}, false, {}, 0, ""},
        {"decoded identifier",
         {QUrl(QStringLiteral("corvinta2://show?ceid=a+b%2Fc"))},
         false,
         {QStringLiteral("a b/c")},
         0,
         ""},
        {"deleted event",
         {QUrl(QStringLiteral("corvinta2://show?ceid=gone"))},
         false,
         {},
         0,
         "No custodyEvent"},
        {"SQL text",
         {QUrl(QStringLiteral("corvinta2://show?ceid=x%27%3B%20DROP%20TABLE%20e"))},
         false,
         {},
         0,
         "No custodyEvent"},
        {"import",
         {QUrl(QStringLiteral("corvinta2://import"))},
         false,
         {},
         0,
         "Unsupported userInteractionIntent: importMigratedVrlxFile"},
        {"file",
         {QUrl::fromLocalFile(QStringLiteral("/tmp/a.vrlx"))},
         false,
         {},
         0,
         "File URL is not expected"},
        {"nothing", {}, false, {}, 0, "No URL"},
        {"under a modal dialog",
         {QUrl(QStringLiteral("corvinta2://calendar"))},
         true,
         {},
         1,
         "App is showing modal dialog. Ignoring URL: corvinta2://calendar"},
    };
    launched();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.shown.clear();
        beeps = 0;
        modal = c.modalShown;
        LogCapture log;
        delegate->openURLs(c.urls);
        EXPECT_EQ(editor.shown, c.shown);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        if (!*c.logged) {
            EXPECT_EQ(log.text(), "");
        }
        // Nothing waits: refused links are dropped for good, "import" is
        // kept only until the next attempt.
        delegate->openPendingURL(true);
        EXPECT_FALSE(delegate->pendingURLToOpen());
    }
}

TEST_F(AppDelegateTest, RefusedEditorBeeps) {
    launched();
    editor.answer = false;
    delegate->openURLs({QUrl(QStringLiteral("corvinta2://show?ceid=a%20b%2Fc"))});
    EXPECT_EQ(editor.shown.size(), 1u);
    EXPECT_EQ(beeps, 1);
}

// --- notifications ---------------------------------------------------------------------

TEST_F(AppDelegateTest, NotificationClicksOpenOnlyTheirOwnLinks) {
    launched();
    const QString show = QStringLiteral("corvinta2://show?ceid=a+b%2Fc");
    const struct {
        const char* name;
        QVariantMap info;
        QString action;
        size_t shown;
    } cases[] = {
        {"default action",
         {{QStringLiteral("url"), show}},
         AppDelegate::defaultActionIdentifier(),
         1},
        {"other action", {{QStringLiteral("url"), show}}, QStringLiteral("dismiss"), 0},
        {"no url", {}, AppDelegate::defaultActionIdentifier(), 0},
        {"url not a string",
         {{QStringLiteral("url"), 42}},
         AppDelegate::defaultActionIdentifier(),
         0},
        {"foreign url",
         {{QStringLiteral("url"), QStringLiteral("https://example.org/show?ceid=1")}},
         AppDelegate::defaultActionIdentifier(),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.shown.clear();
        delegate->didReceiveNotificationResponse(c.info, c.action);
        EXPECT_EQ(editor.shown.size(), c.shown);
    }
}

TEST_F(AppDelegateTest, OnlyDatabaseSubscriptionPushesStartAPass) {
    launched();
    const int before = sync.passes;
    for (const char* id : {"PrivateDatabaseSubscription.Version1",
                           "SharedDatabaseSubscription.Version1", "Other.Version1", ""}) {
        delegate->didReceiveRemoteNotification(QString::fromLatin1(id));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(sync.passes, before + 2);

    LogCapture log;
    delegate->didFailToRegisterForRemoteNotifications(QStringLiteral("no server"));
    EXPECT_TRUE(log.contains("Unable to register for remote notifications: no server"));
}

TEST_F(AppDelegateTest, CalendarTimerPostsItsNotification) {
    launched();
    int posts = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        AppDelegate::calendarViewTimeElapsedNotification(), [&posts](const auto&) { ++posts; });
    QMetaObject::invokeMethod(const_cast<QTimer*>(&delegate->calendarViewTimer()), "timeout",
                              Qt::DirectConnection);
    EXPECT_EQ(posts, 1);
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

// --- support message --------------------------------------------------------------------

TEST_F(AppDelegateTest, SupportMessageBody) {
    sync.turnedOff = true;
    QString body = delegate->supportEmailBody();
    EXPECT_TRUE(body.startsWith(QStringLiteral("\n\n\nCorvinta 2 (2.7.5.1)\n")))
        << body.toStdString();
    // The system line names the distribution alone.
    EXPECT_TRUE(
        body.contains(QStringLiteral("\n") + QSysInfo::prettyProductName() + QStringLiteral("\n")));
    EXPECT_FALSE(body.contains(QStringLiteral("macOS")));
    EXPECT_TRUE(body.endsWith(QStringLiteral("\nTime Zone: Europe/Berlin"))) << body.toStdString();

    AppRatingSettings::recordAppInstallIfNeeded(QStringLiteral("2.7.5.1"), store);
    sync.turnedOff = false;
    body = delegate->supportEmailBody();
    EXPECT_TRUE(body.contains(QStringLiteral("Installation date: Dec 13, 2026\n")))
        << body.toStdString();
    EXPECT_TRUE(body.endsWith(QStringLiteral("\nLast sync error: None")));
    sync.lastError = QStringLiteral("The network is down.");
    EXPECT_TRUE(delegate->supportEmailBody().endsWith(
        QStringLiteral("\nLast sync error: The network is down.")));
}

TEST_F(AppDelegateTest, SupportMessageGoesToTheMailHandler) {
    delegate->composeSupportEmail();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(
        opener.opened[0].query(QUrl::FullyDecoded).startsWith(QStringLiteral("body=\n\n\n")));

    opener.answer = false;
    LogCapture log;
    delegate->composeSupportEmail();
    EXPECT_EQ(log.text(), "Error in AppDelegate: No composeEmail sharingService\n");
}

}  // namespace

namespace {

TEST(ActivationToken, TravelsAsAnOptionThatIsNoLink) {
    qputenv("XDG_ACTIVATION_TOKEN", "tok-1");
    const QString argument = AppDelegate::activationTokenArgument();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(argument, QStringLiteral("--activation-token=tok-1"));
    const QStringList handedOver{QStringLiteral("corvinta2://calendar"), argument};
    EXPECT_EQ(AppDelegate::activationTokenFromArguments(handedOver), QStringLiteral("tok-1"));
    EXPECT_EQ(urlsFromArguments(handedOver).size(), 1);
}

TEST(BackgroundShutdown, WaitsForRunningWorkThatCallsTheMainThread) {
    BackgroundServiceStore::resetSharedForTesting();
    BackgroundServiceStore& store = BackgroundServiceStore::shared();
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
    std::atomic<bool> laterRan = false;
    QObject mainThreadObject;
    store.mediumPriorityQueue().addOperation(
        QStringLiteral("render"), [&](const foundation::CancellationFlag& cancelled) {
            started = true;
            while (!cancelled.isCancelled()) {
                QThread::yieldCurrentThread();
            }
            // Like a context's performAndWait on the view context.
            QMetaObject::invokeMethod(
                &mainThreadObject, [] {}, Qt::BlockingQueuedConnection);
            finished = true;
        });
    store.mediumPriorityQueue().addOperation(QStringLiteral("later"), [&] { laterRan = true; });
    while (!started) {
        QThread::yieldCurrentThread();
    }
    finishBackgroundOperations(store);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(laterRan);
    BackgroundServiceStore::resetSharedForTesting();
}

}  // namespace
