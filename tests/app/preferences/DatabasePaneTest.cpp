#include "PreferencesFixture.h"

#include "app/preferences/DatabasePrefsViewController.h"
#include "app/preferences/PrefsTableCells.h"
#include "support/LogCapture.h"
#include "sync/CloudKitStoreSync.h"

namespace {

using Status = CloudKitStore::StoreStatus;
using Result = authentication::OwnerAuthenticationResult;
using namespace Qt::Literals::StringLiterals;

class DatabasePaneTest : public PreferencesFixture {
protected:
    void SetUp() override {
        PreferencesFixture::SetUp();
        store().setStoreStatus(Status::idle);
    }

    CloudKitStoreSync sync() { return CloudKitStoreSync::shared(); }

    // A loaded journal with one person of the user's own.
    void storeOwnData() {
        loadStore();
        ASSERT_TRUE(store().updateOrInsertPerson(CustodyPerson::initNew(CustodyPersonType::child),
                                                 std::nullopt, false));
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(true));
        ASSERT_EQ(store().persons(PersonScope::all).size(), 1u);
    }

    static cloud::Record share(const QString& owner, const QString& participant) {
        cloud::Record record = cloud::Record::makeShare(
            cloud::RecordID{u"MASTER"_s, cloud::RecordZoneID{u"z"_s, owner}},
            cloud::RecordID{u"share"_s, cloud::RecordZoneID{u"z"_s, owner}});
        record.mutableShare()->ownerName = owner;
        if (!participant.isEmpty()) {
            record.mutableShare()->participants.push_back({participant});
        }
        return record;
    }

    std::unique_ptr<DatabasePrefsViewController> makePane() {
        auto pane = std::make_unique<DatabasePrefsViewController>(services());
        pane->view()->resize(640, 240);
        pane->view()->show();
        return pane;
    }

    static PrefsTextCellView* text(DatabasePrefsViewController& pane, int row, int column) {
        return qobject_cast<PrefsTextCellView*>(pane.table()->existingView(row, column));
    }
    static QAbstractButton* button(DatabasePrefsViewController& pane, int row) {
        auto* cell = qobject_cast<GenericTableViewCell*>(pane.table()->existingView(row, 1));
        return cell ? cell->genericButton.data() : nullptr;
    }
};

TEST_F(DatabasePaneTest, WithSyncOffTheOwnDataIsDeletedAfterConfirmationAndAuthentication) {
    storeOwnData();
    sync().setSynchronizationTurnedOff(true);
    auto pane = makePane();
    ASSERT_EQ(pane->contentArray.size(), 1u);
    EXPECT_EQ(text(*pane, 0, 0)->text(), u"Alex Doe ("_s + localized(u"ME"_s) + ')');
    QAbstractButton* remove = button(*pane, 0);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), localized(u"DELETE DATA"_s));
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(text(*pane, 0, 2)->text().isEmpty());

    answerNextAlert(localized(u"DELETE DATA"_s));
    remove->click();
    EXPECT_EQ(alertMessages.back(), localized(u"DELETE DATA STORED ON THIS DEVICE?"_s));
    ASSERT_EQ(authenticator->pending.size(), 1u);
    EXPECT_EQ(authenticator->reasons.back(), localized(u"DELETE DATABASE / IS TRYING TO"_s));
    EXPECT_EQ(store().persons(PersonScope::all).size(), 1u) << "not before authentication";
    authenticator->respond(Result::success);
    EXPECT_TRUE(store().persons(PersonScope::all).empty());
}

TEST_F(DatabasePaneTest, NothingIsRemovedWithoutAConfirmedAuthenticatedCommit) {
    storeOwnData();
    sync().setSynchronizationTurnedOff(true);
    auto pane = makePane();

    // Failed (or cancelled) authentication.
    answerNextAlert(localized(u"DELETE DATA"_s));
    button(*pane, 0)->click();
    authenticator->respond(Result::failure);
    EXPECT_EQ(store().persons(PersonScope::all).size(), 1u);

    // Cancel, by Escape.
    answerNextAlert(u"Escape"_s);
    button(*pane, 0)->click();
    EXPECT_TRUE(authenticator->pending.empty());

    // A pass starting while the alert is open closes it.
    answerNextAlert(localized(u"DELETE DATA"_s), [this] {
        store().setLockedForSyncLoop(true);
        foundation::NotificationCenter::defaultCenter().post(
            CloudKitStore::didChangeNotification());
    });
    button(*pane, 0)->click();
    EXPECT_TRUE(authenticator->pending.empty());
    EXPECT_EQ(pane->runningAlert(), nullptr);
    store().setLockedForSyncLoop(false);
    pane->handleCloudKitStoreDidChange();

    // Permission lost between the confirmation and the commit.
    answerNextAlert(localized(u"DELETE DATA"_s));
    button(*pane, 0)->click();
    ASSERT_EQ(authenticator->pending.size(), 1u);
    store().setLockedForSyncLoop(true);
    LogCapture log;
    authenticator->respond(Result::success);
    EXPECT_TRUE(log.contains("No allowed"));
    EXPECT_EQ(store().persons(PersonScope::all).size(), 1u);
    store().setLockedForSyncLoop(false);

    // No way to ask the owner here: the confirmation alone decides.
    pane->handleCloudKitStoreDidChange();
    answerNextAlert(localized(u"DELETE DATA"_s));
    button(*pane, 0)->click();
    authenticator->respond(Result::unavailable);
    EXPECT_TRUE(store().persons(PersonScope::all).empty());
}

