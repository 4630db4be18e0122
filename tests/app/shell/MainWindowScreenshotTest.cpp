// The main window as a new user first sees it (the welcome window in front,
// while the first pass runs), and with the reminders tab open and the
// status bar in its alert state, light and dark, left in
// <build>/test-output/shell for a reviewer. Under Xvfb (see CMakeLists.txt)
// this runs on a real X server and the first start is a picture of the
// whole screen.

#include "app/shell/AppDelegate.h"
#include "app/maincalendar/MainCalendarViewController.h"
#include "app/sidebar/MainSourceListView.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/mainwindow/StatusBarView.h"
#include "app/common/UserActionsCoordinator.h"
#include "app/mainwindow/WelcomeViewController.h"

#include "core/BerlinTime.h"
#include "core/NamedColors.h"
#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"
#include "ui/FlatButton.h"
#include "ui/InterfaceAppearance.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include "support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

struct IdleSync : SyncPassState {
    bool isRunning() const override { return false; }
    bool hasPendingDelayedPass() const override { return false; }
    void cancelPending() override {}
    void startPass() override {}
    bool isSynchronizationTurnedOff() const override { return true; }
    std::optional<QString> lastSyncErrorDescription() const override { return std::nullopt; }
};

struct NoOpener : UrlOpener {
    bool openUrl(const QUrl&) override { return true; }
};

void settle(QWidget& widget) {
    QApplication::processEvents();
    // The badge moves to its colour in a short animation: let it end.
    for (FlatButton* button : widget.findChildren<FlatButton*>()) {
        while (button->isAnimatingContainer()) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
    }
}

void saveScreenshot(const QPixmap& picture, const QString& name) {
    const QString folder = testscreenshots::outputFolder(QStringLiteral("shell"));
    const QString path = QDir(folder).filePath(name);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(path));
    std::printf("Screenshot (%s) %s\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(path));
}

class MainWindowScreenshot : public ::testing::TestWithParam<bool> {
protected:
    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    IdleSync sync;
    NoOpener opener;
    QPalette previous = QApplication::palette();

    void SetUp() override {
        UserActionsCoordinator::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.path());
        if (GetParam()) {
            QApplication::setPalette(testscreenshots::darkPalette());
        }
        syncAppearanceWithPalette(QApplication::palette());
    }
    void TearDown() override {
        QApplication::setPalette(previous);
        NamedColors::reset();
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
        UserActionsCoordinator::resetSharedForTesting();
    }
    QString suffix() const { return GetParam() ? QStringLiteral("dark") : QStringLiteral("light"); }
};

TEST_P(MainWindowScreenshot, FirstStartFillsNinetyPercentOfTheScreenWithTheWelcomeInFront) {
    // An empty journal while the first pass runs.
    CloudKitStore& store = CloudKitStore::shared();
    store.startStoreSync();
    QCoreApplication::processEvents();
    ASSERT_TRUE(store.persistentContainer());
    store.setLockedForSyncLoop(true);

    WelcomeServices welcomeServices;
    welcomeServices.store = &store;
    welcomeServices.beep = [] {};
    WelcomeWindowPresenter welcome(std::move(welcomeServices));
    AppDelegateServices services;
    services.sync = &sync;
    services.urlOpener = &opener;
    services.welcome = &welcome;
    services.quit = [] {};
    services.store = SettingsStore(defaults);
    services.mainWindowServices.spreadsheetURL = [] { return std::optional<QUrl>(); };
    services.mainWindowServices.dueRemindersCount = [] { return std::int64_t(0); };
    AppDelegate delegate(std::move(services));
    ASSERT_EQ(delegate.applicationDidFinishLaunching(false), AppDelegate::LaunchOutcome::proceed);
    delegate.storeDidLoad();
    MainWindowController* window = delegate.mainWindowController();
    ASSERT_NE(window, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window->geometry();
    EXPECT_NEAR(frame.width(), 0.9 * area.width(), 2);
    EXPECT_NEAR(frame.height(), 0.9 * area.height(), 2);
    EXPECT_NEAR(frame.center().x(), area.center().x(), 2);
    EXPECT_NEAR(frame.center().y(), area.center().y(), 2);

    const QList<WelcomeViewController*> welcomes = WelcomeViewController::existingControllers();
    ASSERT_EQ(welcomes.size(), 1);
    EXPECT_FALSE(welcomes.front()->primaryButton()->isEnabled());
    EXPECT_TRUE(welcomes.front()->syncProgressIndicator()->isVisible());
    settle(*window);
    QPixmap picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        picture = QGuiApplication::primaryScreen()->grabWindow(0);
    } else {
        picture = window->grab();
    }
    saveScreenshot(picture, QStringLiteral("main-window-first-start-%1.png").arg(suffix()));

    // Quitting closes the welcome window with the main window.
    EXPECT_TRUE(delegate.requestQuit());
    QCoreApplication::processEvents();
    EXPECT_TRUE(WelcomeViewController::existingControllers().isEmpty());
}

