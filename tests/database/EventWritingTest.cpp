/*
 * These tests cover how EventManagedObject::deleteEvent treats stored events and their attachment
 * files in the blob-container folder. Each test stores events through storedEvent, calls
 * deleteEvent, saves with saveHandlingError, and then checks which objects, markers and files
 * remain. Removing a file depends on a successful save: the deletion only stages the file, a
 * failed save keeps it, and a rollback drops the staging. A write hook on the container makes
 * saves fail, and TearDown clears the hook again.
 */
#include "StoreFixture.h"
#include "support/LogCapture.h"

#include "core/ApplicationFolders.h"
#include "core/BlobContainer.h"
#include "database/EventManagedObject.h"
#include "database/ObjectPayload.h"
#include "database/PendingAttachmentFiles.h"

#include "platform/objectstore/StoreCoordinator.h"

using objectstore::Key;
using objectstore::Value;
using Outcome = EventManagedObject::WriteOutcome;

namespace {

class EventWritingTest : public StoreFixture {
protected:
    // The fixture's own setup runs first. Then any attachment files left in the folder are
    // removed, so the hasFile checks start from an empty folder.
    void SetUp() override {
        StoreFixture::SetUp();
        ApplicationFolders::removeFiles(CustomDirectory::blobContainers);
    }
    // Clears any write hook that failSaves or a test installed, so writes through the container
    // succeed again.
    void TearDown() override { container->setWriteHook({}); }

    // A stored event with content, an attachment file and the upload need.
    std::shared_ptr<EventManagedObject> storedEvent(const QString& identifier,
                                                    const QString& uploadNeed,
                                                    const QString& status = "ACT") {
        // Every content field is filled in so that the deletion tests can check which ones a
        // marker empties and which ones it keeps.
        auto event = insertEvent(identifier, status);
        event->setRawUploadNeed(uploadNeed);
        event->setRawType("expense");
        event->setRawTitle("Shoes");
        event->setRawNotes("Size 32");
        event->setRawAmount(foundation::Decimal(40));
        event->setRawCaregiver("P1");
        event->setBeneficiaries({"C1"});
        event->setRawBeneficiariesCount(1);
        event->setRawURL("https://example.org");
        event->setRawChangeTag("tag-1");
        event->setRawDateFrom(foundation::Date(1000.0));
        // Writes an empty attachment container under the identifier, so hasFile is true before any
        // deletion. The extra parentheses keep the brace list's comma from splitting the macro
        // argument.
        EXPECT_TRUE((BlobContainer{identifier, {}}.saveAsFile()));
        // Saving turns the event from inserted into stored, so deleteEvent works on an existing
        // object.
        EXPECT_TRUE(saveHandlingError(*context));
        return event;
    }

    std::shared_ptr<EventManagedObject> find(const QString& identifier) {
        return EventManagedObject::fetchObjectWithIdentifier(identifier, *context);
    }

    static bool hasFile(const QString& identifier) {
        // True when a data file named by the identifier exists in the blob-container folder.
        return ApplicationFolders::readDataFile(CustomDirectory::blobContainers, identifier)
            .has_value();
    }

    void failSaves() {
        // From now on, every write the container attempts fails with this message, until the hook
        // is reset.
        container->setWriteHook([](const objectstore::ManagedObject&, objectstore::WriteOperation) {
            return std::optional<QString>(QStringLiteral("disk full"));
        });
    }
};

}  // namespace

// An upload need of "create" means the event was never uploaded. Deleting it removes the object
// outright instead of leaving a marker.
TEST_F(EventWritingTest, DeletingAnEventNeverUploadedRemovesItAndItsFileOnSave) {
    storedEvent("E1", "create");
    EXPECT_EQ(EventManagedObject::deleteEvent("E1", "", *context), Outcome::written);
    EXPECT_EQ(find("E1"), nullptr);
    EXPECT_TRUE(hasFile("E1"));  // not before the deletion is stored
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_FALSE(hasFile("E1"));
}