TEST_F(DatabasePaneTest, ARemovalThatCannotBeSavedSaysSoAndLeavesTheStoredDataShown) {
    storeOwnData();
    sync().setSynchronizationTurnedOff(true);
    auto pane = makePane();
    store().persistentContainer()->setWriteHook(
        [](const objectstore::ManagedObject&, objectstore::WriteOperation) {
            return std::optional<QString>(u"disk full"_s);
        });
    answerNextAlert(localized(u"DELETE DATA"_s));
    button(*pane, 0)->click();
    ASSERT_EQ(authenticator->pending.size(), 1u);
    answerNextAlert(localized(u"OK"_s));
    authenticator->respond(Result::success);
    EXPECT_EQ(alertMessages.back(), localized(u"THE DATA COULD NOT BE DELETED"_s));
    EXPECT_EQ(beeps, 1);
    // The window reads what is stored, not deletions that never happened.
    EXPECT_EQ(store().persons(PersonScope::all).size(), 1u);

    // A later save of something else does not carry the removal out.
    store().persistentContainer()->setWriteHook({});
    ASSERT_TRUE(store().updateOrInsertPerson(CustodyPerson::initNew(CustodyPersonType::caregiver),
                                             std::nullopt, false));
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(true));
    EXPECT_EQ(store().persons(PersonScope::all).size(), 2u);
}

TEST_F(DatabasePaneTest, SharingTheOwnJournalBlocksItsDeletion) {
    store().privateShareRecord = share(u"me"_s, u"other"_s);
    fullName.clear();
    auto pane = makePane();
    EXPECT_EQ(text(*pane, 0, 0)->text(), localized(u"ME"_s));
    EXPECT_FALSE(button(*pane, 0)->isEnabled());
    EXPECT_EQ(
        text(*pane, 0, 2)->text(),
        localized(u"BEFORE ATTEMPTING TO DELETE ALL DATA, STOP SHARING IT WITH OTHER USERS"_s));
    // Not shared: synchronised deletion is allowed, and starts over.
    store().privateShareRecord.reset();
    pane->handleCloudKitStoreDidChange();
    EXPECT_TRUE(button(*pane, 0)->isEnabled());
    answerNextAlert(localized(u"DELETE DATA"_s));
    button(*pane, 0)->click();
    EXPECT_EQ(alertMessages.back(),
              localized(u"DELETE DATA STORED IN ICLOUD AND ON ALL SYNCED DEVICES?"_s));
    ASSERT_EQ(store().persistentContainer(), nullptr);
    authenticator->respond(Result::success);
    QCoreApplication::processEvents();
    EXPECT_NE(store().persistentContainer(), nullptr) << "a pass ran";
}

TEST_F(DatabasePaneTest, ObtainedSharesAreListedByOwner) {
    sync().setLinkedUserName(u"me"_s);
    store().obtainedShareRecordsByUserName[u"bob"_s] = share(u"Bob Miller"_s, u"me"_s);
    store().obtainedShareRecordsByUserName[u"x"_s] = share(QString(), u"me"_s);
    store().obtainedShareRecordsByUserName[u"y"_s] = share(u"Eve"_s, QString());
    LogCapture log;
    auto pane = makePane();
    ASSERT_EQ(pane->contentArray.size(), 4u);
    EXPECT_EQ(text(*pane, 1, 0)->text(), u"Bob Miller"_s);
    EXPECT_EQ(button(*pane, 1)->text(), localized(u"REMOVE"_s));
    EXPECT_TRUE(button(*pane, 1)->isEnabled());
    EXPECT_EQ(text(*pane, 2, 0)->text(), localized(u"UNKNOWN USER NAME"_s));
    EXPECT_FALSE(button(*pane, 3)->isEnabled()) << "no current-user participant";
    EXPECT_TRUE(log.contains("No currentUserParticipant"));
    for (int row = 0; row < 4; ++row) {
        EXPECT_FALSE(button(*pane, row)->accessibleName().isEmpty());
    }

    answerNextAlert(localized(u"CANCEL"_s));
    button(*pane, 2)->click();
    EXPECT_EQ(alertMessages.back(), localized(u"REMOVE ALL DATA SHARED BY THIS USER?"_s));
    answerNextAlert(localized(u"CANCEL"_s));
    button(*pane, 1)->click();
    EXPECT_EQ(alertMessages.back(), u"Remove all data shared by Bob Miller?"_s);
    // The owner chose the name: it is shown as typed, never as markup.
    EXPECT_EQ(alertFormats.back(), Qt::PlainText);
    EXPECT_TRUE(authenticator->reasons.empty()) << "leaving a share needs no authentication";
}

}  // namespace
