#include "app/mainwindow/WelcomeViewController.h"

#include "app/shell/AppDelegate.h"
#include "app/common/AppLinks.h"
#include "support/LogCapture.h"

#include "core/Localization.h"
#include "database/CloudKitStore.h"
#include "services/BackgroundServiceStore.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct RecordingPresenter : WindowPresenter {
    int presented = 0;
    bool beginPresentingInWindow(QWidget*) override {
        ++presented;
        return true;
    }
};

struct RecordingOpener : UrlOpener {
    QList<QUrl> opened;
    bool openUrl(const QUrl& url) override {
        opened << url;
        return true;
    }
};

void press(QWidget* widget, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
}

class WelcomeViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        foundation::NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.path());
        Localization::setActiveTable(std::make_shared<const StringTable>());
    }
    void TearDown() override {
        stopBackgroundWork();
        for (WelcomeViewController* window : WelcomeViewController::existingControllers()) {
            delete window;
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Localization::reset();
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
    }

    CloudKitStore& store() { return CloudKitStore::shared(); }

    // A launched main window makes the shared background store, which then
    // renders and schedules after every save. It must stop while the journal
    // it reads and the process's statics are still there.
    static void stopBackgroundWork() { BackgroundServiceStore::resetSharedForTesting(); }

    void loadStore() {
        store().startStoreSync();
        QCoreApplication::processEvents();
        ASSERT_NE(store().persistentContainer(), nullptr);
        ASSERT_FALSE(store().isLockedForSyncLoop());
    }

    // Stores what is asked for and posts the change, as an editor's save does.
    void add(int caregivers, int children, int events) {
        for (int i = 0; i < caregivers + children; ++i) {
            ASSERT_TRUE(store().updateOrInsertPerson(
                CustodyPerson::initNew(i < caregivers ? CustodyPersonType::caregiver
                                                      : CustodyPersonType::child),
                std::nullopt, false));
        }
        for (int i = 0; i < events; ++i) {
            ASSERT_TRUE(store().updateOrInsertEvent(
                CustodyEvent::initNew(CustodyEventType::care, QString::number(i)), false, 0));
        }
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(true));
    }

    WelcomeServices services() {
        WelcomeServices result;
        result.store = &store();
        result.persons = &persons;
        result.urlOpener = &opener;
        result.composeSupportEmail = [this] { ++supportMessages; };
        result.beep = [this] { ++beeps; };
        result.settings = settings;
        return result;
    }

    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    SettingsStore settings{defaults};
    RecordingPresenter persons;
    RecordingOpener opener;
    int supportMessages = 0;
    int beeps = 0;
};

TEST_F(WelcomeViewControllerTest, NeedsPersonsSetupUntilACaregiverAndAChildOrAnEvent) {
    const struct {
        int caregivers, children, events;
        bool needsSetup;
    } cases[] = {
        {0, 0, 0, true},  {1, 0, 0, true},  {0, 1, 0, true},
        {1, 1, 0, false}, {0, 0, 1, false}, {2, 0, 3, false},
    };
    std::vector<std::unique_ptr<QTemporaryDir>> journals;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.caregivers << c.children << c.events);
        journals.push_back(std::make_unique<QTemporaryDir>());
        CloudKitStore::resetSharedForTesting(journals.back()->path());
        loadStore();
        add(c.caregivers, c.children, c.events);
        EXPECT_EQ(WelcomeViewController::needsPersonsSetup(store()), c.needsSetup);
        EXPECT_EQ(WelcomeWindowPresenter(services()).needsPersonsSetup(), c.needsSetup);
    }
}

// At the end of the launch the delegate shows the window only to a journal
// that needs its persons.
TEST_F(WelcomeViewControllerTest, OpensAtLaunchOnlyForAJournalWithoutPersonsOrEvents) {
    const struct {
        int caregivers, children, events;
        bool shown;
    } cases[] = {{1, 0, 0, true}, {0, 0, 1, false}};
    std::vector<std::unique_ptr<QTemporaryDir>> journals;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        journals.push_back(std::make_unique<QTemporaryDir>());
        CloudKitStore::resetSharedForTesting(journals.back()->path());
        loadStore();
        add(c.caregivers, c.children, c.events);
        WelcomeWindowPresenter presenter(services());
        AppDelegateServices launch;
        launch.welcome = &presenter;
        launch.urlOpener = &opener;
        launch.beep = [this] { ++beeps; };
        launch.store = settings;
        AppDelegate delegate(std::move(launch));
        ASSERT_EQ(delegate.applicationDidFinishLaunching(false),
                  AppDelegate::LaunchOutcome::proceed);
        delegate.storeDidLoad();
        const QList<WelcomeViewController*> shown = WelcomeViewController::existingControllers();
        ASSERT_EQ(shown.size(), c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_TRUE(shown.front()->isVisible());
            EXPECT_EQ(shown.front()->primaryButton()->text(), "SETUP PERSONS");
            delete shown.front();
        }
        EXPECT_EQ(beeps, 0);
        stopBackgroundWork();
    }
}

