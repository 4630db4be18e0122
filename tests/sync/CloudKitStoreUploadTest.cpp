#include "CloudSyncStagesFixture.h"
#include "support/LogCapture.h"

#include "core/BlobContainer.h"
#include "sync/CloudKitStoreUpload.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

using cloud::CloudError;
using cloud::CloudErrorCode;

namespace {

class CloudKitStoreUploadTest : public CloudSyncStagesFixture {
protected:
    StageResult upload() {
        return run([this](StageCompletionHandler done) {
            uploadContentRecords(store(), std::move(done));
        });
    }
    // A record of that name saved on the server by another device of _me.
    void createdElsewhere(const QString& recordName) {
        cloud::Record record(ContentRecord::recordType(),
                             {recordName, CloudKitStoreSync::zoneID()});
        ASSERT_FALSE(modify(*me, {record}, {}));
    }
};

}  // namespace

TEST_F(CloudKitStoreUploadTest, BatchesHoldFiftyRecordsPersonsFirst) {
    for (int i = 0; i < 60; ++i) {
        waitingPerson(QStringLiteral("P%1").arg(i));
        waitingEvent(QStringLiteral("E%1").arg(i));
    }
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));

    struct Expected {
        StageChange change;
        std::int64_t personsLeft;
        std::int64_t eventsLeft;
    };
    const Expected runs[] = {
        {StageChange::noChange, 10, 60},
        {StageChange::noChange, 0, 20},
        {StageChange::forward, 0, 0},
    };
    for (const Expected& expected : runs) {
        const StageResult result = upload();
        EXPECT_EQ(result.change, expected.change);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(count("Person", RecordNeed::create), expected.personsLeft);
        EXPECT_EQ(count("Event", RecordNeed::create), expected.eventsLeft);
        EXPECT_EQ(filesIn(CustomDirectory::cloudPayloadUpload), QStringList());
    }
    EXPECT_FALSE(context().hasChanges());
    const auto event = EventManagedObject::fetchObjectWithIdentifier("E1", context());
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->rawChangeTag().has_value());
    EXPECT_EQ(upload().change, StageChange::forward);  // nothing left
}

TEST_F(CloudKitStoreUploadTest, ExactlyFiftyIsOneFullBatchAndUpdatesWithoutMetadataWait) {
    for (int i = 0; i < 50; ++i) {
        waitingEvent(QStringLiteral("E%1").arg(i));
    }
    waitingEvent("NOMETA", RecordNeed::update);
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    LogCapture log;
    const StageResult result = upload();
    EXPECT_EQ(result.change, StageChange::forward);
    EXPECT_EQ(count("Event", RecordNeed::create), 0);
    EXPECT_EQ(count("Event", RecordNeed::update), 1);
    EXPECT_TRUE(log.contains("Unable to get record metadata\n"));
}

TEST_F(CloudKitStoreUploadTest, ABatchTakesTheFirstObjectsThatMakeRecordsPastAnyThatMakeNone) {
    // Runs of waiting events in store order: creates make records, updates
    // without metadata make none and are passed over.
    struct Run {
        int count;
        RecordNeed need;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
        int expectedItems;
        bool expectedLimit;
    };
    const Case cases[] = {
        {"skipped first", {{70, RecordNeed::update}, {51, RecordNeed::create}}, 50, true},
        {"skipped between",
         {{30, RecordNeed::create}, {90, RecordNeed::update}, {30, RecordNeed::create}},
         50,
         true},
        {"one more past the skipped",
         {{50, RecordNeed::create}, {120, RecordNeed::update}, {1, RecordNeed::create}},
         50,
         true},
        {"nothing more past the skipped",
         {{50, RecordNeed::create}, {120, RecordNeed::update}},
         50,
         false},
        {"short batch",
         {{20, RecordNeed::create}, {40, RecordNeed::update}, {9, RecordNeed::create}},
         29,
         false},
    };
    for (const Case& c : cases) {
        const auto previous = context().fetch(EventManagedObject::fetchRequest());
        ASSERT_TRUE(previous);
        for (const auto& event : *previous) {
            context().deleteObject(event);
        }
        QStringList expected;
        int number = 0;
        for (const Run& run : c.runs) {
            for (int i = 0; i < run.count; ++i, ++number) {
                const QString identifier = QStringLiteral("E%1").arg(number, 4, 10, QChar('0'));
                waitingEvent(identifier, run.need);
                if (run.need == RecordNeed::create && expected.size() < c.expectedItems) {
                    expected << identifier;
                }
            }
        }
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false)) << c.name;

        const auto [identifiers, reachedLimit] = filledEventBatch<UploadContainer>();
        EXPECT_EQ(identifiers, expected) << c.name;
        EXPECT_EQ(reachedLimit, c.expectedLimit) << c.name;
    }
}