// A sample month: two parents, two children, alternating care, a call, an
// expense and a memo, written into the store the window reads.
bool writeSampleJournal(CloudKitStore& store) {
    using berlintime::berlin;
    objectstore::ManagedObjectContext& context = *store.persistentContainer()->viewContext();
    const auto person = [&](const char* nick, CustodyPersonType type, qint64 color) {
        CustodyPerson result = CustodyPerson::initNew(type);
        result.identifier = QString::fromLatin1(nick).toUpper();
        result.blobContainer.parentIdentifier = result.identifier;
        result.nick = result.name = QString::fromLatin1(nick);
        result.colorEncoded.index = color;
        PersonManagedObject::insertPerson(result, context);
    };
    person("Anna", CustodyPersonType::caregiver, 9);
    person("Ben", CustodyPersonType::caregiver, 2);
    person("Mia", CustodyPersonType::child, 5);
    person("Leo", CustodyPersonType::child, 11);
    int serial = 0;
    const auto add = [&](CustodyEventType type, const char* title, const char* caregiver,
                         foundation::Date from, foundation::Date to) {
        CustodyEvent event = CustodyEvent::initNew(type, QStringLiteral("S%1").arg(++serial));
        event.status = CustodyEventStatus::planned;
        event.title = QString::fromLatin1(title);
        event.caregiver = QString::fromLatin1(caregiver);
        event.beneficiaries = {QStringLiteral("MIA"), QStringLiteral("LEO")};
        event.dateFrom = event.plannedDateFrom = from;
        event.dateTo = event.plannedDateTo = to;
        if (type == CustodyEventType::expense) {
            event.currencyCode = QStringLiteral("EUR");
            event.amount = event.plannedAmount = foundation::Decimal(45);
        }
        event.alignRelatedProperties();
        EventManagedObject::insertEvent(event, context);
    };
    for (int week = 0; week < 4; ++week) {
        const int monday = 2 + 7 * week;
        add(CustodyEventType::care, "Parenting time", "ANNA", berlin(2024, 9, monday, 8),
            berlin(2024, 9, monday + 3, 18));
        add(CustodyEventType::care, "Parenting time", "BEN", berlin(2024, 9, monday + 3, 18),
            berlin(2024, 9, monday + 7, 8));
    }
    add(CustodyEventType::call, "Call with school", "ANNA", berlin(2024, 9, 10, 16),
        berlin(2024, 9, 10, 16, 30));
    add(CustodyEventType::expense, "Shoes", "BEN", berlin(2024, 9, 12, 11),
        berlin(2024, 9, 12, 11));
    add(CustodyEventType::memo, "Dentist note", "ANNA", berlin(2024, 9, 24, 9),
        berlin(2024, 9, 24, 9));
    return store.savePersistentContentChangesPostingNotification(true);
}

TEST_P(MainWindowScreenshot, SampleJournalWithTheRemindersTabAndTheStatusBarAlert) {
    foundation::ScopedEnvironment environment({.now = berlintime::berlin(2024, 9, 16, 15)});
    CloudKitStore& store = CloudKitStore::shared();
    store.startStoreSync();
    QCoreApplication::processEvents();
    ASSERT_TRUE(store.persistentContainer());
    ASSERT_TRUE(writeSampleJournal(store));

    StatusBarServices statusBar;
    statusBar.snapshot = [] {
        return SyncStatusSnapshot{CloudKitStore::StoreStatus::idle, false, false,
                                  cloud::CloudErrorCode::networkFailure};
    };
    statusBar.beep = [] {};
    MainWindowParts parts;
    parts.statusBar = new StatusBarView(std::move(statusBar));
    parts.sourceList = new MainSourceListView();
    MainCalendarServices calendarServices;
    calendarServices.unsavedEvents = &UserActionsCoordinator::shared();
    calendarServices.beep = [] {};
    MainCalendarViewController calendar(std::move(calendarServices));
    parts.calendar = &calendar;
    MainWindowServices services;
    services.spreadsheetURL = [] { return std::optional<QUrl>(QUrl(QStringLiteral("file:///x"))); };
    services.dueRemindersCount = [] { return std::int64_t(3); };
    MainWindowController window(parts, std::move(services));
    window.resize(1280, 800);
    window.show();
    window.showMainSplitDetailsContentReminders();
    EXPECT_EQ(window.mainSplitViewController()->detailsContentMode(),
              DetailsContentMode::reminders);
    EXPECT_EQ(calendar.custodyEvents().size(), 11u);

    // An open editor's unsaved change shows in place of the stored event.
    std::optional<CustodyEvent> edited = store.event(QStringLiteral("S9"), false);
    ASSERT_TRUE(edited);
    edited->title = QStringLiteral("Call with school (moved)");
    UserActionsCoordinator::shared().setModifiedCustodyEvent(*edited);
    EXPECT_EQ(calendar.modifiedCustodyEventsByIdentifier().size(), 1);
    settle(window);
    saveScreenshot(window.grab(), QStringLiteral("main-window-reminders-%1.png").arg(suffix()));
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, MainWindowScreenshot, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
