/*
 * Tests importContentRecords, which takes one page of content records for a database scope and
 * writes them into the store with a single save. Records are built as the service hands them out:
 * a serialized payload plist in its own asset file, plus app version, modification date and delete
 * flag. Whole batches are refused for a wrong scope, several zones or a newer version, while
 * single bad records are skipped. Other cases cover the owner and access of new objects, a pending
 * local edit against a cloud version, attachment files tied to the save, random kills, page
 * lookup, and occurrences meeting their series.
 */
#include "CloudSyncStagesFixture.h"
#include "support/ForkedChild.h"
#include "support/LogCapture.h"

#include "core/AppVersion.h"
#include "core/BlobContainer.h"
#include "core/CustodyEvent.h"
#include "sync/CloudKitStoreImport.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/time.h>

#include <random>

using cloud::DatabaseScope;
using foundation::Date;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

class CloudKitStoreImportTest : public CloudSyncStagesFixture {
protected:
    // A content record as the service hands it out, with its payload file.
    cloud::Record record(const QString& recordName, const QString& title,
                         const QString& tag = QStringLiteral("srv-1"),
                         const cloud::RecordZoneID& zoneID = CloudKitStoreSync::zoneID(),
                         Date modified = Date(5000)) {
        // The identifier is the record name after its four-character prefix, so EVE.A gives A.
        // PER. names build a person payload, other names an event payload, and EVE. names add
        // status PLA and the title.
        const QString identifier = recordName.mid(4);
        PlistDictionary payload{
            {recordName.startsWith("PER.") ? "rawPersonIdentifier" : "rawEventIdentifier",
             PlistValue(identifier)},
            {"rawLastModificationDate", PlistValue(modified)}};
        if (recordName.startsWith("EVE.")) {
            payload.emplace("rawStatus", PlistValue("PLA"));
            payload.emplace("rawTitle", PlistValue(title));
        }
        return withPayload(recordName, payload, tag, zoneID, modified);
    }
    cloud::Record withPayload(const QString& recordName, const PlistDictionary& payload,
                              const QString& tag = QStringLiteral("srv-1"),
                              const cloud::RecordZoneID& zoneID = CloudKitStoreSync::zoneID(),
                              Date modified = Date(5000)) {
        cloud::Record result(ContentRecord::recordType(), {recordName, zoneID});
        // The given change tag is what an imported object keeps as its raw change tag, as the
        // owner test checks with srv-1.
        result.setSystemFields(tag, QStringLiteral("_other"), {}, {});
        result.setValue(ContentRecord::appVersionKey(), QStringLiteral("2.7.5.1"));
        result.setValue(ContentRecord::modificationDateKey(), modified);
        result.setValue(ContentRecord::deleteUponImportKey(), std::int64_t{0});
        // Each call writes a new numbered asset file, so no two records share a payload and
        // damaging one file affects only its record.
        const QString path = folder.filePath(QStringLiteral("asset-%1").arg(++assets));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*ContentRecord::serializedPayload(payload));
        result.setValue(ContentRecord::payloadKey(), cloud::Asset{path});
        return result;
    }
    // A deletion is the same record with its delete flag set to 1; the import then removes the
    // object instead of writing it.
    static cloud::Record deletion(cloud::Record record) {
        record.setValue(ContentRecord::deleteUponImportKey(), std::int64_t{1});
        return record;
    }
    bool import(const std::vector<cloud::Record>& records,
                DatabaseScope scope = DatabaseScope::privateScope) {
        return importContentRecords(store(), records, scope);
    }
    std::optional<QString> title(const QString& identifier) {
        const auto event = EventManagedObject::fetchObjectWithIdentifier(identifier, context());
        return event ? event->rawTitle() : std::nullopt;
    }

    int assets = 0;
};

}  // namespace