TEST_F(CloudKitStoreUploadTest, AnUploadedDeletionMarkerGoesWithItsAttachments) {
    auto marker = waitingEvent("GONE");
    marker->setRawStatus(QStringLiteral(""));
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    ASSERT_TRUE((BlobContainer{"GONE", {}}.saveAsFile()));
    ASSERT_TRUE(filesIn(CustomDirectory::blobContainers).contains("GONE"));

    EXPECT_EQ(upload().change, StageChange::forward);
    EXPECT_EQ(eventIdentifiers(), QStringList());
    EXPECT_FALSE(filesIn(CustomDirectory::blobContainers).contains("GONE"));
}

TEST_F(CloudKitStoreUploadTest, AChangedServerRecordTurnsACreateIntoAnUpdateAndRestarts) {
    ASSERT_NO_FATAL_FAILURE(createdElsewhere("EVE.TAKEN"));
    waitingEvent("TAKEN");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));

    UploadContainer container;
    container.fill(EventManagedObject::syncableClassInstance(), context(),
                   CloudKitStoreSync::zoneID());
    ASSERT_EQ(container.items.size(), 1u);
    ASSERT_TRUE(container.prepareForUpload(*store().privateMasterRecord));
    const cloud::RecordID recordID = container.items.begin()->first;
    const CloudError refused =
        CloudError::partialFailure({{recordID, CloudError(CloudErrorCode::serverRecordChanged)}});
    const StageResult result = run([&](StageCompletionHandler done) {
        container.completeModifyRecords({}, refused, context(), done, 0.0);
    });
    EXPECT_EQ(result.change, StageChange::restart);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(count("Event", RecordNeed::update), 1);
    EXPECT_FALSE(context().hasChanges());  // saved
    EXPECT_EQ(filesIn(CustomDirectory::cloudPayloadUpload), QStringList());
    EXPECT_EQ(UploadContainer::retryDelaySeconds, 3.0);
}

