/*
 * Runs the fetch, download and upload stages as one sync pass against _me's private zone while
 * records in that zone are also written straight to the server, and checks that the store and the
 * server end up holding the same title. Local edits go through the managed object context and are
 * marked for upload. Server edits are built as content records with a payload file attached as an
 * asset. Server titles are read back through a fetch that blocks until it completes.
 * uploadFirstVersion first puts a record on the server for the later edits to conflict over.
 */
#include "CloudSyncStagesFixture.h"

#include "sync/CloudKitStoreDownload.h"
#include "sync/CloudKitStoreFetchChanges.h"
#include "sync/CloudKitStoreUpload.h"

#include <QFile>

using foundation::Date;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

// The transfer stages in the order of a pass, on _me's store, while another
// device of _me writes to the same zone.
class SyncStagesConvergenceTest : public CloudSyncStagesFixture {
protected:
    // Fetch, download and upload until each moves forward; a restart runs
    // them all again. The last stage change.
    StageChange pass() {
        // Each attempt runs fetch once, then download and then upload, each repeated while it
        // reports noChange. Only an upload that reports restart begins another attempt. After
        // three restarts the pass returns restart, so a pass that would restart for ever fails the
        // forward checks instead of hanging the test.
        for (int attempt = 0; attempt < 3; ++attempt) {
            StageResult result = run([](StageCompletionHandler done) {
                fetchPrivateDatabaseChanges(store(), std::move(done));
            });
            if (result.change != StageChange::forward) {
                return result.change;
            }
            do {
                result = run([](StageCompletionHandler done) {
                    downloadPrivateContentRecords(store(), std::move(done));
                });
            } while (result.change == StageChange::noChange);
            if (result.change != StageChange::forward) {
                return result.change;
            }
            do {
                result = run([](StageCompletionHandler done) {
                    uploadContentRecords(store(), std::move(done), 0.0);
                });
            } while (result.change == StageChange::noChange);
            if (result.change != StageChange::restart) {
                return result.change;
            }
        }
        return StageChange::restart;
    }

    std::shared_ptr<EventManagedObject> event(const QString& identifier) {
        return EventManagedObject::fetchObjectWithIdentifier(identifier, context());
    }
    // The event must already exist or the test stops here. Marking it for upload is what makes the
    // next upload stage send it.
    void editLocally(const QString& identifier, const QString& title, Date modified) {
        auto object = event(identifier);
        ASSERT_TRUE(object);
        object->setRawTitle(title);
        object->setRawLastModificationDate(modified);
        object->markForUpload();
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    }
    // The other device's edit, saved over whatever the server holds.
    void editElsewhere(const QString& identifier, const QString& title, Date modified) {
        // The record name is EVE. plus the identifier, the same ID that serverTitle reads after
        // the first upload, so this write lands on that record.
        cloud::Record record(ContentRecord::recordType(),
                             {QStringLiteral("EVE.") + identifier, CloudKitStoreSync::zoneID()});
        record.setValue(ContentRecord::appVersionKey(), QStringLiteral("2.7.5.1"));
        record.setValue(ContentRecord::modificationDateKey(), modified);
        record.setValue(ContentRecord::deleteUponImportKey(), std::int64_t{0});
        const PlistDictionary payload{{"rawEventIdentifier", PlistValue(identifier)},
                                      {"rawStatus", PlistValue("PLA")},
                                      {"rawTitle", PlistValue(title)},
                                      {"rawLastModificationDate", PlistValue(modified)}};
        // The payload is serialized to one file per identifier in the test folder and attached as
        // an asset. modify must return no error.
        const QString path = folder.filePath(QStringLiteral("elsewhere-") + identifier);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*ContentRecord::serializedPayload(payload));
        file.close();
        record.setValue(ContentRecord::payloadKey(), cloud::Asset{path});
        ASSERT_FALSE(modify(*me, {record}, {}));
    }
    std::optional<QString> serverTitle(const QString& identifier) {
        // The completion sets the promise once, to nullopt when no record came back; errors are
        // ignored, and get() blocks until then.
        std::promise<std::optional<cloud::Record>> fetched;
        cloud::FetchRecordsOperation operation;
        operation.recordIDs = {{QStringLiteral("EVE.") + identifier, CloudKitStoreSync::zoneID()}};
        operation.completion = [&](const std::map<cloud::RecordID, cloud::Record>& records,
                                   const cloud::OptionalError&) {
            fetched.set_value(records.empty() ? std::nullopt
                                              : std::optional(records.begin()->second));
        };
        me->privateCloudDatabase().fetchRecords(std::move(operation));
        const auto record = fetched.get_future().get();
        const auto payload =
            record ? ContentRecord::payload(*record, EventManagedObject::syncableClassInstance())
                   : std::nullopt;
        // The default iterator only stands in when there is no payload; the check below tests the
        // payload first, so it is never compared.
        const auto found = payload ? payload->find("rawTitle") : PlistDictionary::const_iterator();
        return payload && found != payload->end() ? found->second.toText() : std::nullopt;
    }

    // Title first, dated 500, earlier than every later edit in these tests; one full pass must
    // move it to the server.
    void uploadFirstVersion(const QString& identifier) {
        auto object = waitingEvent(identifier);
        object->setRawTitle(QStringLiteral("first"));
        object->setRawLastModificationDate(Date(500));
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
        ASSERT_EQ(pass(), StageChange::forward);
        ASSERT_EQ(serverTitle(identifier), "first");
    }
};

}  // namespace

