// The writers of EventManagedObject: deletion markers and the upkeep of the
// generated occurrences of recurring series.

#include "database/EventManagedObject.h"

#include "core/AlertRule.h"
#include "core/CustodyEvent.h"
#include "core/CustodyLocation.h"
#include "database/CloudSyncable.h"
#include "database/CustodyEventFromObject.h"
#include "database/PendingAttachmentFiles.h"
#include "platform/foundation/Log.h"

#include <QSet>

#include "platform/foundation/Environment.h"
#include "platform/objectstore/ManagedObjectContext.h"

using objectstore::Key;
using objectstore::Value;

namespace {

// Stages the removal of an attachment file.
void stageFileRemoval(const EventManagedObject& object) {
    // The object's current modification date goes with the removal; prepareSave applies it only
    // when that save deletes the row or stores it still carrying this date.
    PendingAttachmentFiles::stageRemoval(object, object.rawLastModificationDate(),
                                         object.blobParentIdentifier());
}

// The attribute under which an occurrence stores the identifier of its series; propagateChange and
// prepareOccurrenceLookup both query it.
const QString& recurrenceIdentifierKey() {
    static const QString key = QStringLiteral("rawRecurrenceIdentifier");
    return key;
}

}  // namespace

// A pre-fetched answer to which series have stored occurrences, active on its thread while it
// lives. Each lookup pushes itself onto a thread-local chain when built and pops itself when
// destroyed, so nested lookups form a stack that propagateChange consults without any parameter
// being passed to it.
class EventManagedObject::OccurrenceLookup {
public:
    // m_outer captures the lookup that was current before this one, so the destructor can restore
    // it.
    OccurrenceLookup(const objectstore::ManagedObjectContext& context, QSet<QString> asked,
                     QSet<QString> stored)
        : m_context(&context),
          m_asked(std::move(asked)),
          m_stored(std::move(stored)),
          m_outer(s_current) {
        s_current = this;
    }
    ~OccurrenceLookup() {
        // Lookups end in the reverse order of their making.
        s_current = m_outer;
    }
    // Copying is refused: a copy would not register itself, yet its destructor would still reset
    // s_current to the outer lookup.
    OccurrenceLookup(const OccurrenceLookup&) = delete;
    OccurrenceLookup& operator=(const OccurrenceLookup&) = delete;

    // Whether a lookup of this thread knows that no stored event of the
    // context names the series.
    static bool storeHoldsNone(const QString& seriesIdentifier,
                               const objectstore::ManagedObjectContext& context) {
        // Walks from the innermost lookup outwards; the first one for this context that asked
        // about the identifier decides, and outer ones are not consulted.
        for (const OccurrenceLookup* lookup = s_current; lookup; lookup = lookup->m_outer) {
            if (lookup->m_context == &context && lookup->m_asked.contains(seriesIdentifier)) {
                // True only when the identifier was asked and the store returned no event for it;
                // e.g. asked {"s1","s2"} and stored {"s1"} gives true for "s2" and false for "s1".
                return !lookup->m_stored.contains(seriesIdentifier);
            }
        }
        // No lookup knows the answer, so the caller must fetch from the store.
        return false;
    }

private:
    // Compared by address only, never dereferenced here.
    const objectstore::ManagedObjectContext* m_context;
    // Texts of the identifiers the lookup asked about; identifiers that were not texts are absent
    // and so never answered.
    const QSet<QString> m_asked;
    const QSet<QString> m_stored;
    OccurrenceLookup* const m_outer;
    // The innermost lookup of the current thread, or null when none is alive; each thread has its
    // own chain.
    static thread_local OccurrenceLookup* s_current;
};

thread_local EventManagedObject::OccurrenceLookup* EventManagedObject::OccurrenceLookup::s_current =
    nullptr;

