// The scripted faults of the in-memory double, which the sync tests use to
// bring about what a real server does only now and then.

#include "CloudBackend.h"

#include "support/cloud/MemoryCloud.h"

#include <QTemporaryDir>

using namespace cloudtest;
using cloud::testing::MemoryCall;
using cloud::testing::MemoryCloudServer;

namespace {

// Each test gets a fresh server with one user, alice, and a container whose assets go to a
// temporary folder.
class MemoryCloudFaults : public ::testing::Test {
protected:
    void SetUp() override {
        server->addUser("alice");
        cloud = server->container("alice", folder.path());
        // Every test starts with the zone "Zone" saved in alice's private database; a save error
        // stops the test at once.
        ASSERT_FALSE(saveZone(database(), "Zone"));
    }
    CloudDatabase& database() { return cloud->privateCloudDatabase(); }
    // The record lives in "Zone" and carries its own name as text, so records built twice from one
    // name share an ID.
    static Record record(const QString& name) {
        Record made(QStringLiteral("ContentRecord"), RecordID{name, RecordZoneID{"Zone"}});
        made.setValue("text", name);
        return made;
    }

    QTemporaryDir folder;
    std::shared_ptr<MemoryCloudServer> server = std::make_shared<MemoryCloudServer>();
    std::unique_ptr<CloudContainer> cloud;
};

// Each scripted failure is tied to one call kind and is used up by the first call of that kind.
TEST_F(MemoryCloudFaults, ScriptedCallFailuresHappenOnceEach) {
    server->failNextCall(MemoryCall::fetchRecords, CloudError(CloudErrorCode::networkFailure));
    server->failNextCall(MemoryCall::modifyRecords, CloudError(CloudErrorCode::quotaExceeded));
    EXPECT_EQ(fetch(database(), {record("A").recordID()}).second->code(),
              CloudErrorCode::networkFailure);
    // The fetch fault is spent, so the real answer comes through: A was never saved, which shows
    // as partialFailure.
    EXPECT_EQ(fetch(database(), {record("A").recordID()}).second->code(),
              CloudErrorCode::partialFailure);
    EXPECT_EQ(modify(database(), {record("A")}).error->code(), CloudErrorCode::quotaExceeded);
    // The modify fault is spent too, so this save goes through.
    EXPECT_FALSE(modify(database(), {record("A")}).error);
}

TEST_F(MemoryCloudFaults, ANetworkFailureMidBatchStoresNothing) {
    server->failModifyRecordsAfter(1);
    // Although the fault comes only after the first record, the batch leaves nothing stored and
    // reports nothing saved.
    const ModifyResult failed = modify(database(), {record("A"), record("B")}, {}, false);
    EXPECT_EQ(failed.error->code(), CloudErrorCode::networkFailure);
    EXPECT_TRUE(failed.saved.empty());
    EXPECT_TRUE(changes(database(), RecordZoneID{"Zone"}).changed.empty());
}

TEST_F(MemoryCloudFaults, ARecordFaultFailsThatRecordAlone) {
    // Only B is faulted; A in the same batch is still saved, and B's error sits under B's ID.
    server->failRecord(record("B").recordID(), CloudError(CloudErrorCode::quotaExceeded));
    const ModifyResult result = modify(database(), {record("A"), record("B")}, {}, false);
    EXPECT_EQ(result.saved.size(), 1u);
    EXPECT_EQ(result.perRecordErrors.at(record("B").recordID()).code(),
              CloudErrorCode::quotaExceeded);
}

TEST_F(MemoryCloudFaults, ChangesComeInBatchesAndMayComeTwice) {
    ASSERT_FALSE(modify(database(), {record("A"), record("B"), record("C")}).error);
    // Three records at two per batch make two batches, and duplicate delivery hands each record to
    // the callback twice.
    server->setChangesPerBatch(2);
    server->setDuplicateDelivery(true);
    auto updates = std::make_shared<std::vector<ServerChangeToken>>();
    auto seen = std::make_shared<std::vector<QString>>();
    Reply<OptionalError> done;
    FetchRecordZoneChangesOperation operation;
    operation.recordZoneIDs = {RecordZoneID{"Zone"}};
    operation.recordWasChanged = [seen](const Record& changed) {
        seen->push_back(changed.recordID().recordName);
    };
    operation.recordZoneChangeTokensUpdated =
        [updates](const RecordZoneID&, const std::optional<ServerChangeToken>& token,
                  const std::optional<QByteArray>&) { updates->push_back(*token); };
    operation.completion = done.callback();
    database().fetchRecordZoneChanges(operation);
    EXPECT_FALSE(std::get<0>(done.get()));
    EXPECT_EQ(*seen, (std::vector<QString>{"A", "A", "B", "B", "C", "C"}));
    // Only one token update comes for the two batches.
    ASSERT_EQ(updates->size(), 1u);
    server->setDuplicateDelivery(false);
    // Resuming from that token yields C alone, so the token stands for the end of the batch
    // holding A and B.
    const ChangesResult rest = changes(database(), RecordZoneID{"Zone"}, updates->front());
    ASSERT_EQ(rest.changed.size(), 1u);
    EXPECT_EQ(rest.changed[0].recordID().recordName, "C");
}

TEST_F(MemoryCloudFaults, HeldCallbacksArriveWhenReleased) {
    server->holdCallbacks();
    Reply<std::optional<std::map<RecordZoneID, RecordZone>>, OptionalError> zones;
    database().fetchAllRecordZones(zones.callback());
    // Waiting until the reply is held keeps the release from coming before the fetch has queued
    // it.
    server->waitForHeldCallbacks(1);
    server->releaseCallbacks();
    EXPECT_EQ(std::get<0>(zones.get())->size(), 1u);
}

TEST_F(MemoryCloudFaults, AccountStatusIsScripted) {
    server->setAccountStatus("alice", AccountStatus::restricted);
    Reply<AccountStatus, OptionalError> status;
    cloud->accountStatus(status.callback());
    EXPECT_EQ(std::get<0>(status.get()), AccountStatus::restricted);
    // A user the server never added gets noAccount as the status, not an error.
    auto stranger = server->container("nobody-here", folder.path());
    Reply<AccountStatus, OptionalError> none;
    stranger->accountStatus(none.callback());
    EXPECT_EQ(std::get<0>(none.get()), AccountStatus::noAccount);
}

}  // namespace