TEST_F(SyncStagesConvergenceTest, EditsOnTwoDevicesEndAsTheLaterOneOnBoth) {
    struct Case {
        const char* identifier;
        double localDate;
        double elsewhereDate;
        const char* expected;
    };
    // The later modification date wins. In the first case 2000 beats 1000, so elsewhere wins; in
    // the second, 3000 beats 2000, so here wins.
    const Case cases[] = {
        {"LATER-ELSEWHERE", 1000, 2000, "elsewhere"},
        {"LATER-HERE", 3000, 2000, "here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        const QString identifier = QString::fromLatin1(c.identifier);
        ASSERT_NO_FATAL_FAILURE(uploadFirstVersion(identifier));
        ASSERT_NO_FATAL_FAILURE(editLocally(identifier, "here", Date(c.localDate)));
        ASSERT_NO_FATAL_FAILURE(editElsewhere(identifier, "elsewhere", Date(c.elsewhereDate)));

        EXPECT_EQ(pass(), StageChange::forward);
        EXPECT_EQ(event(identifier)->rawTitle(), c.expected);
        EXPECT_EQ(event(identifier)->uploadNeed(), RecordNeed::none);
        EXPECT_EQ(serverTitle(identifier), c.expected);
    }
    // Each case leaves only its own event, with no duplicate created by the conflict.
    EXPECT_EQ(eventIdentifiers(), (QStringList{"LATER-ELSEWHERE", "LATER-HERE"}));
}

TEST_F(SyncStagesConvergenceTest, AnUploadWhoseResultWasNeverStoredEndsAsOneRecord) {
    ASSERT_NO_FATAL_FAILURE(uploadFirstVersion("E1"));
    // As after a kill between the server's answer and the local save.
    auto object = event("E1");
    // The server already holds E1, yet the event has no change tag and asks for a create. Clearing
    // the change token makes the fetch start from scratch. The pass must match the existing record
    // and leave no second copy.
    object->setRawChangeTag(std::nullopt);
    object->setUploadNeed(RecordNeed::create);
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    settings().setServerChangeToken(std::nullopt, CloudKitStoreSync::zoneID());

    EXPECT_EQ(pass(), StageChange::forward);
    EXPECT_EQ(event("E1")->uploadNeed(), RecordNeed::none);
    EXPECT_EQ(event("E1")->rawTitle(), "first");
    EXPECT_EQ(serverTitle("E1"), "first");
    EXPECT_EQ(eventIdentifiers(), QStringList{"E1"});
}

TEST_F(SyncStagesConvergenceTest, MetadataThatCannotBeWrittenNeverRestartsThePassForEver) {
    ASSERT_NO_FATAL_FAILURE(uploadFirstVersion("E1"));
    ASSERT_NO_FATAL_FAILURE(editLocally("E1", "here", Date(3000)));
    // The local edit gets the system fields of the server's record...
    ASSERT_EQ(run([](StageCompletionHandler done) {
                  downloadPrivateContentRecords(store(), std::move(done));
              }).change,
              StageChange::forward);
    ASSERT_TRUE(ContentRecord::archivedRecord(*event("E1")));
    // ...which an edit elsewhere makes stale, and the fresh ones cannot be
    // written.
    ASSERT_NO_FATAL_FAILURE(editElsewhere("E1", "elsewhere", Date(2000)));
    // The hook picks writes to any path containing ContentRecordMetadata, so the refreshed system
    // fields cannot be saved. The pass must still end forward instead of using up its restarts.
    ApplicationFolders::setFaultHookForTesting(
        [](ApplicationFolders::FileOperation operation, const QString& path) {
            return operation == ApplicationFolders::FileOperation::write &&
                   path.contains("ContentRecordMetadata");
        });
    EXPECT_EQ(pass(), StageChange::forward);
    EXPECT_EQ(event("E1")->uploadNeed(), RecordNeed::update);  // left for the next pass
    EXPECT_EQ(event("E1")->rawTitle(), "here");

    // With the hook cleared, the pending update goes through and the local title, dated 3000
    // against 2000, reaches the server.
    ApplicationFolders::setFaultHookForTesting({});
    EXPECT_EQ(pass(), StageChange::forward);
    EXPECT_EQ(event("E1")->uploadNeed(), RecordNeed::none);
    EXPECT_EQ(serverTitle("E1"), "here");
}