// Answers null when there is nothing to ask, the context has unsaved changes or the query fails;
// in each null case propagateChange simply fetches. The returned lookup stays active as long as
// the caller keeps it alive.
std::shared_ptr<EventManagedObject::OccurrenceLookup> EventManagedObject::prepareOccurrenceLookup(
    const std::vector<Value>& identifiers, objectstore::ManagedObjectContext& context) {
    if (identifiers.empty() || context.hasChanges()) {
        // Unsaved changes would make the store's answer differ from a fetch.
        return nullptr;
    }
    // A failed query gives no lookup, so no series is ever reported empty on an unknown answer.
    auto stored = storedTexts(entityName(), recurrenceIdentifierKey(), identifiers, context);
    if (!stored) {
        return nullptr;
    }
    QSet<QString> asked;
    asked.reserve(qsizetype(identifiers.size()));
    for (const Value& identifier : identifiers) {
        // Only text identifiers are recorded as asked.
        if (const QString* text = identifier.textIf()) {
            asked.insert(*text);
        }
    }
    return std::make_shared<OccurrenceLookup>(context, std::move(asked), std::move(*stored));
}

// Copies every editable field of the event onto the row, stamps the current time as modification
// date, stages the attachment write and marks the row for upload. Identity fields (sharing user
// name, event identifier, type, access level) are not touched here; insertObject sets them once.
void EventManagedObject::setEditableProperties(const CustodyEvent& event) {
    setRawStatus(codeOf(event.status));
    setRawTitle(event.title);
    setRawNotes(event.notes);
    setRawDefaultNotes(event.defaultNotes);
    setRawDateFrom(event.dateFrom);
    setRawDateTo(event.dateTo);
    setRawPlannedDateFrom(event.plannedDateFrom);
    setRawPlannedDateTo(event.plannedDateTo);
    setRawAmount(event.amount);
    setRawPlannedAmount(event.plannedAmount);
    setRawCurrencyCode(event.currencyCode);
    setRawCaregiver(event.caregiver);
    setBeneficiaries(event.beneficiaries);
    // The count is taken from the same list it accompanies, so the two agree.
    setRawBeneficiariesCount(event.beneficiaries.size());
    setRawAlertRulesEncoded(encodedAlertRules(event.alertRules));
    setRawDefaultAlertRulesEncoded(encodedAlertRules(event.defaultAlertRules));
    setRawRecurrenceIdentifier(event.recurrenceIdentifier);
    setRawRecurrenceSpot(event.recurrenceSpot);
    setRawRecurrenceRule(event.recurrenceRule.rawValue());
    setRawDeviationReason(codeOf(event.deviationReason));
    setRawCategory(event.category);
    setRawStarred(event.starred);
    setBestInterestTags(event.bestInterestTags);
    setRawPlannedLocationFromEncoded(event.plannedLocationFrom.rawValue());
    setRawPlannedLocationToEncoded(event.plannedLocationTo.rawValue());
    setRawLocationFromEncoded(event.locationFrom.rawValue());
    setRawLocationToEncoded(event.locationTo.rawValue());
    setRawURL(event.urlString);
    // Stamped before the write is staged: stageWrite records rawLastModificationDate(), and
    // prepareSave writes the file only while the row still carries that date.
    setRawLastModificationDate(foundation::Environment::now());
    // A generated occurrence has no attachments of its own: a missing file
    // reads as the same empty container, so none is written for it.
    const bool generatedWithoutItems = event.status == CustodyEventStatus::virtualSpot &&
                                       event.blobContainer && event.blobContainer->items.empty();
    if (event.blobContainer && !generatedWithoutItems) {
        BlobContainer container = *event.blobContainer;
        // The file is named after this row's blob parent identifier, whatever identifier the
        // event's container carried.
        container.parentIdentifier = blobParentIdentifier();
        PendingAttachmentFiles::stageWrite(*this, rawLastModificationDate(), std::move(container));
    }
    markForUpload();
}