TEST_F(CloudKitStoreUploadTest, ResultsLandOnTheStoredObjectWhoeverWroteWhileTheBatchWasAway) {
    // What is written to the event between reading the batch and applying
    // its result, and the title the store holds afterwards.
    struct Case {
        const char* name;
        std::function<void(const QString& identifier)> meanwhile;
        QString storedTitle;
    };
    const Case cases[] = {
        {"nothing", [](const QString&) {}, "Before"},
        {"the view context, unsaved",
         [this](const QString& identifier) {
             EventManagedObject::fetchObjectWithIdentifier(identifier, context())
                 ->setRawTitle(QStringLiteral("Mine"));
         },
         "Mine"},
        {"another context, saved",
         [this](const QString& identifier) {
             auto other = store().persistentContainer()->newBackgroundContext();
             other->performAndWait([&] {
                 EventManagedObject::fetchObjectWithIdentifier(identifier, *other)
                     ->setRawTitle(QStringLiteral("Theirs"));
                 ASSERT_TRUE(other->save());
             });
         },
         "Theirs"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString identifier = QStringLiteral("E%1").arg(++n);
        waitingEvent(identifier)->setRawTitle(QStringLiteral("Before"));
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));

        UploadContainer container;
        container.fill(EventManagedObject::syncableClassInstance(), context(),
                       CloudKitStoreSync::zoneID());
        ASSERT_EQ(container.items.size(), 1u);
        ASSERT_TRUE(container.prepareForUpload(*store().privateMasterRecord));
        std::vector<cloud::Record> saved = container.records();
        saved.front().setSystemFields(QStringLiteral("tag-saved"), QStringLiteral("_me"), {}, {});
        ASSERT_NO_FATAL_FAILURE(c.meanwhile(identifier));

        LogCapture log;
        const StageResult result = run([&](StageCompletionHandler done) {
            container.completeModifyRecords(saved, std::nullopt, context(), done, 0.0);
        });
        EXPECT_EQ(result.change, StageChange::forward);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(log.text(), "");
        EXPECT_FALSE(context().hasChanges());
        // What the store holds, read by a context of its own.
        auto reader = store().persistentContainer()->newBackgroundContext();
        reader->performAndWait([&] {
            const auto stored = EventManagedObject::fetchObjectWithIdentifier(identifier, *reader);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->uploadNeed(), RecordNeed::none);
            EXPECT_EQ(stored->rawChangeTag(), QStringLiteral("tag-saved"));
            EXPECT_EQ(stored->rawTitle(), c.storedTitle);
        });
    }
}

TEST_F(CloudKitStoreUploadTest, TheBatchRemovesWhateverStandsAtAnObjectsMetadataName) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> place;
    };
    const Case cases[] = {
        {"nothing", [](const QString&) {}},
        {"a metadata file",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("fields");
         }},
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + "/inner")); }},
    };
    const auto url = ApplicationFolders::customDirectoryURL(CustomDirectory::contentRecordMetadata);
    ASSERT_TRUE(url);
    int n = 0;
    ContentRecord::MetadataFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = addEvent(QStringLiteral("M%1").arg(++n));
        const QString path = url->toLocalFile() + "/" + event->recordIdentity().recordName();
        ASSERT_NO_FATAL_FAILURE(c.place(path));
        LogCapture log;
        folder.removeRecordMetadata(*event);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(CloudKitStoreUploadTest, ARefusedRecordInAFailedAtomicBatchEndsThePass) {
    ASSERT_NO_FATAL_FAILURE(createdElsewhere("EVE.TAKEN"));
    waitingEvent("TAKEN");
    waitingEvent("FRESH");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));

    LogCapture log;
    const StageResult result = upload();
    EXPECT_EQ(result.change, StageChange::end);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), CloudErrorCode::partialFailure);
    const auto taken = EventManagedObject::fetchObjectWithIdentifier("TAKEN", context());
    const auto fresh = EventManagedObject::fetchObjectWithIdentifier("FRESH", context());
    EXPECT_EQ(taken->uploadNeed(), RecordNeed::update);
    EXPECT_EQ(fresh->uploadNeed(), RecordNeed::create);
    EXPECT_TRUE(log.contains("Unrecovered error: "));
    EXPECT_EQ(filesIn(CustomDirectory::cloudPayloadUpload), QStringList());
}

TEST_F(CloudKitStoreUploadTest, ANetworkFailureMidBatchChangesNothingAndTheNextRunResumes) {
    for (int i = 0; i < 5; ++i) {
        waitingEvent(QStringLiteral("E%1").arg(i));
    }
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    server->failModifyRecordsAfter(2);

    const StageResult failed = upload();
    EXPECT_EQ(failed.change, StageChange::end);
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.error->isNetworkError());
    EXPECT_EQ(count("Event", RecordNeed::create), 5);
    EXPECT_EQ(filesIn(CustomDirectory::cloudPayloadUpload), QStringList());

    EXPECT_EQ(upload().change, StageChange::forward);
    EXPECT_EQ(count("Event", RecordNeed::create), 0);
}