TEST_F(WelcomeViewControllerTest, AStoreWithoutContextCountsAsHavingNoPersons) {
    LogCapture log;
    EXPECT_TRUE(WelcomeViewController::needsPersonsSetup(store()));
    EXPECT_TRUE(log.contains("persons(withScope:) [#"));
    EXPECT_TRUE(log.contains("Unable to get persistent context"));
}

TEST_F(WelcomeViewControllerTest, TurnsFromTheSetUpPromptToContinueInTheSameWindow) {
    loadStore();
    add(1, 0, 0);
    WelcomeViewController* window = WelcomeViewController::beginPresentingInWindow(services());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->messageTextField()->text(), "START BY DEFINING PROFILES / MESSAGE");
    EXPECT_EQ(window->primaryButton()->text(), "SETUP PERSONS");
    EXPECT_TRUE(window->primaryButton()->isDefault());

    // Return runs the primary action, whichever button has the focus; the
    // window stays while the persons are set up.
    press(window->tertiaryButton(), Qt::Key_Return);
    EXPECT_EQ(persons.presented, 1);
    EXPECT_TRUE(window->isVisible());

    add(0, 1, 0);
    EXPECT_EQ(WelcomeViewController::existingControllers(), QList{window});
    EXPECT_EQ(window->messageTextField()->text(), "CORVINTA USES ICLOUD / MESSAGE");
    EXPECT_EQ(window->primaryButton()->text(), "DISMISS/CONTINUE");

    press(window, Qt::Key_Return);
    EXPECT_EQ(persons.presented, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(WelcomeViewController::existingControllers().isEmpty());
    EXPECT_EQ(beeps, 0);
}

TEST_F(WelcomeViewControllerTest, PresentingTwiceShowsOneWindow) {
    loadStore();
    WelcomeViewController* first = WelcomeViewController::beginPresentingInWindow(services());
    WelcomeViewController* second = WelcomeViewController::beginPresentingInWindow(services());
    EXPECT_EQ(first, second);
    EXPECT_EQ(WelcomeViewController::existingControllers().size(), 1);

    // Closed with the main window; a later presentation makes a new one.
    EXPECT_EQ(ClosableWhenMainWindowCloses::inWindowList(),
              QList<ClosableWhenMainWindowCloses*>{first});
    EXPECT_TRUE(ClosableWhenMainWindowCloses::closeAll());
    EXPECT_TRUE(WelcomeViewController::existingControllers().isEmpty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WelcomeWindowPresenter(services()).beginPresentingInWindow(nullptr), true);
    EXPECT_EQ(WelcomeViewController::existingControllers().size(), 1);
}

TEST_F(WelcomeViewControllerTest, IsBusyWhileAPassRuns) {
    loadStore();
    WelcomeViewController* window = WelcomeViewController::beginPresentingInWindow(services());
    const struct { bool locked; } steps[] = {{true}, {false}, {true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.locked);
        store().setLockedForSyncLoop(step.locked);
        // A change of the pass alone brings no new token.
        foundation::NotificationCenter::defaultCenter().post(
            CloudKitStore::didChangeNotification());
        EXPECT_EQ(window->syncProgressIndicator()->isVisible(), step.locked);
        EXPECT_EQ(window->syncTitleTextField()->isVisible(), step.locked);
        EXPECT_EQ(window->primaryButton()->isEnabled(), !step.locked);
        EXPECT_EQ(window->syncProgressIndicator()->minimum(),
                  window->syncProgressIndicator()->maximum());  // indeterminate
    }
    press(window, Qt::Key_Return);
    EXPECT_EQ(persons.presented, 0);
    store().setLockedForSyncLoop(false);
}

TEST_F(WelcomeViewControllerTest, OffersTheGuideAndSupportAndReadsWell) {
    Localization::reset();
    loadStore();
    WelcomeViewController* window = WelcomeViewController::beginPresentingInWindow(services());
    EXPECT_EQ(window->windowTitle(), "Corvinta 2");
    EXPECT_TRUE(window->welcomeSubtitleTextField()->text().endsWith(QStringLiteral("\u00A02")));
    window->tertiaryButton()->click();
    EXPECT_EQ(opener.opened, QList{appLinkURL(AppLink::supportPage, settings)});
    window->sendFeedbackButton()->click();
    EXPECT_EQ(supportMessages, 1);
    for (QPushButton* button :
         {window->tertiaryButton(), window->sendFeedbackButton(), window->primaryButton()}) {
        EXPECT_FALSE(button->text().isEmpty());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                  button->text());
    }
    // Fixed size: the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
}

}  // namespace