// Creates a row for the event. A generated occurrence (virtualSpot) gets no upload need and no
// propagation, so it stays local and triggers no further generation; any other event is marked for
// creation in the cloud and regenerates its series' occurrences.
std::shared_ptr<EventManagedObject> EventManagedObject::insertObject(
    const CustodyEvent& event, objectstore::ManagedObjectContext& context) {
    auto object =
        std::dynamic_pointer_cast<EventManagedObject>(context.insertNewObject(entityName()));
    // The inserted object is no EventManagedObject when the model lacks the Event entity; nothing
    // usable is returned.
    if (!object) {
        printLine(QStringLiteral("Error in EventManagedObject.insertEvent: no Event entity"));
        return nullptr;
    }
    object->setRawSharingUserName(event.sharingUserName);
    object->setRawEventIdentifier(event.identifier);
    object->setRawType(codeOf(event.type));
    object->setRawAccessLevel(codeOf(event.accessLevel));
    object->setEditableProperties(event);
    // The upload need is set only after setEditableProperties, which itself calls markForUpload.
    if (event.status == CustodyEventStatus::virtualSpot) {
        object->setUploadNeed(RecordNeed::none);
        return object;
    }
    object->setUploadNeed(RecordNeed::create);
    object->propagateChange(ContentChangeKind::inserted);
    return object;
}

EventManagedObject::WriteOutcome EventManagedObject::insertEvent(
    const CustodyEvent& event, objectstore::ManagedObjectContext& context) {
    // Acts as an upsert: an existing row with the identifier is updated instead, ownership check
    // included, so the result may be notOwned.
    if (const auto existing = fetchObjectWithIdentifier(event.identifier, context)) {
        return existing->updateObject(event);
    }
    return insertObject(event, context) ? WriteOutcome::written : WriteOutcome::noObject;
}

EventManagedObject::WriteOutcome EventManagedObject::updateEvent(
    const CustodyEvent& event, objectstore::ManagedObjectContext& context) {
    const auto object = fetchObjectWithIdentifier(event.identifier, context);
    if (!object) {
        printLine(QStringLiteral("No event managedObject"));
        return WriteOutcome::noObject;
    }
    return object->updateObject(event);
}

// Only owned rows are written; shared ones are refused and left untouched.
EventManagedObject::WriteOutcome EventManagedObject::updateObject(const CustodyEvent& event) {
    if (accessLevel() != RecordAccessLevel::owned) {
        printLine(QStringLiteral("Error in EventManagedObject.updateEvent: wrong access level"));
        return WriteOutcome::notOwned;
    }
    // Editing a generated occurrence stores it as planned: it becomes a real row that
    // propagateChange keeps and counts as a taken spot, instead of deleting and regenerating it.
    if (event.status == CustodyEventStatus::virtualSpot) {
        CustodyEvent planned = event;
        planned.status = CustodyEventStatus::planned;
        setEditableProperties(planned);
    } else {
        setEditableProperties(event);
    }
    propagateChange(ContentChangeKind::updated);
    return WriteOutcome::written;
}

EventManagedObject::WriteOutcome EventManagedObject::deleteEvent(
    const CustodyEvent& event, objectstore::ManagedObjectContext& context) {
    return deleteEvent(event.identifier, event.recurrenceSpot, context);
}

// A row with no recurrence spot is deleted permanently; an occurrence becomes a removedSpot
// marker, which propagateChange keeps and counts as taken, so its date is not generated again.
EventManagedObject::WriteOutcome EventManagedObject::deleteEvent(
    const QString& identifier, const QString& recurrenceSpot,
    objectstore::ManagedObjectContext& context) {
    const auto object = fetchObjectWithIdentifier(identifier, context);
    if (!object) {
        printLine(QStringLiteral("No event managedObject"));
        return WriteOutcome::noObject;
    }
    if (object->accessLevel() != RecordAccessLevel::owned) {
        // Refused without a line of its own.
        return WriteOutcome::notOwned;
    }
    // Runs while the row is still in the context, since propagateChange works through
    // managedObjectContext(); for a deletion it only removes the series' generated occurrences.
    object->propagateChange(ContentChangeKind::deleted);
    const CustodyEventStatus status = recurrenceSpot.isEmpty()
                                          ? CustodyEventStatus::permanentlyDeleted
                                          : CustodyEventStatus::removedSpot;
    // Only a permanently deleted row that was never uploaded is removed outright, its file removal
    // staged first; a removedSpot marker is kept even then.
    if (object->uploadNeed() == RecordNeed::create &&
        status == CustodyEventStatus::permanentlyDeleted) {
        // Never left the device: nothing to tell the cloud.
        stageFileRemoval(*object);
        context.deleteObject(object);
        return WriteOutcome::written;
    }
    // Every other case keeps a blanked row so the deletion can be uploaded.
    object->turnIntoDeletionMarker(status);
    return WriteOutcome::written;
}

