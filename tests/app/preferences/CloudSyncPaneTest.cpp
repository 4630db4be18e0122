/*
 * Tests for CloudSyncViewController against the fixture's store, the shared CloudKitStoreSync and
 * NetworkMonitor. They check that the widgets show what the model computes and follow store-change
 * and network notifications, that the account button works in every state, what the retry and
 * share buttons run, and how the turn on/off alerts behave. Alerts are answered with
 * answerNextAlert, given a button title and optionally a callback run while the alert is up. The
 * fixture's counters accountDialogs, sharingDialogs, beeps and opened record what each click
 * caused.
 */
#include "PreferencesFixture.h"

#include "app/preferences/CloudSyncViewController.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "support/LogCapture.h"
#include "sync/CloudKitStoreSync.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

using Status = CloudKitStore::StoreStatus;
using namespace Qt::Literals::StringLiterals;

class CloudSyncPaneTest : public PreferencesFixture {
protected:
    CloudKitStoreSync sync() { return CloudKitStoreSync::shared(); }
    // Tells the pane the store changed; setting store state alone is not assumed to refresh it.
    void postStoreChange() {
        foundation::NotificationCenter::defaultCenter().post(
            CloudKitStore::didChangeNotification());
    }
};

// A synced, idle store with a known user enables Synchronize and Share, shows the last sync date
// and the masked user name, and hides the progress indicator. Going offline and then starting a
// pass update the pane, and every control keeps an accessible name.
TEST_F(CloudSyncPaneTest, ShowsWhatTheModelSaysAndFollowsNotifications) {
    sync().setLastCorrectSyncDate(foundation::Date(818852400.0));
    sync().setLinkedUserName(u"ab_cdefghijkl"_s);
    store().setStoreStatus(Status::idle);
    CloudSyncViewController pane(services());
    EXPECT_EQ(pane.retryButton()->text(), localized(u"SYNCHRONIZE"_s));
    EXPECT_TRUE(pane.retryButton()->isEnabled());
    EXPECT_TRUE(pane.retryMessageTextField()->text().contains(u"Dec 13, 2026"_s))
        << pane.retryMessageTextField()->text().toStdString();
    EXPECT_TRUE(pane.linkedUserNameTextField()->text().endsWith(u"ABCD***GHIJKL"_s));
    EXPECT_TRUE(pane.syncProgressIndicator()->isHidden());
    EXPECT_TRUE(pane.shareButton()->isEnabled());

    // No updateControls call follows: the pane reacts to the network monitor by itself.
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    EXPECT_FALSE(pane.retryButton()->isEnabled());
    EXPECT_TRUE(pane.retryMessageTextField()->text().startsWith(
        localized(u"NO INTERNET ACCESS / SENTENCE"_s) + ' '));

    // A locked, busy store disables turn on/off and Share and shows the indicator once the change
    // is posted.
    store().setLockedForSyncLoop(true);
    store().setStoreStatus(Status::busy);
    postStoreChange();
    EXPECT_FALSE(pane.syncProgressIndicator()->isHidden());
    EXPECT_FALSE(pane.turnOnOffButton()->isEnabled());
    EXPECT_FALSE(pane.shareButton()->isEnabled());
    for (QWidget* control : std::initializer_list<QWidget*>{
             pane.retryButton(), pane.turnOnOffButton(), pane.shareButton(),
             pane.retryMessageTextField(), pane.linkedUserNameTextField(),
             pane.turnOnOffMessageTextField(), pane.syncProgressIndicator()}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
}

// The sync-account dialog (server, user, "Accept Invitation…") is one click
// away whatever the pass did: signed in and idle, turned off, without an
// account, during a pass, after a failure.
TEST_F(CloudSyncPaneTest, TheAccountDialogIsReachableInEveryState) {
    // Each state is applied and then updateControls is called, so the pane reflects it without a
    // notification.
    struct Case {
        const char* name;
        bool turnedOff;
        bool locked;
        Status status;
    };
    const Case cases[] = {
        {"on and idle", false, false, Status::idle},
        {"turned off", true, false, Status::idle},
        {"no account", true, false, Status::noAccount},
        {"a pass runs", false, true, Status::busy},
        {"other user", true, false, Status::invalidUserName},
        {"data lost", false, false, Status::cloudDataLost},
        {"newer version", false, false, Status::invalidAppVersion},
    };
    CloudSyncViewController pane(services());
    int expected = 0;
    for (const Case& state : cases) {
        sync().setSynchronizationTurnedOff(state.turnedOff);
        store().setLockedForSyncLoop(state.locked);
        store().setStoreStatus(state.status);
        pane.updateControls();
        ASSERT_NE(pane.accountButton(), nullptr);
        EXPECT_TRUE(pane.accountButton()->isEnabled()) << state.name;
        EXPECT_FALSE(pane.accountButton()->isHidden()) << state.name;
        EXPECT_EQ(pane.accountButton()->text(), localized(u"CLOUD ACCOUNT…"_s));
        pane.accountButton()->click();
        // Each click must open one more account dialog, so the count rises by one per state.
        EXPECT_EQ(accountDialogs, ++expected) << state.name;
    }
    store().setLockedForSyncLoop(false);
}

// A string where the turned-off flag is expected and an integer where the user name is expected
// both read as missing: sync counts as on, and the user line shows the unknown label.
TEST_F(CloudSyncPaneTest, TheSettingsOfTheWrongKindReadAsMissing) {
    SettingsStore settings = SettingsStore::standard();
    settings.setStringInDictionary(u"yes"_s, settingskeys::synchronizationTurnedOff.entry,
                                   settingskeys::cloudKitStoreSettings);
    settings.setObjectInDictionary(foundation::PlistValue(std::int64_t(42)), u"LinkedUserName"_s,
                                   settingskeys::cloudKitStoreSettings);
    CloudSyncViewController pane(services());
    EXPECT_EQ(pane.turnOnOffButton()->text(), localized(u"TURN OFF ICLOUD SYNC"_s));
    EXPECT_TRUE(pane.linkedUserNameTextField()->text().endsWith(localized(u"UNKNOWN / USER ID"_s)));
}

// In the no-account state the retry button opens the account dialog; with a newer version's data
// it records one non-empty entry in `opened`. Share opens nothing until the status is idle again.
TEST_F(CloudSyncPaneTest, TheRetryButtonRunsItsRowsAction) {
    CloudSyncViewController pane(services());
    sync().setSynchronizationTurnedOff(true);
    store().setStoreStatus(Status::noAccount);
    pane.updateControls();
    pane.retryButton()->click();
    EXPECT_EQ(accountDialogs, 1) << "sign in opens the sync-account dialog";

    sync().setSynchronizationTurnedOff(false);
    store().setStoreStatus(Status::invalidAppVersion);
    pane.updateControls();
    pane.retryButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(opened.front().isEmpty());

    pane.shareButton()->click();
    EXPECT_EQ(sharingDialogs, 0) << "not while the status does not permit sharing";
    store().setStoreStatus(Status::idle);
    pane.updateControls();
    pane.shareButton()->click();
    EXPECT_EQ(sharingDialogs, 1);
}

// Turning off asks first. Escape cancels, a pass starting while the question is open closes it
// with nothing turned off, and a plain confirmation turns sync off and relabels the button.
TEST_F(CloudSyncPaneTest, TurningOffAsksFirstAndAPassStartingEndsTheQuestion) {
    CloudSyncViewController pane(services());
    ASSERT_EQ(pane.shownState().turnOnOffAction, CloudSyncTurnAction::turnOff);

    // Escape answers with Cancel: nothing turns off.
    answerNextAlert(u"Escape"_s);
    pane.turnOnOffButton()->click();
    EXPECT_FALSE(sync().synchronizationTurnedOff());

    // A pass starting while the alert is open closes it; nothing follows.
    answerNextAlert(localized(u"TURN OFF"_s), [this] {
        store().setLockedForSyncLoop(true);
        postStoreChange();
    });
    pane.turnOnOffButton()->click();
    EXPECT_EQ(pane.runningAlert(), nullptr);
    EXPECT_FALSE(sync().synchronizationTurnedOff());
    EXPECT_EQ(alertMessages.back(), localized(u"TURN OFF ICLOUD SYNC?"_s));

    store().setLockedForSyncLoop(false);
    pane.updateControls();
    answerNextAlert(localized(u"TURN OFF"_s));
    pane.turnOnOffButton()->click();
    EXPECT_TRUE(sync().synchronizationTurnedOff());
    EXPECT_EQ(pane.turnOnOffButton()->text(), localized(u"TURN ON ICLOUD SYNC"_s));
}

// A saved child counts as data on this device, so the turn-on alert offers Merge. When the status
// changes to no account while the alert is open, the commit is refused and logged and sync stays
// off; with an idle status the same answer turns sync on.
TEST_F(CloudSyncPaneTest, TurningOnWithDataHereMergesAndChecksAgainWhenItCommits) {
    loadStore();
    ASSERT_TRUE(store().updateOrInsertPerson(CustodyPerson::initNew(CustodyPersonType::child),
                                             std::nullopt, false));
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(true));
    sync().setSynchronizationTurnedOff(true);
    CloudSyncViewController pane(services());
    ASSERT_TRUE(pane.turnOnOffButton()->isEnabled());

    LogCapture log;
    answerNextAlert(localized(u"MERGE"_s), [this] { store().setStoreStatus(Status::noAccount); });
    pane.turnOnOffButton()->click();
    EXPECT_TRUE(sync().synchronizationTurnedOff());
    // The refusal is expected in the log as a commitTurnOnSynchronization line with "Not
    // permitted".
    EXPECT_TRUE(log.contains("commitTurnOnSynchronization() [#") && log.contains("Not permitted"));

    store().setStoreStatus(Status::idle);
    pane.updateControls();
    answerNextAlert(localized(u"MERGE"_s));
    pane.turnOnOffButton()->click();
    EXPECT_FALSE(sync().synchronizationTurnedOff());
}

// With lost cloud data the retry button reads Fix Issue. Choosing the upload answer on an unloaded
// store is refused with one beep and leaves the store unlocked; Cancel adds no beep.
TEST_F(CloudSyncPaneTest, ARefusedLostDataDecisionBeeps) {
    store().setStoreStatus(Status::cloudDataLost);
    CloudSyncViewController pane(services());
    EXPECT_EQ(pane.retryButton()->text(), localized(u"FIX ISSUE"_s));
    // No owned content (the store is not loaded): the store refuses.
    answerNextAlert(localized(u"UPLOAD TO ICLOUD"_s));
    pane.retryButton()->click();
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(store().isLockedForSyncLoop());
    answerNextAlert(localized(u"CANCEL"_s));
    pane.retryButton()->click();
    EXPECT_EQ(beeps, 1);
}

}  // namespace
