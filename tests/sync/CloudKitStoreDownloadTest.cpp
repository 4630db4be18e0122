/*
 * Exercises the stage that downloads server records for events edited locally without record
 * metadata, so their pending updates can go up with the fetched system fields. Each test uploads
 * events, marks them for upload again, then runs the download stage through the fixture's run
 * helper. It checks the stage change and error, how many events still need a download, and how
 * many wait for create or update. One pass handles at most fifty objects and reports noChange
 * while more remain. Server deletions, per-record errors, failing metadata writes and a missing
 * private zone are driven through the in-memory server.
 */
#include "CloudSyncStagesFixture.h"
#include "support/LogCapture.h"

#include "sync/CloudKitStoreDownload.h"
#include "sync/CloudKitStoreUpload.h"
#include "sync/SyncableRecordRules.h"

using cloud::CloudErrorCode;

namespace {

// Events uploaded once, then edited locally: each waits for `update` with
// no record metadata, so its record has to be downloaded first.
class CloudKitStoreDownloadTest : public CloudSyncStagesFixture {
protected:
    void uploadThenEdit(int events) {
        for (int i = 0; i < events; ++i) {
            // Two-digit zero padding (E00, E01, …) keeps store order equal to creation order for
            // up to 100 events.
            waitingEvent(QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')));
        }
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
        StageResult result;
        // The upload stage is repeated while it reports noChange, so uploads larger than one pass
        // finish before the edit; only forward is accepted.
        do {
            result = run([](StageCompletionHandler done) {
                uploadContentRecords(store(), std::move(done));
            });
        } while (result.change == StageChange::noChange);
        ASSERT_EQ(result.change, StageChange::forward);
        const auto objects = context().fetch(EventManagedObject::fetchRequest()).value();
        for (const auto& object : objects) {
            // Marking every uploaded event for upload again leaves each waiting for update; the
            // count check below confirms all of them do.
            static_cast<EventManagedObject&>(*object).markForUpload();
        }
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
        ASSERT_EQ(count("Event", RecordNeed::update), events);
    }
    StageResult download() {
        return run([](StageCompletionHandler done) {
            downloadPrivateContentRecords(store(), std::move(done));
        });
    }
    // Sums one per stored event for which needsRecordDownload holds.
    std::int64_t needingDownload() {
        std::int64_t needing = 0;
        const auto objects = context().fetch(EventManagedObject::fetchRequest()).value();
        for (const auto& object : objects) {
            needing += needsRecordDownload(static_cast<EventManagedObject&>(*object)) ? 1 : 0;
        }
        return needing;
    }
};

}  // namespace

TEST_F(CloudKitStoreDownloadTest, FiftyOneDownloadsRunAsFiftyThenOne) {
    ASSERT_NO_FATAL_FAILURE(uploadThenEdit(51));
    ASSERT_EQ(needingDownload(), 51);
    const StageResult first = download();
    // The first pass takes fifty of the 51 and reports noChange to ask for another pass; the
    // second takes the remaining one and moves forward.
    EXPECT_EQ(first.change, StageChange::noChange);
    EXPECT_EQ(needingDownload(), 1);
    const StageResult second = download();
    EXPECT_EQ(second.change, StageChange::forward);
    EXPECT_FALSE(second.error);
    EXPECT_EQ(needingDownload(), 0);
    // The local edits stay and go up with the fetched system fields.
    EXPECT_EQ(count("Event", RecordNeed::update), 51);
    EXPECT_EQ(download().change, StageChange::forward);  // nothing left
    // Asset copies fetched during the passes are expected to be gone once the passes finish.
    EXPECT_EQ(downloadedAssetFiles(), QStringList());
}

// Each case rebuilds the store from nothing and checks which identifiers the first batch picks and
// whether it reports reaching its limit.
TEST_F(CloudKitStoreDownloadTest, ABatchTakesTheFirstObjectsNeedingARecordPastTheOthers) {
    // Runs of events waiting for `update` in store order: without record
    // metadata they need a download, with it they are passed over.
    struct Run {
        int count;
        bool needsDownload;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
        int expectedItems;
        bool expectedLimit;
    };
    // Worked example: in "passed over first", 70 events with metadata are skipped and the batch
    // takes the first 50 of the 51 after them, limit true. In "one more past the others", 50 fill
    // the batch and the single needing event after 120 skipped ones makes the limit true. Without
    // it, as in the next case, the batch is equally full but the limit is false. "short batch"
    // gathers 20 + 9 = 29 past the 40 in between.
    const Case cases[] = {
        {"passed over first", {{70, false}, {51, true}}, 50, true},
        {"one more past the others", {{50, true}, {120, false}, {1, true}}, 50, true},
        {"nothing more past the others", {{50, true}, {120, false}}, 50, false},
        {"short batch", {{20, true}, {40, false}, {9, true}}, 29, false},
    };
    for (const Case& c : cases) {
        const auto previous = context().fetch(EventManagedObject::fetchRequest());
        ASSERT_TRUE(previous);
        for (const auto& event : *previous) {
            context().deleteObject(event);
        }
        // Removing the metadata files as well as the objects keeps a previous case's records from
        // marking the new events as having theirs.
        ApplicationFolders::removeFiles(CustomDirectory::contentRecordMetadata);
        QStringList expected;
        int number = 0;
        for (const Run& run : c.runs) {
            for (int i = 0; i < run.count; ++i, ++number) {
                // Four-digit padding keeps store order equal to creation order for the up to 171
                // events of a case (50 + 120 + 1).
                const QString identifier = QStringLiteral("E%1").arg(number, 4, 10, QChar('0'));
                auto event = waitingEvent(identifier, RecordNeed::update);
                if (!run.needsDownload) {
                    cloud::Record record =
                        ContentRecord::newCloudRecord(*event, CloudKitStoreSync::zoneID());
                    // Saving a record with a change tag as the event's metadata gives it system
                    // fields, so the batch passes it over.
                    record.setSystemFields(QStringLiteral("tag"), QStringLiteral("_me"), {}, {});
                    ASSERT_TRUE(ContentRecord::saveRecordMetadata(*event, record));
                } else if (expected.size() < c.expectedItems) {
                    expected << identifier;
                }
            }
        }
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false)) << c.name;

