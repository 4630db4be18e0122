#include "app/mainwindow/SyncStatusMessage.h"

#include "core/Localization.h"
#include "core/NamedColors.h"
#include "sync/CloudKitStoreSync.h"

#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using StoreStatus = CloudKitStore::StoreStatus;
using Code = cloud::CloudErrorCode;

class SyncStatusMessageTest : public ::testing::Test {
protected:
    // Keys come back as texts.
    void SetUp() override { Localization::setActiveTable(std::make_shared<const StringTable>()); }
    void TearDown() override {
        Localization::reset();
        NamedColors::reset();
    }
};

SyncStatusSnapshot snapshot(StoreStatus status, std::optional<Code> error = std::nullopt,
                            bool locked = false, bool turnedOff = false) {
    return {status, locked, turnedOff, error};
}

TEST_F(SyncStatusMessageTest, MapsTheStoreStateToItsMessage) {
    using K = SyncStatusKind;
    using C = SyncStatusColor;
    using A = SyncStatusAction;
    const QString retry =
        QStringLiteral("NO INTERNET ACCESS / SENTENCE PRESS ⌘+R TO RETRY / SENTENCE");
    const struct {
        const char* name;
        SyncStatusSnapshot state;
        K kind;
        QString text;
        bool locked;
        C color;
        const char* action;
        A performs;
    } cases[] = {
        {"idle", snapshot(StoreStatus::idle), K::none, "", false, C::neutral, "USER GUIDE",
         A::showUserGuide},
        {"busy, sync off", snapshot(StoreStatus::busy, {}, false, true), K::none, "", false,
         C::neutral, "USER GUIDE", A::showUserGuide},
        {"busy", snapshot(StoreStatus::busy), K::syncInProgress, "SYNC IN PROGRESS / SENTENCE",
         false, C::neutral, "USER GUIDE", A::showUserGuide},
        {"locked, idle after quota", snapshot(StoreStatus::idle, Code::quotaExceeded, true),
         K::changesLocked, "SYNC IN PROGRESS / SENTENCE", true, C::neutral, "USER GUIDE",
         A::showUserGuide},
        {"locked, invalidAppVersion", snapshot(StoreStatus::invalidAppVersion, {}, true),
         K::changesLocked, "SYNC IN PROGRESS / SENTENCE", true, C::neutral, "USER GUIDE",
         A::showUserGuide},
        {"idle after 3", snapshot(StoreStatus::idle, Code::networkUnavailable), K::noInternetAccess,
         retry, false, C::alert, "USER GUIDE", A::showUserGuide},
        {"idle after 4", snapshot(StoreStatus::idle, Code::networkFailure), K::noInternetAccess,
         retry, false, C::alert, "USER GUIDE", A::showUserGuide},
        {"idle after 25", snapshot(StoreStatus::idle, Code::quotaExceeded), K::storageFull,
         "ICLOUD STORAGE IS FULL / SENTENCE", false, C::alert, "FIX ISSUE", A::fixIssue},
        {"idle after another error", snapshot(StoreStatus::idle, Code::zoneNotFound), K::syncFailed,
         "SYNCHRONIZATION FAILED / SENTENCE", false, C::error, "FIX ISSUE", A::fixIssue},
        {"busy after 3", snapshot(StoreStatus::busy, Code::networkFailure), K::syncInProgress,
         "SYNC IN PROGRESS / SENTENCE", false, C::neutral, "USER GUIDE", A::showUserGuide},
        {"invalidUserName", snapshot(StoreStatus::invalidUserName), K::invalidAppleID,
         "INVALID APPLE ID / SENTENCE", false, C::error, "FIX ISSUE", A::fixIssue},
        {"invalidAppVersion", snapshot(StoreStatus::invalidAppVersion), K::updateRequired,
         "PLEASE UPDATE CORVINTA / SENTENCE", false, C::error, "UPDATE", A::openAppStore},
        {"failedToStartOver", snapshot(StoreStatus::failedToStartOver), K::deleteFailed,
         "FAILED TO DELETE DATA / SENTENCE", false, C::error, "FIX ISSUE", A::fixIssue},
        {"cloudDataLost", snapshot(StoreStatus::cloudDataLost), K::syncFailed,
         "SYNCHRONIZATION FAILED / SENTENCE", false, C::error, "FIX ISSUE", A::fixIssue},
        {"failedToShare", snapshot(StoreStatus::failedToShare), K::syncFailed,
         "SYNCHRONIZATION FAILED / SENTENCE", false, C::error, "FIX ISSUE", A::fixIssue},
        {"noAccount after 3", snapshot(StoreStatus::noAccount, Code::networkFailure), K::none, "",
         false, C::neutral, "USER GUIDE", A::showUserGuide},
        {"restrictedAccount", snapshot(StoreStatus::restrictedAccount), K::none, "", false,
         C::neutral, "USER GUIDE", A::showUserGuide},
        {"uninitialized", snapshot(StoreStatus::uninitialized), K::none, "", false, C::neutral,
         "USER GUIDE", A::showUserGuide},
        {"a status the mapping does not know", snapshot(static_cast<StoreStatus>(99)), K::none, "",
         false, C::neutral, "USER GUIDE", A::showUserGuide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SyncStatusKind kind = syncStatusKind(c.state);
        EXPECT_EQ(kind, c.kind);
        const SyncStatusMessage message = syncStatusMessage(kind);
        EXPECT_EQ(message.kind, c.kind);
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(!message.image.isNull(), c.locked);
        EXPECT_EQ(message.color, c.color);
        EXPECT_EQ(message.actionTitleKey, QString::fromLatin1(c.action));
        EXPECT_EQ(message.action, c.performs);
    }
    EXPECT_EQ(syncStatusMessage(static_cast<SyncStatusKind>(42)).kind, SyncStatusKind::none);
}

// The English sentences name the application's own sync account and its
// shortcut, never another platform's account or key.
TEST_F(SyncStatusMessageTest, EnglishTextsSpeakOfThisApplication) {
    Localization::reset();
    EXPECT_EQ(syncStatusMessage(SyncStatusKind::noInternetAccess).text,
              QStringLiteral("No internet access. The journal is not synchronized. "
                             "Press Ctrl+R to retry."));
    for (int raw = 0; raw <= 8; ++raw) {
        const SyncStatusMessage message = syncStatusMessage(static_cast<SyncStatusKind>(raw));
        SCOPED_TRACE(message.text.toStdString());
        for (const char* foreign : {"⌘", "iCloud", "ICLOUD", "Apple", "SENTENCE", "App Store"}) {
            EXPECT_FALSE(message.text.contains(QString::fromUtf8(foreign)));
            EXPECT_FALSE(localized(message.actionTitleKey).contains(QString::fromUtf8(foreign)));
        }
    }
}

TEST_F(SyncStatusMessageTest, ColoursFollowTheAppearanceAndFallBackToOrange) {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(statusBackground(SyncStatusColor::neutral, palette), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(statusBackground(SyncStatusColor::error, palette),
              *NamedColors::color(NamedColors::redColorName()));

    const QColor light(0xF0, 0xA0, 0x00);
    const QColor dark(0x80, 0x50, 0x00);
    const struct {
        Appearance appearance;
        bool registered;
        QColor expected;
    } cases[] = {
        {Appearance::light, true, light},
        {Appearance::dark, true, dark},
        {Appearance::light, false, QColor(0xFF, 0x95, 0x00)},
        {Appearance::dark, false, QColor(0xFF, 0x9F, 0x0A)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.appearance) * 2 + int(c.registered));
        NamedColors::reset();
        if (c.registered) {
            NamedColors::insert(QStringLiteral("AlertBackground"), light, dark);
        }
        NamedColors::setCurrentAppearance(c.appearance);
        EXPECT_EQ(statusBackground(SyncStatusColor::alert, palette), c.expected);
    }
}

TEST_F(SyncStatusMessageTest, SnapshotReadsTheStoreAndItsSettings) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    foundation::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    const SettingsStore settings(defaults);
    CloudKitStore store(folder.path());

    // Until the journal has loaded, saves are refused.
    const SyncStatusSnapshot fresh = SyncStatusSnapshot::of(store, settings);
    EXPECT_EQ(fresh.storeStatus, StoreStatus::uninitialized);
    EXPECT_TRUE(fresh.changesLocked);
    EXPECT_FALSE(fresh.synchronizationTurnedOff);
    EXPECT_FALSE(fresh.lastSyncErrorCode);

    store.setStoreStatus(StoreStatus::idle);
    store.setLastSyncError(cloud::CloudError(Code::quotaExceeded));
    store.setUserInitiatedContentChangesLockDate(std::nullopt);
    CloudKitStoreSync(store, settings).setSynchronizationTurnedOff(true);
    const SyncStatusSnapshot read = SyncStatusSnapshot::of(store, settings);
    EXPECT_EQ(read.storeStatus, StoreStatus::idle);
    EXPECT_FALSE(read.changesLocked);
    EXPECT_TRUE(read.synchronizationTurnedOff);
    EXPECT_EQ(read.lastSyncErrorCode, Code::quotaExceeded);
}

}  // namespace

