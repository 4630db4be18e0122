#pragma once

// The shared store, loaded, signed in as _me on an in-memory cloud server
// whose private zone and master record exist, with helpers that run one
// stage to its completion and that put waiting objects in place.

#include "CloudKitStoreSyncFixture.h"
#include "support/cloud/MemoryCloud.h"

#include "core/ApplicationFolders.h"
#include "database/ObjectPayload.h"
#include "sync/ContentRecord.h"
#include "sync/SyncStageChange.h"

#include <QDeadlineTimer>
#include <QDir>

#include <future>

class CloudSyncStagesFixture : public CloudKitStoreSyncFixture {
protected:
    struct StageResult {
        StageChange change = StageChange::noChange;
        cloud::OptionalError error;
        int calls = 0;
    };

    void SetUp() override {
        CloudKitStoreSyncFixture::SetUp();
        ApplicationFolders::removeFiles(CustomDirectory::contentRecordMetadata);
        ApplicationFolders::removeFiles(CustomDirectory::cloudPayloadUpload);
        server = std::make_shared<cloud::testing::MemoryCloudServer>();
        server->addUser("_me");
        server->addUser("_other");
        me = server->container("_me", folder.filePath("me-assets"));
        other = server->container("_other", folder.filePath("other-assets"));
        ASSERT_NO_FATAL_FAILURE(makeZone(*me));
        ASSERT_NO_FATAL_FAILURE(makeZone(*other));
        store().setCloudContainer(me);
        ASSERT_NO_FATAL_FAILURE(loadStore());
        store().privateMasterZone = cloud::RecordZone{CloudKitStoreSync::zoneID()};
        store().privateMasterRecord = cloud::Record("MasterRecord", masterID());
    }
    void TearDown() override {
        ApplicationFolders::setFaultHookForTesting({});
        CloudKitStoreSyncFixture::TearDown();
    }

    static cloud::RecordID masterID() { return {"MASTER", CloudKitStoreSync::zoneID()}; }

    // Makes the private zone and master record of the container's user.
    static void makeZone(cloud::CloudContainer& container) {
        std::promise<cloud::OptionalError> zoneDone;
        container.privateCloudDatabase().modifyRecordZones(
            {cloud::RecordZone{CloudKitStoreSync::zoneID()}}, {},
            [&](const auto&, const auto&, const cloud::OptionalError& error) {
                zoneDone.set_value(error);
            });
        ASSERT_FALSE(zoneDone.get_future().get());
        ASSERT_FALSE(modify(container, {cloud::Record("MasterRecord", masterID())}, {}));
    }

    // Saves and deletes records as the container's user; the operation's error.
    static cloud::OptionalError modify(cloud::CloudContainer& container,
                                       std::vector<cloud::Record> records,
                                       std::vector<cloud::RecordID> deletions) {
        std::promise<cloud::OptionalError> done;
        cloud::ModifyRecordsOperation operation;
        operation.recordsToSave = std::move(records);
        operation.recordIDsToDelete = std::move(deletions);
        operation.savePolicy = cloud::RecordSavePolicy::allKeys;
        operation.completion = [&](const auto&, const auto&, const cloud::OptionalError& error) {
            done.set_value(error);
        };
        container.privateCloudDatabase().modifyRecords(std::move(operation));
        return done.get_future().get();
    }

    // Runs the stage and the main queue until its completion was called.
    template <typename Stage>
    StageResult run(Stage stage) {
        auto result = std::make_shared<StageResult>();
        stage([result](StageChange change, const cloud::OptionalError& error) {
            result->change = change;
            result->error = error;
            ++result->calls;
        });
        QDeadlineTimer deadline(30000);
        while (result->calls == 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(result->calls, 1);
        return *result;
    }

    std::shared_ptr<EventManagedObject> waitingEvent(const QString& identifier,
                                                     RecordNeed need = RecordNeed::create) {
        auto event = addEvent(identifier);
        event->setRawChangeTag(std::nullopt);
        event->setUploadNeed(need);
        return event;
    }
    std::shared_ptr<PersonManagedObject> waitingPerson(const QString& identifier) {
        auto person = std::dynamic_pointer_cast<PersonManagedObject>(
            context().insertNewObject(PersonManagedObject::entityName()));
        person->setRawPersonIdentifier(identifier);
        person->setRawAccessLevel(QStringLiteral("owned"));
        person->setRawSharingUserName(QString());
        person->setUploadNeed(RecordNeed::create);
        return person;
    }

    // The number of the entity's objects with the upload need.
    std::int64_t count(const QString& entityName, RecordNeed need) {
        const objectstore::Key key(CloudSyncableManagedObject::uploadNeedKey());
        return context().count(objectstore::FetchRequest(entityName, key == codeOf(need))).value();
    }

    // The copies of asset files the service wrote for _me's fetches and left.
    QStringList downloadedAssetFiles() const {
        return QDir(folder.filePath("me-assets")).entryList(QDir::Files | QDir::Hidden);
    }

    static QStringList filesIn(CustomDirectory directory) {
        const auto url = ApplicationFolders::customDirectoryURL(directory);
        return url ? QDir(url->toLocalFile()).entryList(QDir::Files | QDir::Hidden) : QStringList();
    }

    std::shared_ptr<cloud::testing::MemoryCloudServer> server;
    std::shared_ptr<cloud::CloudContainer> me;
    std::shared_ptr<cloud::CloudContainer> other;
};