TEST_F(CloudKitStoreImportTest, BatchesThatCannotBeTakenInAreRefusedWhole) {
    // The second zone differs from the default one only in its owner, _ann, which makes the batch
    // span two zones.
    const cloud::RecordZoneID annZone = CloudKitStoreSync::zoneID("_ann");
    struct Case {
        const char* name;
        std::vector<cloud::Record> records;
        DatabaseScope scope;
        bool expected;
        const char* line;
    };
    // An empty batch and one holding only the master record are accepted with nothing logged. A
    // public-scope batch and one spread over two zones are refused, each with a log line naming
    // the cause.
    const Case cases[] = {
        {"empty", {}, DatabaseScope::privateScope, true, ""},
        {"public",
         {record("EVE.A", "a")},
         DatabaseScope::publicScope,
         false,
         "] Invalid database scope\n"},
        {"two zones",
         {record("EVE.A", "a"), record("EVE.B", "b", "t", annZone)},
         DatabaseScope::privateScope,
         false,
         "] Number of zones <> 1: {<RecordZoneID: DrovanelZr03.Zone.Version1:(__defaultOwner__)>, "
         "<RecordZoneID: DrovanelZr03.Zone.Version1:(_ann)>}\n"},
        {"master only",
         {cloud::Record("MasterRecord", masterID())},
         DatabaseScope::privateScope,
         true,
         ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(import(c.records, c.scope), c.expected) << c.name;
        EXPECT_TRUE(log.contains(c.line)) << c.name << log.text();
    }
    // Refused batches leave the store empty and post no change notification.
    EXPECT_EQ(eventIdentifiers(), QStringList());
    EXPECT_EQ(changeNotifications, 0);
}

TEST_F(CloudKitStoreImportTest, ContentOfANewerVersionBlocksItsZone) {
    cloud::Record newer = record("EVE.NEW", "new");
    // A version above the application's marks the current user's zone incompatible; the whole
    // batch is refused, A included, and a later batch to that zone with only A is refused too.
    newer.setValue(ContentRecord::appVersionKey(), QStringLiteral("99.0"));
    EXPECT_FALSE(import({record("EVE.A", "a"), newer}));
    EXPECT_EQ(eventIdentifiers(), QStringList());
    EXPECT_TRUE(isIncompatible(cloud::currentUserDefaultName()));
    EXPECT_FALSE(import({record("EVE.A", "a")}));

    // Another zone, with the application's own version, goes on.
    cloud::Record same = record("EVE.B", "b", "t", CloudKitStoreSync::zoneID("_other"));
    same.setValue(ContentRecord::appVersionKey(), appVersion());
    // A shared-scope batch for _other's zone is not held back by the block on the user's own zone.
    EXPECT_TRUE(import({same}, DatabaseScope::sharedScope));
    EXPECT_EQ(eventIdentifiers(), QStringList{"B"});
}

TEST_F(CloudKitStoreImportTest, BadRecordsAreSkippedAndTheRestOfTheBatchIsTakenIn) {
    // A payload naming another identifier than its record must not write over some other object.
    cloud::Record otherObject = withPayload(
        "EVE.VICTIM", {{"rawEventIdentifier", PlistValue("ELSEWHERE")}, {"rawStatus", "PLA"}});
    cloud::Record noTag = record("EVE.NOTAG", "x");
    noTag.setSystemFields(std::nullopt, std::nullopt, {}, {});
    cloud::Record damaged = record("EVE.DAMAGED", "x");
    // Cutting the payload file to seven bytes makes it impossible to deserialize.
    QFile::resize(damaged.asset(ContentRecord::payloadKey())->fileURL, 7);

    LogCapture log;
    // One valid event and one person import, while each bad record is skipped and logged. The bad
    // records are an empty identifier, an unknown prefix, a mismatched payload identifier, missing
    // system fields and a truncated payload.
    EXPECT_TRUE(import(
        {record("EVE.A", "a"),
         cloud::Record(ContentRecord::recordType(), {"EVE.", CloudKitStoreSync::zoneID()}),
         cloud::Record(ContentRecord::recordType(), {"XYZ.1", CloudKitStoreSync::zoneID()}),
         otherObject, noTag, damaged, deletion(record("EVE.NEVER", "x")), record("PER.P1", "")}));
    EXPECT_EQ(eventIdentifiers(), QStringList{"A"});
    EXPECT_TRUE(PersonManagedObject::fetchObjectWithIdentifier("P1", context()));
    EXPECT_TRUE(log.contains("] Unsupported import of record: <Record: <RecordID: EVE.:"));
    EXPECT_TRUE(log.contains("] Unsupported import of record: <Record: <RecordID: XYZ.1:"));
    EXPECT_TRUE(log.contains("] Unable to import record: <Record: <RecordID: EVE.VICTIM:"));
    EXPECT_TRUE(log.contains("] Unable to import record: <Record: <RecordID: EVE.NOTAG:"));
    EXPECT_TRUE(log.contains("] Unable to deserialize properties\n"));
    // Deleting an object that was never stored is no error: nothing is logged for it.
    EXPECT_FALSE(log.contains("EVE.NEVER"));
    EXPECT_EQ(changeNotifications, 1);  // one save for the batch
}

TEST_F(CloudKitStoreImportTest, NewObjectsTakeTheScopesOwnerAndAccess) {
    ASSERT_TRUE(import({record("EVE.MINE", "m")}));
    ASSERT_TRUE(import({record("EVE.SHARED", "s", "t", CloudKitStoreSync::zoneID("_other"))},
                       DatabaseScope::sharedScope));
    const auto mine = EventManagedObject::fetchObjectWithIdentifier("MINE", context());
    const auto shared = EventManagedObject::fetchObjectWithIdentifier("SHARED", context());
    ASSERT_TRUE(mine && shared);
    // Private-scope objects are owned, with an empty sharing user name, the record's change tag
    // and no pending upload. Shared-scope objects take the zone owner's name and read-only access.
    EXPECT_EQ(mine->rawSharingUserName(), "");
    EXPECT_EQ(mine->rawAccessLevel(), "owned");
    EXPECT_EQ(mine->rawChangeTag(), "srv-1");
    EXPECT_EQ(mine->uploadNeed(), RecordNeed::none);
    EXPECT_EQ(shared->rawSharingUserName(), "_other");
    EXPECT_EQ(shared->rawAccessLevel(), "sharedReadOnly");

    // A record of another owner never changes the shared object.
    cloud::Record stranger =
        record("EVE.SHARED", "changed", "t2", CloudKitStoreSync::zoneID("_other"));
    // A record whose system fields name an owner other than the zone's is skipped with a warning,
    // yet the batch still reports success.
    stranger.setSystemFields(QStringLiteral("t2"), QStringLiteral("_mallory"), {}, {});
    LogCapture log;
    EXPECT_TRUE(import({stranger}, DatabaseScope::sharedScope));
    EXPECT_TRUE(log.contains("Warning: Import not permited for record "));
    EXPECT_EQ(title("SHARED"), "s");
}

TEST_F(CloudKitStoreImportTest, APendingLocalEditWinsOnlyOverAnOlderCloudVersion) {
    // The local event has the same modification date as the first cloud record, no change tag, and
    // waits for update.
    auto event = addEvent("E1");
    event->setRawTitle(QStringLiteral("local"));
    event->setRawLastModificationDate(Date(5000));
    event->setUploadNeed(RecordNeed::update);
    event->setRawChangeTag(std::nullopt);
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));

    ASSERT_TRUE(
        import({record("EVE.E1", "older", "srv-1", CloudKitStoreSync::zoneID(), Date(5000))}));
    EXPECT_EQ(title("E1"), "local");
    EXPECT_EQ(event->uploadNeed(), RecordNeed::update);
    const auto metadata = ContentRecord::archivedRecord(*event);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->recordChangeTag(), "srv-1");

    ASSERT_TRUE(
        import({record("EVE.E1", "newer", "srv-2", CloudKitStoreSync::zoneID(), Date(6000))}));
    EXPECT_EQ(title("E1"), "newer");
    EXPECT_EQ(event->uploadNeed(), RecordNeed::none);
    EXPECT_EQ(event->rawChangeTag(), "srv-2");
    EXPECT_FALSE(ContentRecord::archivedRecord(*event));

    // Then a deletion from the cloud removes it.
    ASSERT_TRUE(import({deletion(record("EVE.E1", "", "srv-3"))}));
    EXPECT_EQ(eventIdentifiers(), QStringList());
}