// Changes the sync loop set aside are told only while nothing else is to be
// said; every other state keeps its own message.
TEST(SyncStatusSetAside, CountIsToldWhenTheBarWouldBeQuiet) {
    Localization::reset();
    struct Case {
        CloudKitStore::StoreStatus status;
        int setAside;
        bool toldSetAside;
    };
    for (const Case& c : {Case{CloudKitStore::StoreStatus::idle, 0, false},
                          Case{CloudKitStore::StoreStatus::idle, 3, true},
                          Case{CloudKitStore::StoreStatus::noAccount, 1, true},
                          Case{CloudKitStore::StoreStatus::busy, 2, false},
                          Case{CloudKitStore::StoreStatus::invalidUserName, 2, false}}) {
        SyncStatusSnapshot snapshot;
        snapshot.storeStatus = c.status;
        snapshot.setAsideUploadCount = c.setAside;
        const SyncStatusMessage message = syncStatusMessage(snapshot);
        SCOPED_TRACE(message.text.toStdString());
        EXPECT_EQ(message.text.startsWith(QStringLiteral("Not synchronized: ")), c.toldSetAside);
        if (c.toldSetAside) {
            EXPECT_TRUE(message.text.contains(QString::number(c.setAside)));
            EXPECT_EQ(message.color, SyncStatusColor::alert);
        } else {
            EXPECT_EQ(message.text, syncStatusMessage(syncStatusKind(snapshot)).text);
        }
    }
}