TEST_F(CloudKitStoreUploadTest, APayloadFileThatCannotBeWrittenSendsNothingAndLeavesNoFile) {
    waitingEvent("E1");
    waitingEvent("E2");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    int writes = 0;
    ApplicationFolders::setFaultHookForTesting(
        [&](ApplicationFolders::FileOperation operation, const QString& path) {
            return operation == ApplicationFolders::FileOperation::write &&
                   path.contains("CloudPayloadUpload") && ++writes == 2;
        });

    LogCapture log;
    const StageResult result = upload();
    EXPECT_EQ(result.change, StageChange::end);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), CloudErrorCode::internalError);
    EXPECT_TRUE(log.contains("] Unable to get asset URL\n"));
    EXPECT_TRUE(log.contains("] Error preparing upload\n"));
    EXPECT_EQ(filesIn(CustomDirectory::cloudPayloadUpload), QStringList());
    EXPECT_EQ(count("Event", RecordNeed::create), 2);
}

TEST_F(CloudKitStoreUploadTest, AnUpdateOfARecordGoneFromTheServerBecomesACreate) {
    auto event = waitingEvent("E1");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    ASSERT_EQ(upload().change, StageChange::forward);
    // Edited again with the record's system fields at hand, while the
    // record is deleted on the server.
    cloud::Record server = ContentRecord::newCloudRecord(*event, CloudKitStoreSync::zoneID());
    server.setSystemFields(event->rawChangeTag(), QStringLiteral("_me"), {}, {});
    event->markForUpload();
    ASSERT_TRUE(ContentRecord::saveRecordMetadata(*event, server));
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    ASSERT_FALSE(modify(*me, {}, {server.recordID()}));

    const StageResult refused = run(
        [](StageCompletionHandler done) { uploadContentRecords(store(), std::move(done), 0.0); });
    EXPECT_EQ(refused.change, StageChange::restart);
    EXPECT_EQ(event->uploadNeed(), RecordNeed::create);
    EXPECT_FALSE(ContentRecord::archivedRecord(*event));
    EXPECT_EQ(upload().change, StageChange::forward);
    EXPECT_EQ(event->uploadNeed(), RecordNeed::none);
}

TEST_F(CloudKitStoreUploadTest, PayloadFilesLeftByACrashGoWithTheNextRun) {
    ASSERT_TRUE(ApplicationFolders::createFile(CustomDirectory::cloudPayloadUpload,
                                               "0F2C3B5A-LEFT-OVER", "bytes"));
    EXPECT_EQ(upload().change, StageChange::forward);
    EXPECT_EQ(filesIn(CustomDirectory::cloudPayloadUpload), QStringList());
}

TEST_F(CloudKitStoreUploadTest, MissingStoreStateEndsTheRunWithAnInternalError) {
    struct Case {
        const char* message;
        std::function<void(CloudKitStore&)> remove;
    };
    const Case cases[] = {
        {"privateMasterZone == nil", [](CloudKitStore& s) { s.privateMasterZone.reset(); }},
        {"privateMasterRecord == nil", [](CloudKitStore& s) { s.privateMasterRecord.reset(); }},
    };
    for (const Case& c : cases) {
        c.remove(store());
        LogCapture log;
        const StageResult result = upload();
        EXPECT_EQ(result.change, StageChange::end) << c.message;
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code(), CloudErrorCode::internalError);
        EXPECT_TRUE(log.contains(std::string("uploadContentRecords(completionHandler:) [#")))
            << log.text();
        EXPECT_TRUE(log.contains(std::string("] ") + c.message + "\n")) << log.text();
        store().privateMasterZone = cloud::RecordZone{CloudKitStoreSync::zoneID()};
        store().privateMasterRecord = cloud::Record("MasterRecord", masterID());
    }
}