TEST_F(CloudKitStoreImportTest, AttachmentFilesAreWrittenOnlyWithTheSaveThatStoresThem) {
    const BlobContainer attachments{
        "ATT",
        {BlobItem::initWithData("contents", "public.data", BlobItem::Purpose::generic, "notes",
                                false)}};
    const PlistDictionary payload{{"rawEventIdentifier", PlistValue("ATT")},
                                  {"rawStatus", PlistValue("PLA")},
                                  {"blobContainerData", PlistValue(*attachments.serializedData())}};

    // A failed save of the batch stores nothing, writes no file, and is not
    // reported as taken in, so that the zone's token stays.
    store().persistentContainer()->setWriteHook(
        [](const objectstore::ManagedObject&, objectstore::WriteOperation) {
            return std::optional<QString>(QStringLiteral("disk full"));
        });
    EXPECT_FALSE(import({withPayload("EVE.ATT", payload)}));
    // Clearing the hook lets the same payload store on the retry.
    store().persistentContainer()->setWriteHook({});
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(eventIdentifiers(), QStringList());
    EXPECT_EQ(filesIn(CustomDirectory::blobContainers).filter("ATT"), QStringList());

    EXPECT_TRUE(import({withPayload("EVE.ATT", payload)}));
    EXPECT_EQ(eventIdentifiers(), QStringList{"ATT"});
    // The attachment read back from its file equals the one carried in the payload.
    EXPECT_EQ(BlobContainer::initLoadingFile("ATT", true).items, attachments.items);

    // A deletion from the cloud removes the file with the object.
    EXPECT_TRUE(import({deletion(record("EVE.ATT", "", "srv-2"))}));
    EXPECT_EQ(filesIn(CustomDirectory::blobContainers).filter("ATT"), QStringList());
}

