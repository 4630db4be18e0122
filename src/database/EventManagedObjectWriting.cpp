// The writers of EventManagedObject: deletion markers and the upkeep of the
// generated occurrences of recurring series.

#include "database/EventManagedObject.h"

#include "core/AlertRule.h"
#include "core/CustodyLocation.h"
#include "core/Log.h"
#include "database/PendingAttachmentFiles.h"

#include "platform/foundation/Environment.h"
#include "platform/objectstore/ManagedObjectContext.h"

using objectstore::Key;
using objectstore::Value;

namespace {

// Stages the removal of an attachment file; an object without identifier
// names no file.
void stageFileRemoval(const EventManagedObject& object) {
    const QString identifier = object.blobParentIdentifier();
    if (identifier.isEmpty()) {
        printLine(QStringLiteral("Error in BlobContainer.removeFile: Empty parentIdentifier"));
        return;
    }
    PendingAttachmentFiles::stageRemoval(object, object.rawLastModificationDate(), identifier);
}

}  // namespace

EventManagedObject::WriteOutcome EventManagedObject::deleteEvent(
    const QString& identifier, const QString& recurrenceSpot,
    objectstore::ManagedObjectContext& context) {
    const auto object = fetchObjectWithIdentifier(identifier, context);
    if (!object) {
        printLine(QStringLiteral("No event managedObject"));
        return WriteOutcome::noObject;
    }
    if (object->accessLevel() != RecordAccessLevel::owned) {
        printLine(QStringLiteral("Error in EventManagedObject.deleteEvent: wrong access level"));
        return WriteOutcome::notOwned;
    }
    object->propagateChange(ContentChangeKind::deleted);
    const CustodyEventStatus status = recurrenceSpot.isEmpty()
                                          ? CustodyEventStatus::permanentlyDeleted
                                          : CustodyEventStatus::removedSpot;
    if (object->uploadNeed() == RecordNeed::create &&
        status == CustodyEventStatus::permanentlyDeleted) {
        // Never left the device: nothing to tell the cloud.
        stageFileRemoval(*object);
        context.deleteObject(object);
        return WriteOutcome::written;
    }
    object->turnIntoDeletionMarker(status);
    return WriteOutcome::written;
}

void EventManagedObject::turnIntoDeletionMarker(CustodyEventStatus status) {
    const QString noLocation = CustodyLocation().rawValue();
    setRawStatus(codeOf(status));
    setRawTitle(QString());
    setRawNotes(QString());
    setRawDefaultNotes(QString());
    setRawAmount(foundation::Decimal(0));
    setRawPlannedAmount(foundation::Decimal(0));
    setRawCurrencyCode(QString());
    setRawCaregiver(QString());
    setBeneficiaries({});
    setRawBeneficiariesCount(0);
    setRawAlertRulesEncoded(encodedAlertRules({}));
    setRawDefaultAlertRulesEncoded(encodedAlertRules({}));
    setRawRecurrenceRule(QString());
    setRawDeviationReason(QString());
    setRawCategory(QString());
    setRawStarred(false);
    setRawTagsEncoded(QString());
    setRawPlannedLocationFromEncoded(noLocation);
    setRawPlannedLocationToEncoded(noLocation);
    setRawLocationFromEncoded(noLocation);
    setRawLocationToEncoded(noLocation);
    setRawURL(QString());
    setRawLastModificationDate(foundation::Environment::now());
    stageFileRemoval(*this);
    markForUpload();
}

void EventManagedObject::propagateChange(ContentChangeKind kind) {
    objectstore::ManagedObjectContext* context = managedObjectContext();
    if (!context) {
        LOG_ERROR(QStringLiteral("No managedObjectContext"), QStringLiteral("propagateChange(_:)"));
        return;
    }
    const QString seriesIdentifier = rawEventIdentifier().value_or(QString());
    if (seriesIdentifier.isEmpty()) {
        // Occurrences always name their series: an event without identifier
        // has none (and "" would select every event that is no occurrence).
        return;
    }
    const auto occurrences = fetchObjects(
        Key(QStringLiteral("rawRecurrenceIdentifier")) == Value(seriesIdentifier), *context);
    for (const auto& occurrence : occurrences) {
        if (occurrence->status() == CustodyEventStatus::virtualSpot) {
            stageFileRemoval(*occurrence);
            context->deleteObject(occurrence);
        }
    }
    if (kind == ContentChangeKind::deleted) {
        return;
    }
}
