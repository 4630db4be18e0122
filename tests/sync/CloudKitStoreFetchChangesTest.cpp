/*
 * Checks the stages that fetch zone changes from the private and shared databases and import them.
 * Content is set up by uploading events and then purging local content, so whatever the store
 * holds afterwards came back through the fetch. The in-memory server can deliver each change
 * twice, send one change per batch, fail a call, or hold a record whose payload cannot be read.
 * Results are judged by the stage change and error, the events in the store and their titles,
 * whether the current user's change token is stored, and whether downloaded asset copies are gone.
 */
#include "CloudSyncStagesFixture.h"
#include "support/LogCapture.h"

#include "sync/CloudKitStoreFetchChanges.h"
#include "sync/CloudKitStoreUpload.h"

#include <QFile>

using cloud::CloudErrorCode;

namespace {

// _other's device uploads into _other's zone, which _me reads through
// fetchDatabaseChanges on _other's private database for simplicity of
// set-up; the store's own stages fetch through _me's databases.
class CloudKitStoreFetchChangesTest : public CloudSyncStagesFixture {
protected:
    // Events uploaded by _me's other device: saved here, uploaded, and the
    // local store emptied again.
    void uploadFromAnotherDevice(const QStringList& identifiers, const QString& title) {
        // An event already in the store is reused, so a second call edits it; an event with a
        // change tag already has a server record and waits for update, others for create.
        for (const QString& identifier : identifiers) {
            auto event = EventManagedObject::fetchObjectWithIdentifier(identifier, context());
            if (!event) {
                event = waitingEvent(identifier);
            }
            event->setRawTitle(title);
            event->setUploadNeed(event->rawChangeTag() ? RecordNeed::update : RecordNeed::create);
        }
        // Changes are saved first so the upload stage sees them.
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
        const StageResult result = run(
            [](StageCompletionHandler done) { uploadContentRecords(store(), std::move(done)); });
        ASSERT_EQ(result.change, StageChange::forward);
    }
    void forgetLocalContent() {
        // The purge must leave no events, so anything present after a fetch came from the server.
        ASSERT_TRUE(sync().purgeOwnedContentAndSyncedProperties());
        ASSERT_EQ(eventIdentifiers(), QStringList());
    }
    StageResult fetchPrivate() {
        return run([](StageCompletionHandler done) {
            fetchPrivateDatabaseChanges(store(), std::move(done));
        });
    }
    std::optional<QString> title(const QString& identifier) {
        const auto event = EventManagedObject::fetchObjectWithIdentifier(identifier, context());
        return event ? event->rawTitle() : std::nullopt;
    }
    // The token is looked up under the current user's default name, the owner of _me's own zone.
    bool hasOwnToken() { return hasToken(cloud::currentUserDefaultName()); }
};

}  // namespace

TEST_F(CloudKitStoreFetchChangesTest, ChangesAreImportedOnceInTheirLastVersionAndTheTokenMoves) {
    ASSERT_NO_FATAL_FAILURE(uploadFromAnotherDevice({"A", "B"}, "first"));
    ASSERT_NO_FATAL_FAILURE(forgetLocalContent());
    // Every change arrives twice, one per batch, yet the store must end with A and B once each, in
    // their last version.
    server->setDuplicateDelivery(true);
    server->setChangesPerBatch(1);

    const StageResult result = fetchPrivate();
    EXPECT_EQ(result.change, StageChange::forward);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(eventIdentifiers(), (QStringList{"A", "B"}));
    EXPECT_EQ(title("A"), "first");
    EXPECT_TRUE(hasOwnToken());
    EXPECT_EQ(downloadedAssetFiles(), QStringList());  // both deliveries' copies

    // The next fetch starts at the token: an empty change set imports nothing.
    changeNotifications = 0;
    EXPECT_EQ(fetchPrivate().change, StageChange::forward);
    EXPECT_EQ(changeNotifications, 0);

    // A record deleted in the cloud leaves the local object alone.
    ASSERT_FALSE(modify(*me, {}, {{"EVE.B", CloudKitStoreSync::zoneID()}}));
    EXPECT_EQ(fetchPrivate().change, StageChange::forward);
    EXPECT_EQ(eventIdentifiers(), (QStringList{"A", "B"}));
}