namespace {

// The record of that name as the server holds it for _me.
std::optional<cloud::Record> serverRecord(cloud::CloudContainer& container,
                                          const QString& recordName) {
    std::promise<std::optional<cloud::Record>> done;
    cloud::FetchRecordsOperation operation;
    operation.recordIDs = {{recordName, CloudKitStoreSync::zoneID()}};
    operation.completion = [&](const std::map<cloud::RecordID, cloud::Record>& records,
                               const cloud::OptionalError&) {
        done.set_value(records.empty() ? std::nullopt
                                       : std::optional<cloud::Record>(records.begin()->second));
    };
    container.privateCloudDatabase().fetchRecords(std::move(operation));
    return done.get_future().get();
}

}  // namespace

TEST_F(CloudKitStoreUploadTest, TextsWithNulAndControlCharactersUploadWithTheRestAndArriveWhole) {
    // (Unpaired surrogates travel in payloads too, see ContentRecordTest;
    // the local store keeps texts as UTF-8, which has no room for them.)
    const QString notes = QStringLiteral("before") + QChar(0) + QChar(0xFDD0) +
                          QStringLiteral("0041\x01\x1B after \U0001F600") + QChar(0);
    waitingEvent("ODD")->setRawNotes(notes);
    waitingPerson("P1")->setRawNick(QStringLiteral("Ann") + QChar(0));
    waitingEvent("E1");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    LogCapture log;
    const StageResult result = upload();
    EXPECT_EQ(result.change, StageChange::forward);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(count("Event", RecordNeed::create), 0);
    EXPECT_EQ(count("Person", RecordNeed::create), 0);
    EXPECT_FALSE(log.contains("Unable to get payloadData"));

    const auto record = serverRecord(*me, "EVE.ODD");
    ASSERT_TRUE(record);
    const auto payload =
        ContentRecord::payload(*record, EventManagedObject::syncableClassInstance());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->at("rawNotes").toText(), notes);
}

TEST_F(CloudKitStoreUploadTest, AnObjectWithoutARecordIsSetAsideUntilItChanges) {
    // A payload larger than an asset may be: no record can carry it.
    const auto big = waitingEvent("BIG");
    big->setRawNotes(QString(17 * 1024 * 1024, QChar(0xE9)));
    waitingEvent("E1");
    waitingEvent("E2");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    int progress = 0;
    const auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        CloudKitStore::transferProgressDidChangeNotification(), [&](const auto&) { ++progress; });

    LogCapture log;
    StageResult result = upload();
    EXPECT_EQ(result.change, StageChange::forward);
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(
        log.contains("] Set aside from upload until it changes: EVE.BIG: Payload larger "
                     "than an asset may be\n"));
    EXPECT_EQ(count("Event", RecordNeed::create), 1);
    EXPECT_TRUE(serverRecord(*me, "EVE.E1"));
    EXPECT_TRUE(serverRecord(*me, "EVE.E2"));
    const std::vector<std::pair<QString, QString>> setAside = {
        {"EVE.BIG", "Payload larger than an asset may be"}};
    EXPECT_EQ(CloudKitStoreSync(store()).setAsideUploads(), setAside);
    EXPECT_GE(progress, 1);

    // Unchanged, it is passed over without a word, and others still go.
    waitingEvent("E3");
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    LogCapture quiet;
    result = upload();
    EXPECT_EQ(result.change, StageChange::forward);
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(quiet.contains("Set aside"));
    EXPECT_TRUE(serverRecord(*me, "EVE.E3"));
    EXPECT_EQ(CloudKitStoreSync(store()).setAsideUploads(), setAside);

    // Once it changes it is tried again.
    big->setRawNotes(QStringLiteral("shorter"));
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    result = upload();
    EXPECT_EQ(result.change, StageChange::forward);
    EXPECT_EQ(count("Event", RecordNeed::create), 0);
    EXPECT_TRUE(serverRecord(*me, "EVE.BIG"));
    EXPECT_TRUE(CloudKitStoreSync(store()).setAsideUploads().empty());
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}