TEST_F(EventWritingTest, DeletingLeavesAMarkerWithEmptiedContent) {
    struct Case {
        const char* name;
        QString uploadNeed;
        QString spot;
        QString markerStatus;
        QString markerNeed;
    };
    // A non-empty spot makes the row an occurrence of a recurring series. Occurrences get marker
    // status "RES", and plain events get an empty status. The marker keeps "create" only when the
    // occurrence was never uploaded; every other row gets "update".
    const Case cases[] = {
        {"uploaded event", "", "", "", "update"},
        {"updated event", "update", "", "", "update"},
        {"occurrence never uploaded", "create", "100", "RES", "create"},
        {"uploaded occurrence", "", "100", "RES", "update"},
    };
    int number = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Gives each row its own identifier (M1 to M4), so the rows never meet in the shared
        // context.
        const QString identifier = QStringLiteral("M") + QString::number(++number);
        auto event = storedEvent(identifier, row.uploadNeed);
        // The series identifier is set only for occurrences; rows with an empty spot stay plain
        // events.
        event->setRawRecurrenceIdentifier(row.spot.isEmpty() ? QString() : QStringLiteral("S"));
        event->setRawRecurrenceSpot(row.spot);
        ASSERT_TRUE(saveHandlingError(*context));

        // The spot is passed through, so deleteEvent addresses the occurrence and not the whole
        // series.
        ASSERT_EQ(EventManagedObject::deleteEvent(identifier, row.spot, *context),
                  Outcome::written);
        ASSERT_TRUE(saveHandlingError(*context));
        auto marker = find(identifier);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->rawStatus(), row.markerStatus);
        EXPECT_EQ(marker->rawUploadNeed(), row.markerNeed);
        // Deleting clears the change tag as well as the content.
        EXPECT_EQ(marker->rawChangeTag(), std::nullopt);
        EXPECT_EQ(marker->rawTitle(), "");
        EXPECT_EQ(marker->rawNotes(), "");
        EXPECT_EQ(marker->rawAmount(), foundation::Decimal(0));
        EXPECT_EQ(marker->rawCaregiver(), "");
        EXPECT_EQ(marker->rawBeneficiariesEncoded(), "");
        EXPECT_EQ(marker->rawBeneficiariesCount(), 0);
        EXPECT_EQ(marker->rawURL(), "");
        EXPECT_EQ(marker->rawRecurrenceRule(), "");
        // What identifies the marker stays.
        EXPECT_EQ(marker->rawType(), "expense");
        EXPECT_EQ(marker->rawDateFrom(), foundation::Date(1000.0));
        EXPECT_EQ(marker->rawRecurrenceSpot(), row.spot);
        EXPECT_FALSE(hasFile(identifier));
    }
}

TEST_F(EventWritingTest, ADeletionThatIsRefusedIsAnsweredAndChangesNothing) {
    // A read-only shared event: deleteEvent must refuse it as not owned, without logging.
    auto shared = storedEvent("SH", "", "ACT");
    shared->setRawAccessLevel(QStringLiteral("sharedReadOnly"));
    ASSERT_TRUE(saveHandlingError(*context));

    LogCapture log;
    EXPECT_EQ(EventManagedObject::deleteEvent("SH", "", *context), Outcome::notOwned);
    // A refused deletion has no line of its own; only a damaged access level
    // prints its reader's entry.
    EXPECT_EQ(log.text(), "");
    // Clearing the access level makes its reader log and fall back to sharedIdentifierOnly. That
    // level is also not owned, so the deletion is refused the same way.
    shared->setRawAccessLevel(std::nullopt);
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_EQ(EventManagedObject::deleteEvent("SH", "", *context), Outcome::notOwned);
    EXPECT_EQ(log.entries(),
              "Error in <CloudSyncableManagedObjectProtocol> accessLevel [#] Wrong accessLevel, "
              "returning .sharedIdentifierOnly.\n\n");
    // Neither refusal left any pending change, and the attachment file is still there.
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(hasFile("SH"));

    log.clear();
    // An unknown identifier is answered with noObject and a single log line.
    EXPECT_EQ(EventManagedObject::deleteEvent("nothing", "", *context), Outcome::noObject);
    EXPECT_EQ(log.text(), "No event managedObject\n");
}