TEST_F(CloudKitStoreFetchChangesTest, AHostilePayloadRefusesItsRecordAndTheRestOfThePageImports) {
    ASSERT_NO_FATAL_FAILURE(uploadFromAnotherDevice({"A", "B"}, "first"));
    ASSERT_NO_FATAL_FAILURE(forgetLocalContent());
    // A record beside them whose payload nests 200,000 arrays behind
    // comments (6 MB): the nesting guard counted the end tags inside the
    // comments, and freeing libplist's tree overflowed the operation's stack.
    const QString path = folder.filePath(QStringLiteral("hostile-payload"));
    // The payload is written to a file so the record can carry it as an asset, as the other
    // content records do.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
               QByteArray("<array><!--</array>-->").repeated(200000) + "<true/>" +
               QByteArray("</array>").repeated(200000) + "</plist>");
    file.close();
    cloud::Record hostile(ContentRecord::recordType(),
                          {"EVE.HOSTILE", CloudKitStoreSync::zoneID()});
    // The record carries the version, modification date and delete flag the import reads, so only
    // its payload keeps it out.
    hostile.setValue(ContentRecord::appVersionKey(), QStringLiteral("2.7.5.1"));
    hostile.setValue(ContentRecord::modificationDateKey(), foundation::Date(5000));
    hostile.setValue(ContentRecord::deleteUponImportKey(), std::int64_t{0});
    hostile.setValue(ContentRecord::payloadKey(), cloud::Asset{path});
    // Saved from another device of _me's, whose copies stay in its own folder.
    const auto device = server->container("_me", folder.filePath("device-assets"));
    ASSERT_FALSE(modify(*device, {hostile}, {}));

    LogCapture log;
    const StageResult result = fetchPrivate();
    // The bad record is refused and logged while A and B import and the token still moves, so that
    // page is not fetched again.
    EXPECT_EQ(result.change, StageChange::forward);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(eventIdentifiers(), (QStringList{"A", "B"}));
    EXPECT_TRUE(log.contains("] Unable to deserialize properties\n")) << log.text();
    EXPECT_TRUE(log.contains("] Unable to import record: <Record: <RecordID: EVE.HOSTILE:"))
        << log.text();
    EXPECT_TRUE(hasOwnToken());
    EXPECT_EQ(downloadedAssetFiles(), QStringList());
}

TEST_F(CloudKitStoreFetchChangesTest, AnExpiredTokenIsRemovedAndTheZoneIsFetchedWholeNextTime) {
    ASSERT_NO_FATAL_FAILURE(uploadFromAnotherDevice({"A"}, "first"));
    ASSERT_NO_FATAL_FAILURE(forgetLocalContent());
    // A token the server does not know ends the fetch with an error; the stage removes the stored
    // token so the next fetch starts from the zone's beginning.
    settings().setServerChangeToken(cloud::ServerChangeToken("stale"), CloudKitStoreSync::zoneID());

    const StageResult expired = fetchPrivate();
    EXPECT_EQ(expired.change, StageChange::end);
    ASSERT_TRUE(expired.error);
    EXPECT_FALSE(hasOwnToken());
    EXPECT_EQ(eventIdentifiers(), QStringList());

    // Without a token the whole zone comes down, bringing A back and storing a new token.
    EXPECT_EQ(fetchPrivate().change, StageChange::forward);
    EXPECT_EQ(eventIdentifiers(), QStringList{"A"});
    EXPECT_TRUE(hasOwnToken());
}

TEST_F(CloudKitStoreFetchChangesTest, AZoneOfANewerVersionKeepsItsToken) {
    ASSERT_NO_FATAL_FAILURE(uploadFromAnotherDevice({"A"}, "first"));
    ASSERT_NO_FATAL_FAILURE(forgetLocalContent());
    // With the zone marked as holding newer-version content, the fetch moves forward but imports
    // nothing and stores no token, so the changes are fetched again later.
    store().incompatibleElementByZoneID[CloudKitStoreSync::zoneID()] =
        CloudKitStore::IncompatibleElement::newerVersionContentRecord;
    EXPECT_EQ(fetchPrivate().change, StageChange::forward);
    EXPECT_FALSE(hasOwnToken());
    EXPECT_EQ(eventIdentifiers(), QStringList());
    EXPECT_EQ(downloadedAssetFiles(), QStringList());  // refused ones' copies too
}

TEST_F(CloudKitStoreFetchChangesTest, StagesWithoutZonesOrWithAFailingServer) {
    // With no shared zones, the shared fetch has nothing to do and moves forward.
    EXPECT_EQ(run([](StageCompletionHandler done) {
                  fetchSharedDatabaseChanges(store(), std::move(done));
              }).change,
              StageChange::forward);

    // A network failure on the next fetchRecordZoneChanges call ends the stage with that same
    // error code.
    server->failNextCall(cloud::testing::MemoryCall::fetchRecordZoneChanges,
                         cloud::CloudError(CloudErrorCode::networkFailure));
    const StageResult failed = fetchPrivate();
    EXPECT_EQ(failed.change, StageChange::end);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code(), CloudErrorCode::networkFailure);

    // Removing the private master zone ends the stage with internalError.
    store().privateMasterZone.reset();
    const StageResult noZone = fetchPrivate();
    EXPECT_EQ(noZone.change, StageChange::end);
    ASSERT_TRUE(noZone.error);
    EXPECT_EQ(noZone.error->code(), CloudErrorCode::internalError);
}