// A child importing batches of records with attachments is killed at a
// random moment; the store then opens with every row and its file in step,
// and importing the batches again (as the next pass does, the tokens not
// having moved) leaves each object once. CORVINTA_CRASH_RUNS sets the number
// of runs (a dozen by default).
TEST_F(CloudKitStoreImportTest, KillsAtRandomMomentsOfAnImportLeaveRowsAndFilesInStep) {
    // A non-numeric CORVINTA_CRASH_RUNS reads as 0 through qEnvironmentVariableIntValue, which
    // runs no iteration.
    const int runs = qEnvironmentVariableIsSet("CORVINTA_CRASH_RUNS")
                         ? qEnvironmentVariableIntValue("CORVINTA_CRASH_RUNS")
                         : 12;
    const unsigned seed = std::random_device{}();
    // The seed is random on each run but shown with every failure, so a failing sequence can be
    // replayed by fixing it.
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    int killed = 0;
    qsizetype stored = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(::testing::Message() << "run " << run);
        std::vector<std::vector<cloud::Record>> batches(4);
        QStringList identifiers;
        // Forty events per run, dealt round-robin into four batches of ten; the run number in each
        // identifier keeps runs apart, and two-digit padding keeps order equal to creation order.
        for (int i = 0; i < 40; ++i) {
            const QString identifier = QStringLiteral("K%1-%2").arg(run).arg(i, 2, 10, QChar('0'));
            const BlobContainer attachments{
                identifier,
                {BlobItem::initWithData(identifier.toUtf8(), "public.data",
                                        BlobItem::Purpose::generic, "notes", false)}};
            const PlistDictionary payload{
                {"rawEventIdentifier", PlistValue(identifier)},
                {"rawStatus", PlistValue("PLA")},
                {"blobContainerData", PlistValue(*attachments.serializedData())}};
            batches[static_cast<size_t>(i % 4)].push_back(
                withPayload(QStringLiteral("EVE.") + identifier, payload));
            identifiers << identifier;
        }
        // Each run uses its own store folder, so a killed run's files never mix with the next
        // run's.
        const QString storeFolder = folder.filePath(QStringLiteral("run-%1").arg(run));
        ASSERT_TRUE(QDir().mkpath(storeFolder));
        // The kill delay is drawn from 0 to 800,000 microseconds; 523,417 gives tv_sec 0 and
        // tv_usec 523,417.
        const int delayMicroseconds = std::uniform_int_distribution<int>(0, 800000)(random);
        const ChildOutcome outcome = runInChild([&] {
            CloudKitStore::resetSharedForTesting(storeFolder);
            store().startStoreSync();
            QCoreApplication::processEvents();
            // Returning 3 when the store did not open makes the child exit instead of being
            // killed, so the assertion below fails and reports that exit code.
            if (!store().persistentContainer()) {
                return 3;
            }
            // The alarm handler sends SIGKILL to the process itself, so it dies without any
            // cleanup at the chosen moment.
            std::signal(SIGALRM, [](int) { ::kill(::getpid(), SIGKILL); });
            itimerval timer{};
            timer.it_value.tv_sec = delayMicroseconds / 1000000;
            // A delay of exactly 0 becomes 1 microsecond, because an all-zero itimerval disarms
            // the timer and the loop below would never end.
            timer.it_value.tv_usec = std::max(1, delayMicroseconds % 1000000);
            ::setitimer(ITIMER_REAL, &timer, nullptr);
            // The same batches are imported over and over until the timer fires, so the kill can
            // land at any point of an import.
            for (;;) {
                for (const auto& batch : batches) {
                    importContentRecords(store(), batch, DatabaseScope::privateScope);
                }
            }
        });
        ASSERT_EQ(outcome.signal, SIGKILL) << "exit code " << outcome.exitCode;
        ++killed;

        CloudKitStore::resetSharedForTesting(storeFolder);
        ASSERT_NO_FATAL_FAILURE(loadStore());  // reconciles, as at a start
        stored += eventIdentifiers().size();
        // Every event present after the reload must already have its attachment file with its
        // single item.
        for (const QString& identifier : eventIdentifiers()) {
            EXPECT_EQ(BlobContainer::initLoadingFile(identifier, true).items.size(), 1u)
                << identifier.toStdString();
        }
        // Importing all batches again must succeed and leave every identifier once, each with its
        // attachment.
        for (const auto& batch : batches) {
            EXPECT_TRUE(importContentRecords(store(), batch, DatabaseScope::privateScope));
        }
        EXPECT_EQ(eventIdentifiers(), identifiers);
        for (const QString& identifier : identifiers) {
            EXPECT_EQ(BlobContainer::initLoadingFile(identifier, true).items.size(), 1u)
                << identifier.toStdString();
        }
        // No dot-prefixed file for these K identifiers may remain in the blob container folder.
        EXPECT_EQ(filesIn(CustomDirectory::blobContainers).filter(QRegularExpression("^\\.K")),
                  QStringList());
    }
    EXPECT_EQ(killed, runs);
    // The summary shows how many records the killed imports had stored in total across the runs.
    std::printf("import crash runs: %d, killed: %d, records stored before the kills: %lld\n", runs,
                killed, static_cast<long long>(stored));
}