TEST_F(EventWritingTest, DeletingASeriesRemovesOnlyItsGeneratedOccurrences) {
    auto series = storedEvent("S", "");
    // Series S repeats weekly. Its occurrences S1 to S5 carry different statuses, and only S1 and
    // S2 ("VIS") are expected to be removed.
    series->setRawRecurrenceRule("unit=WEK&step=1");
    struct Occurrence {
        const char* spot;
        const char* status;
    };
    for (const Occurrence& occurrence :
         {Occurrence{"1", "VIS"}, Occurrence{"2", "VIS"}, Occurrence{"3", "PLA"},
          Occurrence{"4", "RES"}, Occurrence{"5", "BAD"}}) {
        auto event = insertEvent(QStringLiteral("S") + occurrence.spot, occurrence.status);
        event->setRawRecurrenceIdentifier("S");
        event->setRawRecurrenceSpot(occurrence.spot);
    }
    // Only S1 gets a file, which shows that a generated occurrence's attachment goes with it.
    ASSERT_TRUE((BlobContainer{"S1", {}}.saveAsFile()));
    ASSERT_TRUE(saveHandlingError(*context));

    EXPECT_EQ(EventManagedObject::deleteEvent("S", "", *context), Outcome::written);
    ASSERT_TRUE(saveHandlingError(*context));
    QStringList left;
    for (const auto& event :
         EventManagedObject::fetchObjects(Key("rawRecurrenceIdentifier") == Value("S"), *context)) {
        left << event->rawEventIdentifier().value_or("");
    }
    left.sort();
    // Edited, removed and unreadable occurrences stay; generated ones go.
    EXPECT_EQ(left, QStringList({"S3", "S4", "S5"}));
    EXPECT_FALSE(hasFile("S1"));
    // The series itself stays as a marker with an emptied status, because it had already been
    // uploaded.
    EXPECT_EQ(find("S")->rawStatus(), "");
}

TEST_F(EventWritingTest, AFailedSaveKeepsTheAttachmentUntilTheDeletionIsStored) {
    storedEvent("F1", "");
    ASSERT_EQ(EventManagedObject::deleteEvent("F1", "", *context), Outcome::written);
    // The deletion is already recorded in the context when the hook starts failing writes, so only
    // the save fails.
    failSaves();
    EXPECT_FALSE(saveHandlingError(*context));
    EXPECT_TRUE(hasFile("F1"));
    // The removal stays staged after the failure, which lets the retry carry it out.
    EXPECT_TRUE(PendingAttachmentFiles::hasStagedFile(*find("F1")));

    container->setWriteHook({});
    // With the hook cleared, the retried save stores the deletion and removes the file.
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_FALSE(hasFile("F1"));
}

TEST_F(EventWritingTest, ARolledBackDeletionKeepsTheAttachment) {
    storedEvent("R1", "");
    storedEvent("R2", "create");
    ASSERT_EQ(EventManagedObject::deleteEvent("R1", "", *context), Outcome::written);
    ASSERT_EQ(EventManagedObject::deleteEvent("R2", "", *context), Outcome::written);
    // Undoes both deletions, including R2's. Because R2 was never uploaded, its deletion would
    // have removed the object entirely.
    context->rollback();

    // A later save of the same object must not carry out the removal that was rolled back.
    find("R1")->setRawNotes("changed later");  // a later save of the same object
    ASSERT_TRUE(saveHandlingError(*context));
    EXPECT_TRUE(hasFile("R1"));
    EXPECT_TRUE(hasFile("R2"));
    // The rollback also cleared the staged removal for R1.
    EXPECT_FALSE(PendingAttachmentFiles::hasStagedFile(*find("R1")));
}

TEST_F(EventWritingTest, PropagationNeedsAContext) {
    auto event = storedEvent("G1", "");
    // Once the deletion is saved, the event no longer belongs to a context. propagateChange then
    // only logs an error.
    context->deleteObject(event);
    ASSERT_TRUE(saveHandlingError(*context));
    LogCapture log;
    event->propagateChange(ContentChangeKind::updated);
    EXPECT_EQ(log.entries(),
              "Error in <EventManagedObject+Extension> propagateChange(_:) [#] "
              "No managedObjectContext\n\n");
}
