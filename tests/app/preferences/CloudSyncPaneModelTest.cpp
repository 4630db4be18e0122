/*
 * Tests for cloudSyncPaneState, which maps a CloudSyncPaneFacts record to what the cloud sync pane
 * shows: the status row, the retry button's title, state and message, the turn on/off button, the
 * progress indicator and the user line. The cases set only the facts they need with designated
 * initialisers; the first case shows that the remaining defaults read as online, idle and turned
 * on. The last test checks turnOnAlertTexts, which chooses the turn-on alert's wording depending
 * on whether local data exists.
 */
#include "app/preferences/CloudSyncPaneModel.h"

#include "core/Localization.h"
#include "platform/foundation/Environment.h"
#include "sync/CloudKitStoreSync.h"

#include <gtest/gtest.h>

namespace {

using Status = CloudKitStore::StoreStatus;
using namespace Qt::Literals::StringLiterals;

// Localizes a UTF-8 key, to keep the case table short.
QString L(const char* key) { return localized(QString::fromUtf8(key)); }

TEST(CloudSyncPaneModel, StatusAndTurnOnOffAreasFollowTheStore) {
    foundation::ScopedEnvironment environment;
    // The last-sync sentence with the date text substituted for [DATE].
    const QString lastSync = localized(u"LAST SYNC: [DATE]"_s, {{u"[DATE]"_s, u"Dec 1, 2026"_s}});
    // The expected over-quota message is two localized sentences joined by one space.
    const QString storageFull = L("ICLOUD STORAGE IS FULL / MESSAGE") + ' ' +
                                L("TO MANAGE ICLOUD STORAGE / EXPLANATION MACOS");
    // The rows seen across the cases are 1 for no account, 2 for the plain status, 3 for a wrong
    // user, 4 for lost data, 5 for a newer version's data and 6 for an error or a failed
    // operation. Being offline disables Synchronize and prefixes the no-internet sentence, a
    // running pass disables the turn on/off button, and a problem status outranks an error
    // description.
    const struct {
        const char* name;
        CloudSyncPaneFacts facts;
        int row;
        QString retryTitle;
        bool retryEnabled;
        QString message;
        bool turnOnOffEnabled;
        CloudSyncTurnAction turnAction;
    } cases[] = {
        {"idle, online, date known",
         {.lastCorrectSyncDateText = u"Dec 1, 2026"_s},
         2,
         L("SYNCHRONIZE"),
         true,
         lastSync,
         true,
         CloudSyncTurnAction::turnOff},
        {"offline",
         {.connectedToNetwork = false, .lastCorrectSyncDateText = u"Dec 1, 2026"_s},
         2,
         L("SYNCHRONIZE"),
         false,
         L("NO INTERNET ACCESS / SENTENCE") + ' ' + lastSync,
         true,
         CloudSyncTurnAction::turnOff},
        {"a pass runs",
         {.lockedForSyncLoop = true, .storeStatus = Status::busy},
         2,
         L("SYNCHRONIZE"),
         false,
         u""_s,
         false,
         CloudSyncTurnAction::turnOff},
        {"a pass runs with a newer version's data",
         {.lockedForSyncLoop = true, .storeStatus = Status::invalidAppVersion},
         5,
         L("CHECK FOR UPDATES"),
         true,
         L("SYNC SUSPENDED / ICLOUD SYNC REQUIRES COMPATIBLE APP VERSIONS"),
         false,
         CloudSyncTurnAction::turnOff},
        {"turned off without account",
         {.synchronizationTurnedOff = true, .storeStatus = Status::noAccount},
         1,
         L("SIGN IN..."),
         true,
         *CloudKitStoreSync::accountIssueMessage(Status::noAccount),
         false,
         CloudSyncTurnAction::turnOn},
        {"turned off and idle",
         {.synchronizationTurnedOff = true},
         2,
         L("SYNCHRONIZE"),
         false,
         u""_s,
         true,
         CloudSyncTurnAction::turnOn},
        {"sharing failed over quota",
         {.storeStatus = Status::failedToShare,
          .lastSyncErrorDescription = u"Quota exceeded"_s,
          .quotaExceededSyncError = true},
         6,
         L("SYNCHRONIZE"),
         true,
         L("FAILED TO CHANGE SHARING SETTINGS / SENTENCE") + ' ' + storageFull,
         true,
         CloudSyncTurnAction::turnOff},
        {"idle with an error",
         {.lastSyncErrorDescription = u"The network is down"_s},
         6,
         L("SYNCHRONIZE"),
         true,
         u"The network is down"_s,
         true,
         CloudSyncTurnAction::turnOff},
        {"a problem status wins over an error",
         {.storeStatus = Status::cloudDataLost, .lastSyncErrorDescription = u"x"_s},
         4,
         L("FIX ISSUE"),
         true,
         L("ICLOUD DATABASE LOST. CHOOSE WHAT TO DO WITH DATA STORED ON THIS DEVICE"),
         true,
         CloudSyncTurnAction::turnOff},
        {"wrong user, offline",
         {.connectedToNetwork = false, .storeStatus = Status::invalidUserName},
         3,
         L("CHECK APPLE ID..."),
         true,
         L("INVALID APPLE ID / SUBTITLE"),
         true,
         CloudSyncTurnAction::turnOff},
        {"start-over failed offline",
         {.connectedToNetwork = false, .storeStatus = Status::failedToStartOver},
         6,
         L("SYNCHRONIZE"),
         false,
         L("NO INTERNET ACCESS / SENTENCE") + ' ' + L("FAILED TO DELETE DATA / SENTENCE"),
         true,
         CloudSyncTurnAction::turnOff},
    };
    // The progress indicator is expected to be visible exactly when the store is locked for the
    // sync loop, in every case.
    for (const auto& entry : cases) {
        const CloudSyncPaneState state = cloudSyncPaneState(entry.facts);
        EXPECT_EQ(state.statusRow, entry.row) << entry.name;
        EXPECT_EQ(state.retryTitle, entry.retryTitle) << entry.name;
        EXPECT_EQ(state.retryEnabled, entry.retryEnabled) << entry.name;
        EXPECT_EQ(state.retryMessage, entry.message) << entry.name;
        EXPECT_EQ(state.turnOnOffEnabled, entry.turnOnOffEnabled) << entry.name;
        EXPECT_EQ(state.turnOnOffAction, entry.turnAction) << entry.name;
        EXPECT_EQ(state.progressIndicatorVisible, entry.facts.lockedForSyncLoop) << entry.name;
    }
}

// The pane is inside Preferences: its account advice names the pane's own
// account button, never "Preferences".
TEST(CloudSyncPaneModel, TheAccountAdviceNamesThePanesButton) {
    foundation::ScopedEnvironment environment;
    // For both account statuses the retry button signs in, and its message must name that button's
    // own title and not "Preferences".
    for (const Status status : {Status::noAccount, Status::restrictedAccount}) {
        SCOPED_TRACE(int(status));
        const CloudSyncPaneState state =
            cloudSyncPaneState({.synchronizationTurnedOff = true, .storeStatus = status});
        EXPECT_EQ(state.retryAction, CloudSyncRetryAction::signIn);
        EXPECT_TRUE(state.retryMessage.contains(state.retryTitle))
            << state.retryMessage.toStdString();
        EXPECT_FALSE(state.retryMessage.contains(u"Preferences"_s))
            << state.retryMessage.toStdString();
    }
}

// The user line removes underscores, takes up to the first four and the last six characters,
// counting a multi-code-point emoji as one, and upper-cases them around "***". "ab_cdefghijkl"
// gives ABCD***GHIJKL, a name of four or fewer characters appears whole on both sides, "straße"
// gives STRA***STRASSE because the ends are cut before upper-casing, and an all-underscore name
// leaves only "***". With no name the line shows the unknown label and the uploadable record
// count.
TEST(CloudSyncPaneModel, TheUserLineShowsTheEndsOfTheName) {
    foundation::ScopedEnvironment environment;
    const QString prefix = L("USER ID") + u": "_s;
    const struct {
        std::optional<QString> name;
        std::int64_t waiting;
        QString expected;
    } cases[] = {
        {u"ab_cdefghijkl"_s, 0, prefix + u"ABCD***GHIJKL"_s},
        {u"abc"_s, 0, prefix + u"ABC***ABC"_s},
        {u"a"_s, 0, prefix + u"A***A"_s},
        {u"abcd"_s, 0, prefix + u"ABCD***ABCD"_s},
        {u"abcdefghij"_s, 0, prefix + u"ABCD***EFGHIJ"_s},
        {u"____"_s, 0, prefix + u"***"_s},
        {u"straße"_s, 0, prefix + u"STRA***STRASSE"_s},
        {u"αβγδεζηθικ"_s, 0, prefix + u"ΑΒΓΔ***ΕΖΗΘΙΚ"_s},
        // Each family emoji is one character of several code points.
        {u"👨‍👩‍👧x👨‍👩‍👧"_s, 0,
         prefix +
             u"👨‍👩‍👧X👨‍👩‍👧***👨‍👩‍👧X👨‍👩‍👧"_s},
        {std::nullopt, 3, prefix + L("UNKNOWN / USER ID") + u" (3 record(s))"_s},
    };
    // Each case sets only the name and the waiting count on otherwise default facts.
    for (const auto& entry : cases) {
        CloudSyncPaneFacts facts;
        facts.linkedUserName = entry.name;
        facts.uploadableObjectsCount = entry.waiting;
        EXPECT_EQ(cloudSyncPaneState(facts).linkedUserLine, entry.expected)
            << entry.name.value_or(u"(none)"_s).toStdString();
    }
}

// When local data exists the confirm button reads Merge and the text explains the upload and
// merge; otherwise it reads Turn On.
TEST(CloudSyncPaneModel, TurningOnWithLocalDataMerges) {
    EXPECT_EQ(turnOnAlertTexts(true).confirmTitle, L("MERGE"));
    EXPECT_EQ(turnOnAlertTexts(false).confirmTitle, L("TURN ON"));
    EXPECT_EQ(turnOnAlertTexts(true).informativeText,
              L("DATA STORED ON THIS DEVICE WILL BE UPLOADED AND MERGED WITH ICLOUD DATA"));
}

}  // namespace
