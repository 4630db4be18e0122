/*
 * Declares the Event entity's attributes and indexes for the store's model, supplies the entity's
 * sync description, and implements the readers that decode the object's space-separated lists,
 * status, type and tags. Each attribute is registered at the position of its Attribute enumerator,
 * the same index the header's typed readers use, so the names here and the enum must stay paired.
 * The sync engine reaches the entity through EventSyncableClass, which names the identifier
 * attribute, limits uploads to owned events whose status is not the virtual code, and hands batch
 * preparation to the occurrence lookup. markForUpload sets the sync fields after a local edit.
 */
#include "database/EventManagedObject.h"

#include "platform/foundation/Log.h"
#include "database/StoreModel.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"

#include <algorithm>

using objectstore::AttributeType;
using objectstore::Key;
using objectstore::Predicate;
using objectstore::Value;

namespace {

// The stored status code that isVirtualSpot and ownedObjectsPredicate compare as raw text, without
// going through the status decoder.
constexpr char virtualSpotCode[] = "VIS";

// Passes the enumerator's position together with the name, so each name is tied to the index its
// header reader uses; pairing a name with the wrong enumerator would make the readers and the
// name-based queries disagree.
void add(objectstore::EntityDescription& entity, EventManagedObject::Attribute attribute,
         const QString& name, AttributeType type, const Value& defaultValue, bool payloadElement,
         bool indexed) {
    StoreModel::addAttribute(entity, EventManagedObject::index(attribute), name, type, defaultValue,
                             payloadElement, indexed);
}

// One shared instance is handed out by syncableClassInstance. existingObject uses the identifier
// fetch, and prepareBatch returns the occurrence lookup erased to shared_ptr<void>.
class EventSyncableClass final : public CloudSyncableClass {
public:
    QString entityName() const override { return EventManagedObject::entityName(); }
    RecordKind recordKind() const override { return RecordKind::event; }
    // Must equal the name registered for Attribute::rawEventIdentifier in describeEntity, because
    // identifier fetches compare against this attribute name.
    QString identifierKey() const override { return QStringLiteral("rawEventIdentifier"); }
    Predicate uploadableObjectsPredicate() const override {
        return EventManagedObject::ownedObjectsPredicate();
    }
    bool dependsOnOtherContent() const override { return true; }
    std::shared_ptr<CloudSyncable> existingObject(
        const QString& identifier, objectstore::ManagedObjectContext& context) const override {
        return EventManagedObject::fetchObjectWithIdentifier(identifier, context);
    }
    std::shared_ptr<void> prepareBatch(const std::vector<Value>& identifiers,
                                       objectstore::ManagedObjectContext& context) const override {
        return EventManagedObject::prepareOccurrenceLookup(identifiers, context);
    }
};

// Absent text, "" and repeated blanks add no entries; for example, "a  b " gives ["a", "b"].
QStringList storedPieces(const std::optional<QString>& text) {
    return text.value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

QString EventManagedObject::entityName() { return StoreModel::eventEntityName(); }

QString EventManagedObject::recordVersion() { return QStringLiteral("2.7.5.1"); }

objectstore::FetchRequest EventManagedObject::fetchRequest() {
    return objectstore::FetchRequest(entityName());
}

// Attribute names are written as literals here, so renaming rawStatus or the access level
// attribute in describeEntity needs this predicate changed too.
const Predicate& EventManagedObject::ownedObjectsPredicate() {
    static const Predicate predicate =
        (Key(QStringLiteral("rawStatus")) != Value(QString::fromLatin1(virtualSpotCode))) &&
        Key(CloudSyncableManagedObject::accessLevelKey()).in(ownedAccessLevelValues());
    return predicate;
}

const CloudSyncableClass& EventManagedObject::syncableClassInstance() {
    static const EventSyncableClass instance;
    return instance;
}

// The payloadElement flag is false for four sync fields only (access level, change tag, sharing
// user name and upload need). These four also default to the empty Value, so a new object starts
// with them absent, and accessLevel() logs until the field is written. rawLastModificationDate
// instead defaults to distantPast and is a payload element.
void EventManagedObject::describeEntity(objectstore::EntityDescription& entity) {
    add(entity, Attribute::rawAccessLevel, QStringLiteral("rawAccessLevel"), AttributeType::text,
        Value(), false, false);
    add(entity, Attribute::rawAlertRulesEncoded, QStringLiteral("rawAlertRulesEncoded"),
        AttributeType::text, Value(QString()), true, false);
    add(entity, Attribute::rawAmount, QStringLiteral("rawAmount"), AttributeType::decimal,
        Value(foundation::Decimal(0)), true, false);
    add(entity, Attribute::rawBeneficiariesCount, QStringLiteral("rawBeneficiariesCount"),
        AttributeType::integer64, Value(0), true, false);
    add(entity, Attribute::rawBeneficiariesEncoded, QStringLiteral("rawBeneficiariesEncoded"),
        AttributeType::text, Value(QString()), true, false);
    add(entity, Attribute::rawCaregiver, QStringLiteral("rawCaregiver"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawCategory, QStringLiteral("rawCategory"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawChangeTag, QStringLiteral("rawChangeTag"), AttributeType::text,
        Value(), false, false);
    add(entity, Attribute::rawCurrencyCode, QStringLiteral("rawCurrencyCode"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawDateFrom, QStringLiteral("rawDateFrom"), AttributeType::date,
        Value(foundation::Date()), true, true);
    add(entity, Attribute::rawDateTo, QStringLiteral("rawDateTo"), AttributeType::date,
        Value(foundation::Date()), true, true);
    add(entity, Attribute::rawDefaultAlertRulesEncoded,
        QStringLiteral("rawDefaultAlertRulesEncoded"), AttributeType::text, Value(QString()), true,
        false);
    add(entity, Attribute::rawDefaultNotes, QStringLiteral("rawDefaultNotes"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawDeviationReason, QStringLiteral("rawDeviationReason"),
        AttributeType::text, Value(QString()), true, false);
    add(entity, Attribute::rawEventIdentifier, QStringLiteral("rawEventIdentifier"),
        AttributeType::text, Value(QString()), true, true);
    add(entity, Attribute::rawLastModificationDate, QStringLiteral("rawLastModificationDate"),
        AttributeType::date, Value(foundation::Date::distantPast()), true, false);
    add(entity, Attribute::rawLocationFromEncoded, QStringLiteral("rawLocationFromEncoded"),
        AttributeType::text, Value(QString()), true, false);
    add(entity, Attribute::rawLocationToEncoded, QStringLiteral("rawLocationToEncoded"),
        AttributeType::text, Value(QString()), true, false);
    add(entity, Attribute::rawNotes, QStringLiteral("rawNotes"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawPlannedAmount, QStringLiteral("rawPlannedAmount"),
        AttributeType::decimal, Value(foundation::Decimal(0)), true, false);
    add(entity, Attribute::rawPlannedDateFrom, QStringLiteral("rawPlannedDateFrom"),
        AttributeType::date, Value(foundation::Date()), true, true);
    add(entity, Attribute::rawPlannedDateTo, QStringLiteral("rawPlannedDateTo"),
        AttributeType::date, Value(foundation::Date()), true, true);
    add(entity, Attribute::rawPlannedLocationFromEncoded,
        QStringLiteral("rawPlannedLocationFromEncoded"), AttributeType::text, Value(QString()),
        true, false);
    add(entity, Attribute::rawPlannedLocationToEncoded,
        QStringLiteral("rawPlannedLocationToEncoded"), AttributeType::text, Value(QString()), true,
        false);
    add(entity, Attribute::rawRecurrenceIdentifier, QStringLiteral("rawRecurrenceIdentifier"),
        AttributeType::text, Value(QString()), true, true);
    add(entity, Attribute::rawRecurrenceRule, QStringLiteral("rawRecurrenceRule"),
        AttributeType::text, Value(QString()), true, true);
    add(entity, Attribute::rawRecurrenceSpot, QStringLiteral("rawRecurrenceSpot"),
        AttributeType::text, Value(QString()), true, false);
    add(entity, Attribute::rawSharingUserName, QStringLiteral("rawSharingUserName"),
        AttributeType::text, Value(), false, false);
    add(entity, Attribute::rawStarred, QStringLiteral("rawStarred"), AttributeType::boolean,
        Value(false), true, false);
    add(entity, Attribute::rawStatus, QStringLiteral("rawStatus"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawTagsEncoded, QStringLiteral("rawTagsEncoded"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawTitle, QStringLiteral("rawTitle"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawType, QStringLiteral("rawType"), AttributeType::text,
        Value(QStringLiteral("care")), true, false);
    add(entity, Attribute::rawUploadNeed, QStringLiteral("rawUploadNeed"), AttributeType::text,
        Value(), false, true);
    add(entity, Attribute::rawURL, QStringLiteral("rawURL"), AttributeType::text, Value(QString()),
        true, false);
    // The factory makes the store create EventManagedObject instances for this entity, which is
    // what lets the dynamic_pointer_cast in fetchObjectWithIdentifier succeed.
    entity.setObjectFactory([] { return std::make_shared<EventManagedObject>(); });
    // The period queries (an event starts before the period's end and ends at
    // or after its start) search the end dates from the period's start and
    // test the start dates in the index, so only the matching events' rows
    // are read from the table.
    entity.addCompoundIndex({QStringLiteral("rawDateTo"), QStringLiteral("rawDateFrom")});
    entity.addCompoundIndex(
        {QStringLiteral("rawPlannedDateTo"), QStringLiteral("rawPlannedDateFrom")});
    // The longest event of each pair of dates bounds the end dates of a
    // period query from above as well, so a month's query reads the index
    // entries of the events around the month, not of every later event.
    entity.addSpanLengthIndex(QStringLiteral("rawDateFrom"), QStringLiteral("rawDateTo"));
    entity.addSpanLengthIndex(QStringLiteral("rawPlannedDateFrom"),
                              QStringLiteral("rawPlannedDateTo"));
}

// A stored object of another dynamic type would come back from the cast as nullptr, the same as no
// object; describePredicate is true, so a fetch error also prints the predicate.
std::shared_ptr<EventManagedObject> EventManagedObject::fetchObjectWithIdentifier(
    const QString& identifier, objectstore::ManagedObjectContext& context) {
    return std::dynamic_pointer_cast<EventManagedObject>(
        CloudSyncableManagedObject::fetchObjectWithIdentifier(
            entityName(), QStringLiteral("rawEventIdentifier"), QStringLiteral("eventIdentifier"),
            identifier, context,
            /*describePredicate=*/true));
}

// An absent date reads as a default-constructed Date, the same value describeEntity gives the four
// date attributes as their default.
foundation::Date EventManagedObject::dateAttribute(Attribute attribute) const {
    return dateAt(index(attribute)).value_or(foundation::Date());
}

// Sorting on read as well as on write keeps the order stable for text stored unsorted; for
// example, "p2 p1" reads as [p1, p2].
QStringList EventManagedObject::beneficiaries() const {
    QStringList identifiers = storedPieces(rawBeneficiariesEncoded());
    identifiers.sort();
    return identifiers;
}

// For example, [p2, p1, p2] is stored as "p1 p2 p2", and an empty list is stored as "", which
// reads back as no identifiers.
void EventManagedObject::setBeneficiaries(const QStringList& identifiers) {
    QStringList sorted = identifiers;
    sorted.sort();
    setRawBeneficiariesEncoded(sorted.join(QLatin1Char(' ')));
}

// An absent identifier gives an identity with an empty identifier rather than failing.
RecordIdentity EventManagedObject::recordIdentity() const {
    return RecordIdentity{RecordKind::event, rawEventIdentifier().value_or(QString())};
}

bool EventManagedObject::deleteUponImport() const {
    return status() == CustodyEventStatus::permanentlyDeleted;
}

CustodyEventStatus EventManagedObject::status() const {
    return custodyEventStatusFromStoredRawValue(rawStatus());
}

CustodyEventType EventManagedObject::type() const {
    return custodyEventTypeFromStoredRawValue(rawType());
}

// Pieces that do not decode are dropped instead of failing the read; the tags are then ordered
// with the tag type's operator<.
std::vector<BestInterestTag> EventManagedObject::bestInterestTags() const {
    std::vector<BestInterestTag> tags;
    for (const QString& piece : storedPieces(rawTagsEncoded())) {
        if (const auto tag = fromCode<BestInterestTag>(piece)) {
            tags.push_back(*tag);
        }
    }
    std::sort(tags.begin(), tags.end());
    return tags;
}

// Rebuilds the text from the current stored value: pieces that do not decode are carried over, and
// every piece that does decode is replaced by the given tags. For example, stored "x1 aa", where
// aa decodes and x1 does not, with tags [bb] becomes "bb x1"; duplicate tags are kept.
void EventManagedObject::setBestInterestTags(const std::vector<BestInterestTag>& tags) {
    QStringList codes;
    for (const QString& piece : storedPieces(rawTagsEncoded())) {
        if (!fromCode<BestInterestTag>(piece)) {
            codes << piece;  // written by a later version: kept
        }
    }
    for (BestInterestTag tag : tags) {
        codes << codeOf(tag);
    }
    codes.sort();
    setRawTagsEncoded(codes.join(QLatin1Char(' ')));
}

// Compares the raw text, not the decoded status, so an absent status is never a virtual spot here,
// whatever status() falls back to.
bool EventManagedObject::isVirtualSpot() const {
    return rawStatus() == QString::fromLatin1(virtualSpotCode);
}

void EventManagedObject::markForUpload() {
    setRawChangeTag(std::nullopt);
    // Through the readers, so a damaged stored value prints its fallback line.
    if (status() == CustodyEventStatus::virtualSpot) {
        setUploadNeed(RecordNeed::none);
        return;
    }
    // A create need survives repeated edits, so an object that was never uploaded is still
    // created; none, update, or a code read as none all become update.
    setUploadNeed(uploadNeed() == RecordNeed::create ? RecordNeed::create : RecordNeed::update);
}