// Compares the page lookup of existing objects with the one-by-one lookup for each record,
// including unsaved changes and repeated identifiers in the page.
TEST_F(CloudKitStoreImportTest, APagesExistingObjectsAreThoseOfTheOneByOneLookup) {
    ASSERT_TRUE(import({record("EVE.STORED", "s"), record("EVE.GONE", "g"),
                        record("EVE.RENAMED", "r"), record("PER.STORED", "")}));
    const auto gone = EventManagedObject::fetchObjectWithIdentifier("GONE", context());
    const auto renamed = EventManagedObject::fetchObjectWithIdentifier("RENAMED", context());
    ASSERT_TRUE(gone && renamed);
    // The context is changed without saving: GONE deleted, RENAMED renamed to NEWNAME, FRESH
    // inserted and a waiting person added, so both lookups must follow unsaved changes.
    context().deleteObject(gone);
    renamed->setRawEventIdentifier(QStringLiteral("NEWNAME"));
    auto fresh = std::dynamic_pointer_cast<EventManagedObject>(
        context().insertNewObject(EventManagedObject::entityName()));
    fresh->setRawEventIdentifier(QStringLiteral("FRESH"));
    waitingPerson(QStringLiteral("WAITING"));

    // The page as the import sees it; a record that finds nothing inserts its
    // object, as the import does, so that a later record of the page with the
    // same identifier finds it.
    const std::vector<cloud::Record> page = {
        record("EVE.STORED", "x"),  record("EVE.GONE", "x"),    record("EVE.RENAMED", "x"),
        record("EVE.NEWNAME", "x"), record("EVE.FRESH", "x"),   record("EVE.ABSENT", "x"),
        record("EVE.ABSENT", "x"),  record("PER.STORED", ""),   record("PER.WAITING", ""),
        record("PER.ABSENT", ""),   record("PER.ABSENT", ""),   record("EVE.STORED", "x"),
    };
    std::vector<const cloud::Record*> pointers;
    for (const cloud::Record& each : page) {
        pointers.push_back(&each);
    }
    // The page lookup is built once, before any object is inserted for the page's records.
    const ExistingContentObjects existing(pointers, context());
    for (const cloud::Record& each : page) {
        const auto identity = ContentRecord::identity(each);
        ASSERT_TRUE(identity);
        const CloudSyncableClass& syncableClass = identity->kind == RecordKind::event
                                                      ? EventManagedObject::syncableClassInstance()
                                                      : PersonManagedObject::syncableClassInstance();
        const QString name = each.recordID().recordName;
        // The one-by-one lookup runs against the context as it stands at that record, after
        // earlier records' insertions.
        const auto expected = syncableClass.existingObject(identity->identifier, context());
        EXPECT_EQ(existing.find(syncableClass, identity->identifier, context()), expected)
            << name.toStdString();
        // The second ABSENT of each kind must then be found through the object inserted for the
        // first.
        if (!expected) {
            if (identity->kind == RecordKind::event) {
                auto event = std::dynamic_pointer_cast<EventManagedObject>(
                    context().insertNewObject(EventManagedObject::entityName()));
                event->setRawEventIdentifier(identity->identifier);
            } else {
                waitingPerson(identity->identifier);
            }
        }
    }
}