        const auto [identifiers, reachedLimit] = filledEventBatch<DownloadContainer>();
        EXPECT_EQ(identifiers, expected) << c.name;
        EXPECT_EQ(reachedLimit, c.expectedLimit) << c.name;
    }
}

TEST_F(CloudKitStoreDownloadTest, ARecordGoneFromTheServerTurnsTheUpdateIntoACreate) {
    ASSERT_NO_FATAL_FAILURE(uploadThenEdit(2));
    // Deleting E00 on the server makes its fetch find nothing; the stage then turns it into a
    // create while E01 stays an update.
    ASSERT_FALSE(modify(*me, {}, {{"EVE.E00", CloudKitStoreSync::zoneID()}}));
    const StageResult result = download();
    EXPECT_EQ(result.change, StageChange::forward);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(count("Event", RecordNeed::create), 1);
    EXPECT_EQ(count("Event", RecordNeed::update), 1);
    EXPECT_EQ(needingDownload(), 0);
    // The pass leaves no unsaved changes in the context.
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(CloudKitStoreDownloadTest, OtherRecordErrorsEndThePassAfterImportingWhatArrived) {
    ASSERT_NO_FATAL_FAILURE(uploadThenEdit(3));
    ASSERT_FALSE(modify(*me, {}, {{"EVE.E00", CloudKitStoreSync::zoneID()}}));
    // A permission failure on E01 beside the deletion of E00 ends the pass with a partial failure
    // that is logged as unrecovered. By then E00 is settled and E02 imported.
    server->failRecord({"EVE.E01", CloudKitStoreSync::zoneID()},
                       cloud::CloudError(CloudErrorCode::permissionFailure));
    LogCapture log;
    const StageResult result = download();
    EXPECT_EQ(result.change, StageChange::end);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), CloudErrorCode::partialFailure);
    EXPECT_TRUE(log.contains("] Unrecovered error: "));
    EXPECT_EQ(count("Event", RecordNeed::create), 1);  // E00 settled
    EXPECT_EQ(needingDownload(), 1);                   // E01 waits; E02 was imported
}

TEST_F(CloudKitStoreDownloadTest, ObjectsThatNeverSettleAreLeftForTheNextPass) {
    ASSERT_NO_FATAL_FAILURE(uploadThenEdit(51));
    // Record metadata cannot be written: the import keeps the local edits
    // but the objects still need their records.
    ApplicationFolders::setFaultHookForTesting(
        [](ApplicationFolders::FileOperation operation, const QString& path) {
            // Every write to a path containing ContentRecordMetadata is made to fail, while other
            // file operations go through.
            return operation == ApplicationFolders::FileOperation::write &&
                   path.contains("ContentRecordMetadata");
        });
    LogCapture log;
    const StageResult result = download();
    // The stage still moves forward without error, keeps all 51 needing a download, and logs each
    // unsettled record, starting with EVE.E00.
    EXPECT_EQ(result.change, StageChange::forward);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(needingDownload(), 51);
    EXPECT_TRUE(log.contains("] Record download did not settle, left for the next pass: EVE.E00\n"))
        << log.text();
}

TEST_F(CloudKitStoreDownloadTest, NothingToDownloadAndMissingStateComplete) {
    // An event waiting for create needs no record download, so the stage moves forward with
    // nothing to do.
    waitingEvent("NEW");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    EXPECT_EQ(download().change, StageChange::forward);

    // Without a private master zone the stage ends with internalError and logs the missing zone.
    store().privateMasterZone.reset();
    LogCapture log;
    const StageResult result = download();
    EXPECT_EQ(result.change, StageChange::end);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), CloudErrorCode::internalError);
    EXPECT_TRUE(log.contains("] privateMasterZone == nil\n"));
}