// Blanks the row's content and leaves its identity, dates, recurrence identifier and spot as they
// are, so a removedSpot marker still names its series and spot. The status, a fresh modification
// date, a staged file removal and an upload mark complete it.
void EventManagedObject::turnIntoDeletionMarker(CustodyEventStatus status) {
    // The encoding of an empty location, computed once for the four location fields.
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
    // Stamped before stageFileRemoval reads it, so the staged removal carries the marker's own
    // date.
    setRawLastModificationDate(foundation::Environment::now());
    stageFileRemoval(*this);
    markForUpload();
}

// Rebuilds the generated occurrences of the series this row heads. Every virtualSpot row naming
// the series is deleted with its file; for an insertion or update, the spots of the remaining
// occurrences are collected and a new virtualSpot row is inserted for each repetition date whose
// spot is free.
void EventManagedObject::propagateChange(ContentChangeKind kind) {
    objectstore::ManagedObjectContext* context = managedObjectContext();
    if (!context) {
        LOG_ERROR_IN("EventManagedObject+Extension", QStringLiteral("No managedObjectContext"),
                     QStringLiteral("propagateChange(_:)"));
        return;
    }
    // The series is identified by this row's own event identifier, which occurrences store under
    // rawRecurrenceIdentifier.
    const QString seriesIdentifier = rawEventIdentifier().value_or(QString());
    if (seriesIdentifier.isEmpty()) {
        // Occurrences always name their series: an event without identifier
        // has none (and "" would select every event that is no occurrence).
        return;
    }
    // The last argument is false only when an active OccurrenceLookup of this context already
    // knows that no stored event names the series.
    const auto occurrences =
        fetchObjects(Key(recurrenceIdentifierKey()) == Value(seriesIdentifier), *context,
                     !OccurrenceLookup::storeHoldsNone(seriesIdentifier, *context));
    std::vector<std::shared_ptr<EventManagedObject>> kept;
    for (const auto& occurrence : occurrences) {
        if (occurrence->status() == CustodyEventStatus::virtualSpot) {
            stageFileRemoval(*occurrence);
            context->deleteObject(occurrence);
        } else {
            kept.push_back(occurrence);
        }
    }
    // A deleted series keeps its edited and removed occurrences; only the generated ones are gone.
    if (kind == ContentChangeKind::deleted) {
        return;
    }
    // The status is read again here, so a damaged one prints its line a
    // second time; the removed occurrences were generated ones and take no
    // spot.
    QSet<QString> takenSpots;
    for (const auto& occurrence : kept) {
        if (occurrence->status() != CustodyEventStatus::virtualSpot) {
            // A missing spot is recorded as the empty text, which matches no generated spot since
            // empty spots are skipped below.
            takenSpots.insert(occurrence->rawRecurrenceSpot().value_or(QString()));
        }
    }
    if (rawRecurrenceRule().value_or(QString()).isEmpty()) {
        // A series without a rule repeats on no date: nothing to generate.
        return;
    }
    const CustodyEvent series = custodyEventFromManagedObject(*this, false);
    const CustodyRecurrenceRule& rule = series.recurrenceRule;
    std::vector<CustodyEvent> newOccurrences;
    // Repetitions are computed from the series' planned start date.
    for (const foundation::Date date : rule.repetitionDates(series.plannedDateFrom)) {
        const std::optional<QString> spot = rule.spot(date);
        // E.g. if a removedSpot marker holds spot "x", a date whose spot is "x" gets no
        // occurrence.
        if (!spot || spot->isEmpty() || takenSpots.contains(*spot)) {
            continue;
        }
        // A date for which no occurrence can be built is skipped.
        if (auto occurrence = CustodyEvent::initWithRecurringEvent(series, date, *spot)) {
            newOccurrences.push_back(std::move(*occurrence));
        }
    }
    for (const CustodyEvent& occurrence : newOccurrences) {
        // Generated: neither looked up (their spots are free and the old ones
        // are gone) nor propagated further.
        insertObject(occurrence, *context);
    }
}
