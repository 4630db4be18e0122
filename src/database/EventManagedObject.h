#pragma once

// An object of the entity "Event": one custody event, one occurrence of a
// recurring event or one deletion marker. Every attribute is a flat `raw`
// value (codes and lists as short texts, structured values as query texts);
// the typed readers below turn the encoded ones into values. Nothing here
// saves: the caller saves. Objects are used only on their context's queue.

#include "core/BestInterestTag.h"
#include "core/BlobExtendable.h"
#include "core/CustodyEventStatus.h"
#include "core/CustodyEventType.h"
#include "core/CustodyPerson.h"
#include "database/CloudSyncable.h"
#include "database/ContentChangesPropagator.h"
#include "database/EventScope.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateInterval.h"
#include "platform/foundation/Decimal.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/Predicate.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace objectstore {
class EntityDescription;
class ManagedObjectContext;
}  // namespace objectstore

struct CustodyEvent;

class EventManagedObject : public CloudSyncable,
                           public BlobExtendable,
                           public ContentChangesPropagator {
public:
    // The attributes in their declared order; the position is the index of
    // the attribute in the entity.
    enum class Attribute : int {
        rawAccessLevel,
        rawAlertRulesEncoded,
        rawAmount,
        rawBeneficiariesCount,
        rawBeneficiariesEncoded,
        rawCaregiver,
        rawCategory,
        rawChangeTag,
        rawCurrencyCode,
        rawDateFrom,
        rawDateTo,
        rawDefaultAlertRulesEncoded,
        rawDefaultNotes,
        rawDeviationReason,
        rawEventIdentifier,
        rawLastModificationDate,
        rawLocationFromEncoded,
        rawLocationToEncoded,
        rawNotes,
        rawPlannedAmount,
        rawPlannedDateFrom,
        rawPlannedDateTo,
        rawPlannedLocationFromEncoded,
        rawPlannedLocationToEncoded,
        rawRecurrenceIdentifier,
        rawRecurrenceRule,
        rawRecurrenceSpot,
        rawSharingUserName,
        rawStarred,
        rawStatus,
        rawTagsEncoded,
        rawTitle,
        rawType,
        rawUploadNeed,
        rawURL,
    };
    static constexpr int attributeCount = 35;

    static constexpr int index(Attribute attribute) { return static_cast<int>(attribute); }

    // "Event".
    static QString entityName();
    // "2.7.5.1", the version written into the event's cloud record.
    static QString recordVersion();
    // A fetch request for every Event object.
    static objectstore::FetchRequest fetchRequest();
    // The events that synchronisation covers:
    // "(rawStatus != \"VIS\") AND (rawAccessLevel IN {\"owned\"})".
    static const objectstore::Predicate& ownedObjectsPredicate();
    static const CloudSyncableClass& syncableClassInstance();
    // Declares the entity's attributes (the store's model calls it).
    static void describeEntity(objectstore::EntityDescription& entity);

    // The event with the identifier, or none. When several objects share it,
    // the line "Warning! Fetched more than one object for eventIdentifier: "
    // and the identifier is printed and the first one is answered.
    static std::shared_ptr<EventManagedObject> fetchObjectWithIdentifier(
        const QString& identifier, objectstore::ManagedObjectContext& context);

    // Raw attributes. The sync fields are read and written through
    // CloudSyncableManagedObject.
    std::optional<QString> rawAlertRulesEncoded() const {
        return textAt(index(Attribute::rawAlertRulesEncoded));
    }
    void setRawAlertRulesEncoded(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawAlertRulesEncoded), value);
    }
    std::optional<foundation::Decimal> rawAmount() const {
        return decimalAt(index(Attribute::rawAmount));
    }
    void setRawAmount(const std::optional<foundation::Decimal>& value) {
        setDecimalAt(index(Attribute::rawAmount), value);
    }
    std::optional<std::int64_t> rawBeneficiariesCount() const {
        return integerAt(index(Attribute::rawBeneficiariesCount));
    }
    void setRawBeneficiariesCount(const std::optional<std::int64_t>& value) {
        setIntegerAt(index(Attribute::rawBeneficiariesCount), value);
    }
    std::optional<QString> rawBeneficiariesEncoded() const {
        return textAt(index(Attribute::rawBeneficiariesEncoded));
    }
    void setRawBeneficiariesEncoded(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawBeneficiariesEncoded), value);
    }
    std::optional<QString> rawCaregiver() const { return textAt(index(Attribute::rawCaregiver)); }
    void setRawCaregiver(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawCaregiver), value);
    }
    std::optional<QString> rawCategory() const { return textAt(index(Attribute::rawCategory)); }
    void setRawCategory(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawCategory), value);
    }
    std::optional<QString> rawCurrencyCode() const {
        return textAt(index(Attribute::rawCurrencyCode));
    }
    void setRawCurrencyCode(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawCurrencyCode), value);
    }
    std::optional<foundation::Date> rawDateFrom() const {
        return dateAt(index(Attribute::rawDateFrom));
    }
    void setRawDateFrom(const std::optional<foundation::Date>& value) {
        setDateAt(index(Attribute::rawDateFrom), value);
    }
    std::optional<foundation::Date> rawDateTo() const {
        return dateAt(index(Attribute::rawDateTo));
    }
    void setRawDateTo(const std::optional<foundation::Date>& value) {
        setDateAt(index(Attribute::rawDateTo), value);
    }
    std::optional<QString> rawDefaultAlertRulesEncoded() const {
        return textAt(index(Attribute::rawDefaultAlertRulesEncoded));
    }
    void setRawDefaultAlertRulesEncoded(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawDefaultAlertRulesEncoded), value);
    }
    std::optional<QString> rawDefaultNotes() const {
        return textAt(index(Attribute::rawDefaultNotes));
    }
    void setRawDefaultNotes(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawDefaultNotes), value);
    }
    std::optional<QString> rawDeviationReason() const {
        return textAt(index(Attribute::rawDeviationReason));
    }
    void setRawDeviationReason(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawDeviationReason), value);
    }
    std::optional<QString> rawEventIdentifier() const {
        return textAt(index(Attribute::rawEventIdentifier));
    }
    void setRawEventIdentifier(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawEventIdentifier), value);
    }
    std::optional<QString> rawLocationFromEncoded() const {
        return textAt(index(Attribute::rawLocationFromEncoded));
    }
    void setRawLocationFromEncoded(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawLocationFromEncoded), value);
    }
    std::optional<QString> rawLocationToEncoded() const {
        return textAt(index(Attribute::rawLocationToEncoded));
    }
    void setRawLocationToEncoded(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawLocationToEncoded), value);
    }
    std::optional<QString> rawNotes() const { return textAt(index(Attribute::rawNotes)); }
    void setRawNotes(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawNotes), value);
    }
    std::optional<foundation::Decimal> rawPlannedAmount() const {
        return decimalAt(index(Attribute::rawPlannedAmount));
    }
    void setRawPlannedAmount(const std::optional<foundation::Decimal>& value) {
        setDecimalAt(index(Attribute::rawPlannedAmount), value);
    }
    std::optional<foundation::Date> rawPlannedDateFrom() const {
        return dateAt(index(Attribute::rawPlannedDateFrom));
    }
    void setRawPlannedDateFrom(const std::optional<foundation::Date>& value) {
        setDateAt(index(Attribute::rawPlannedDateFrom), value);
    }
    std::optional<foundation::Date> rawPlannedDateTo() const {
        return dateAt(index(Attribute::rawPlannedDateTo));
    }
    void setRawPlannedDateTo(const std::optional<foundation::Date>& value) {
        setDateAt(index(Attribute::rawPlannedDateTo), value);
    }
    std::optional<QString> rawPlannedLocationFromEncoded() const {
        return textAt(index(Attribute::rawPlannedLocationFromEncoded));
    }
    void setRawPlannedLocationFromEncoded(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawPlannedLocationFromEncoded), value);
    }
    std::optional<QString> rawPlannedLocationToEncoded() const {
        return textAt(index(Attribute::rawPlannedLocationToEncoded));
    }
    void setRawPlannedLocationToEncoded(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawPlannedLocationToEncoded), value);
    }
    std::optional<QString> rawRecurrenceIdentifier() const {
        return textAt(index(Attribute::rawRecurrenceIdentifier));
    }
    void setRawRecurrenceIdentifier(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawRecurrenceIdentifier), value);
    }
    std::optional<QString> rawRecurrenceRule() const {
        return textAt(index(Attribute::rawRecurrenceRule));
    }
    void setRawRecurrenceRule(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawRecurrenceRule), value);
    }
    std::optional<QString> rawRecurrenceSpot() const {
        return textAt(index(Attribute::rawRecurrenceSpot));
    }
    void setRawRecurrenceSpot(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawRecurrenceSpot), value);
    }
    std::optional<bool> rawStarred() const { return booleanAt(index(Attribute::rawStarred)); }
    void setRawStarred(const std::optional<bool>& value) {
        setBooleanAt(index(Attribute::rawStarred), value);
    }
    std::optional<QString> rawStatus() const { return textAt(index(Attribute::rawStatus)); }
    void setRawStatus(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawStatus), value);
    }
    std::optional<QString> rawTagsEncoded() const {
        return textAt(index(Attribute::rawTagsEncoded));
    }
    void setRawTagsEncoded(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawTagsEncoded), value);
    }
    std::optional<QString> rawTitle() const { return textAt(index(Attribute::rawTitle)); }
    void setRawTitle(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawTitle), value);
    }
    std::optional<QString> rawType() const { return textAt(index(Attribute::rawType)); }
    void setRawType(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawType), value);
    }
    std::optional<QString> rawURL() const { return textAt(index(Attribute::rawURL)); }
    void setRawURL(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawURL), value);
    }

    // The four dates; an absent attribute reads as the reference date
    // (2001-01-01 00:00:00 UTC), never as now.
    foundation::Date dateAttribute(Attribute attribute) const;
    foundation::Date dateFrom() const { return dateAttribute(Attribute::rawDateFrom); }
    foundation::Date dateTo() const { return dateAttribute(Attribute::rawDateTo); }
    foundation::Date plannedDateFrom() const {
        return dateAttribute(Attribute::rawPlannedDateFrom);
    }
    foundation::Date plannedDateTo() const { return dateAttribute(Attribute::rawPlannedDateTo); }

    // The person identifiers of `rawBeneficiariesEncoded`: split at blanks,
    // empty pieces dropped, sorted ascending. Writing sorts the identifiers and
    // joins them with single blanks ("" for none); duplicates stay. Writing
    // leaves `rawBeneficiariesCount` alone.
    QStringList beneficiaries() const;
    void setBeneficiaries(const QStringList& identifiers);

    // The status of `rawStatus`: an exact code match; absent or unknown codes
    // read as permanentlyDeleted with the line "Wrong rawValue for
    // CustodyEventStatus, defaulting to .permanentlyDeleted".
    CustodyEventStatus status() const;
    // The type of `rawType`; absent or unknown codes read as care with a line.
    CustodyEventType type() const;

    // The tags of `rawTagsEncoded`, sorted by their codes; codes this version
    // does not know are skipped. Writing keeps those unknown codes, adds the
    // given tags' codes, sorts all texts and joins them with single blanks.
    std::vector<BestInterestTag> bestInterestTags() const;
    void setBestInterestTags(const std::vector<BestInterestTag>& tags);

    // BlobExtendable: the attachment file is named by `rawEventIdentifier`.
    QString blobParentIdentifier() const override {
        return rawEventIdentifier().value_or(QString());
    }

    // CloudSyncable.
    const CloudSyncableClass& syncableClass() const override { return syncableClassInstance(); }
    RecordIdentity recordIdentity() const override;
    // The status reads as permanentlyDeleted.
    bool deleteUponImport() const override;
    // The status reads as virtualSpot.
    bool isVirtualSpot() const override;
    QString contentAppVersion() const override { return recordVersion(); }
    // Clears the change tag; the upload need becomes none for a virtual spot,
    // stays create when it was create, and becomes update otherwise.
    void markForUpload() override;

    // --- Queries (EventManagedObjectQueries.cpp). None of them changes anything.

    // The fixed parts of the queries, built once and shared by every thread.
    static const objectstore::Predicate& notRemovedPredicate();  // NOT rawStatus IN {"RES", ""}
    static const objectstore::Predicate& notVirtualPredicate();  // rawStatus != "VIS"
    static const objectstore::Predicate& scheduledStatusesPredicate();  // PLA CAN ACT VIS
    static const objectstore::Predicate& plannedStatusesPredicate();    // PLA VIS
    static const objectstore::Predicate& actualStatusesPredicate();     // ACT UNS CAN
    // rawAccessLevel IN {"owned", "sharedReadOnly"}.
    static const objectstore::Predicate& readablePredicate();
    // The stored rule is not the one of a rule that does not repeat ("").
    static const objectstore::Predicate& repeatingPredicate();

    // The Event objects matching the predicate, in the store's order; with
    // `readStore` false what the fetch answers when the store holds none
    // (ManagedObjectContext::fetchUnsaved). A failing fetch prints "<error>
    // for predicate: <predicate>)" and gives none.
    static std::vector<std::shared_ptr<EventManagedObject>> fetchObjects(
        const objectstore::Predicate& predicate, objectstore::ManagedObjectContext& context,
        bool readStore = true);

    // For a batch of imported events named by the identifiers: which of them
    // some stored event names as its series (rawRecurrenceIdentifier), asked
    // once. While the lookup lives, propagateChange on the context's thread
    // looks for the occurrences of the others among the context's unsaved
    // work only: the store holds none of them until the context's next save,
    // which the lookup must not outlive. None when the context has unsaved
    // changes or the question fails.
    class OccurrenceLookup;
    static std::shared_ptr<OccurrenceLookup> prepareOccurrenceLookup(
        const std::vector<objectstore::Value>& identifiers,
        objectstore::ManagedObjectContext& context);

    // The query of a period, joined with AND in this order: the interval (an
    // event belongs to it when it starts before the interval's end and ends at
    // or after its start, on the scope's pair of dates), the type, the
    // caregiver (`rawCaregiver` is one of the identifiers), the beneficiary
    // (the encoded list contains one of the identifiers), the scope's statuses
    // and the readable access levels. Empty identifiers match nothing, so an
    // empty list matches no event.
    // A person is named by its counterpart identifiers when it has them
    // (an empty list then matches nothing), else by its own identifier.
    static objectstore::Predicate custodyEventsPredicate(
        EventScope scope, const std::optional<foundation::DateInterval>& interval,
        const std::optional<CustodyPerson>& caregiver,
        const std::optional<CustodyPerson>& beneficiary, std::optional<CustodyEventType> eventType);
    static objectstore::Predicate custodyEventsPredicateForIdentifiers(
        EventScope scope, const std::optional<foundation::DateInterval>& interval,
        const std::optional<QStringList>& caregiverIdentifiers,
        const std::optional<QStringList>& beneficiaryIdentifiers,
        std::optional<CustodyEventType> eventType);
    // The identifiers that name the person in events.
    static QStringList personIdentifiers(const CustodyPerson& person);

    // The events of the query, read without attachments, in the store's
    // order (callers sort).
    static std::vector<CustodyEvent> custodyEvents(
        EventScope scope, const std::optional<foundation::DateInterval>& interval,
        const std::optional<CustodyPerson>& caregiver,
        const std::optional<CustodyPerson>& beneficiary, std::optional<CustodyEventType> eventType,
        objectstore::ManagedObjectContext& context);
    // The events among the identifiers that the query of the scope and the
    // interval lists, in the store's order.
    static std::vector<CustodyEvent> custodyEventsAmong(
        EventScope scope, const std::optional<foundation::DateInterval>& interval,
        const QStringList& identifiers, objectstore::ManagedObjectContext& context);
    // The events that the query of the scope and the interval lists and that
    // also match `also`, in the store's order.
    static std::vector<CustodyEvent> custodyEventsAlsoMatching(
        EventScope scope, const foundation::DateInterval& interval,
        const objectstore::Predicate& also, objectstore::ManagedObjectContext& context);
    // Every stored occurrence of the series (generated, edited, removed and
    // markers, of every access level), read without attachments.
    static std::vector<CustodyEvent> custodyEventsWithRecurrenceIdentifier(
        const QString& recurrenceIdentifier, objectstore::ManagedObjectContext& context);

    // The number of Event objects matching the predicate, counted by the
    // store; 0 (with the fetch's line) when counting fails.
    static std::int64_t countObjects(const objectstore::Predicate& predicate,
                                     objectstore::ManagedObjectContext& context);

    // The number of events naming one of a person's counterpart identifiers
    // as caregiver or beneficiary, of every status and access level; with a
    // sharing user name, only events of that share. A person without
    // counterpart identifiers prints
    // "EventManagedObject.custodyEventsCount: No counterpartIdentifiers" and
    // counts 0.
    static std::int64_t custodyEventsCount(const CustodyPerson& person,
                                           bool matchingSharingUserName,
                                           objectstore::ManagedObjectContext& context);
    static std::int64_t custodyEventsCountForIdentifiers(
        const std::optional<QStringList>& counterpartIdentifiers,
        const std::optional<QString>& sharingUserName, objectstore::ManagedObjectContext& context);

    // The editor's proposals among the readable events of the type that are
    // neither generated nor removed: each title once, most recently modified
    // first; the planned and actual amounts (of the title, when one is
    // given), each value once, ascending.
    static QStringList distinctTitles(CustodyEventType type,
                                      objectstore::ManagedObjectContext& context);
    static std::vector<foundation::Decimal> distinctAmounts(
        CustodyEventType type, const std::optional<QString>& title,
        objectstore::ManagedObjectContext& context);
    // The same for an event being edited: its type (and its title, when
    // matchingTitle is set) choose the proposals.
    static QStringList distinctTitles(const CustodyEvent& event,
                                      objectstore::ManagedObjectContext& context);
    static std::vector<foundation::Decimal> distinctAmounts(
        const CustodyEvent& event, bool matchingTitle, objectstore::ManagedObjectContext& context);

    // --- Writing (EventManagedObjectWriting.cpp). Nothing here saves.

    enum class WriteOutcome {
        written,
        noObject,  // no Event object has the identifier
        notOwned,  // the stored event is not the user's: nothing was written
    };

    // Writes every editable attribute of the event (not the identifier, type,
    // access level or sharing user name), stamps the modification date and
    // marks the object for upload. The attachments, when the event carries
    // them, are staged as the file named by the object's identifier and
    // written once the object is saved (PendingAttachmentFiles); a generated
    // occurrence without attachments gets no file.
    void setEditableProperties(const CustodyEvent& event);

    // A new object for the event, marked for creation and propagated; a
    // generated occurrence (virtualSpot) is neither uploaded nor propagated.
    // When the identifier is already stored, that object is updated instead
    // (never a second object with one identifier): see updateEvent.
    static WriteOutcome insertEvent(const CustodyEvent& event,
                                    objectstore::ManagedObjectContext& context);
    // Writes the event over its stored object and propagates the change. A
    // generated occurrence is stored as planned, so that rebuilding its
    // series keeps it. Nothing is written when no object has the identifier
    // ("No event managedObject") or it is not owned ("Error in
    // EventManagedObject.updateEvent: wrong access level").
    static WriteOutcome updateEvent(const CustodyEvent& event,
                                    objectstore::ManagedObjectContext& context);
    static WriteOutcome deleteEvent(const CustodyEvent& event,
                                    objectstore::ManagedObjectContext& context);

    // Deletes the stored event of the identifier: its series' generated
    // occurrences go; an event never uploaded that is no occurrence (empty
    // spot) is removed with its attachment file; any other becomes a
    // deletion marker (removedSpot for an occurrence, permanentlyDeleted
    // otherwise) with emptied content, marked for upload. An event that is
    // not owned is left alone and answered as such.
    static WriteOutcome deleteEvent(const QString& identifier, const QString& recurrenceSpot,
                                    objectstore::ManagedObjectContext& context);

    // Brings the generated occurrences (status virtualSpot) of the object's
    // series in step with a change of the object: they are all deleted with
    // their attachment files, and for an insert or update made again from the
    // rule for every repetition date whose spot no kept occurrence holds.
    // Edited, canceled and removed occurrences stay.
    void propagateChange(ContentChangeKind kind) override;

private:
    static std::shared_ptr<EventManagedObject> insertObject(
        const CustodyEvent& event, objectstore::ManagedObjectContext& context);
    WriteOutcome updateObject(const CustodyEvent& event);
    void turnIntoDeletionMarker(CustodyEventStatus status);
};

using EventManagedObjectPtr = std::shared_ptr<EventManagedObject>;