// Five weekly series are imported with their edited occurrences in different orders within and
// across two pages; each series must end with the edited occurrence and generated ones.
TEST_F(CloudKitStoreImportTest, OccurrencesMeetTheirSeriesInAnyOrderOfPages) {
    // Weekly series of three repetitions, each with one edited occurrence on
    // its first repetition; the import keeps the edited one and generates
    // the others, whatever came first.
    const auto weekly = [](const QString& identifier) {
        CustodyEvent series = CustodyEvent::initNew(CustodyEventType::care, identifier);
        series.status = CustodyEventStatus::planned;
        series.dateFrom = series.plannedDateFrom = Date(800000000.0);
        series.dateTo = series.plannedDateTo = Date(800000000.0 + 7200);
        series.blobContainer.reset();
        series.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
        series.recurrenceRule.step = 1;
        // The repeat-until date lies 4 × 7 × 86400 = 2,419,200 seconds after the start.
        series.recurrenceRule.repeatUntilDate = Date(800000000.0 + 4 * 7 * 86400.0);
        return series;
    };
    const auto edited = [](const CustodyEvent& series) {
        // The occurrence is made for the first repetition date and its spot in the rule, and given
        // a title so it can be told apart from generated ones.
        const Date first = series.recurrenceRule.repetitionDates(series.plannedDateFrom).front();
        CustodyEvent occurrence = *CustodyEvent::initWithRecurringEvent(
            series, first, *series.recurrenceRule.spot(first));
        occurrence.status = CustodyEventStatus::planned;
        occurrence.title = QStringLiteral("edited");
        return occurrence;
    };
    // The payload the event's record carries.
    const auto payloadOf = [this](const CustodyEvent& event) {
        EXPECT_EQ(EventManagedObject::insertEvent(event, context()),
                  EventManagedObject::WriteOutcome::written);
        const auto object =
            EventManagedObject::fetchObjectWithIdentifier(event.identifier, context());
        const PlistDictionary payload = object->payloadAttributesByName();
        context().rollback();
        return payload;
    };
    std::map<QString, cloud::Record> series;
    std::map<QString, cloud::Record> occurrences;
    for (const char* name : {"BEFORE", "AFTER", "EARLIER", "LATER", "AGAIN"}) {
        const CustodyEvent each = weekly(name);
        series.emplace(name, withPayload("EVE." + each.identifier, payloadOf(each)));
        const CustodyEvent occurrence = edited(each);
        occurrences.emplace(name,
                            withPayload("EVE." + occurrence.identifier, payloadOf(occurrence)));
    }
    // AGAIN's series is imported twice, the second time with tag srv-2, so reimporting a series
    // must not add occurrences.
    cloud::Record again = series.at("AGAIN");
    again.setSystemFields(QStringLiteral("srv-2"), QStringLiteral("_other"), {}, {});
    // The first page puts BEFORE's occurrence ahead of its series and AFTER's behind it, and holds
    // EARLIER's occurrence and LATER's series alone. The second page brings their counterparts, so
    // pairs meet across pages in both orders.
    ASSERT_TRUE(import({occurrences.at("BEFORE"), series.at("BEFORE"), series.at("AFTER"),
                        occurrences.at("AFTER"), occurrences.at("EARLIER"), series.at("LATER"),
                        series.at("AGAIN")}));
    ASSERT_TRUE(
        import({series.at("EARLIER"), occurrences.at("LATER"), again, occurrences.at("AGAIN")}));

    for (const auto& [name, record] : series) {
        QStringList found;
        for (const auto& object : EventManagedObject::fetchObjects(
                 objectstore::Key("rawRecurrenceIdentifier") == objectstore::Value(name),
                 context())) {
            const QString status = object->rawStatus().value_or(QString());
            found << (status == "VIS"
                          ? status
                          : status + QLatin1Char(' ') + object->rawTitle().value_or(QString()));
        }
        found.sort();
        // Each series ends with its edited occurrence and two generated ones with status VIS,
        // found by their recurrence identifier.
        EXPECT_EQ(found, QStringList({"PLA edited", "VIS", "VIS"})) << name.toStdString();
    }
}
