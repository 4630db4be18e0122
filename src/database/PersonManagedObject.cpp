/*
 * Defines how the store lays out and synchronises a Person object. describeEntity registers eleven
 * attributes with their defaults, payload and index flags, and a factory so that fetched rows come
 * back as PersonManagedObject. A private CloudSyncableClass subclass, kept as one static instance,
 * tells synchronisation which entity, record kind and identifier key to use, which objects to
 * upload, and how to find an existing object. Lookup by identifier goes through the generic
 * CloudSyncableManagedObject fetch and is then downcast.
 */
#include "database/PersonManagedObject.h"

#include "platform/foundation/Log.h"
#include "database/StoreModel.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"

using objectstore::AttributeType;
using objectstore::Key;
using objectstore::Predicate;
using objectstore::Value;

namespace {

// Passes the enum's position as the attribute index, the same index the header's accessors read
// and write with.
void add(objectstore::EntityDescription& entity, PersonManagedObject::Attribute attribute,
         const QString& name, AttributeType type, const Value& defaultValue, bool payloadElement,
         bool indexed) {
    StoreModel::addAttribute(entity, PersonManagedObject::index(attribute), name, type,
                             defaultValue, payloadElement, indexed);
}

// Persons upload only when they match the owned-objects predicate. They are matched by
// `rawPersonIdentifier` and never wait on other content.
class PersonSyncableClass final : public CloudSyncableClass {
public:
    QString entityName() const override { return PersonManagedObject::entityName(); }
    RecordKind recordKind() const override { return RecordKind::person; }
    QString identifierKey() const override { return QStringLiteral("rawPersonIdentifier"); }
    Predicate uploadableObjectsPredicate() const override {
        return PersonManagedObject::ownedObjectsPredicate();
    }
    bool dependsOnOtherContent() const override { return false; }
    // Reuses the person lookup, so of several objects with one identifier the first is answered.
    // The answer is null when none is found.
    std::shared_ptr<CloudSyncable> existingObject(
        const QString& identifier, objectstore::ManagedObjectContext& context) const override {
        return PersonManagedObject::fetchObjectWithIdentifier(identifier, context);
    }
};

}  // namespace

QString PersonManagedObject::entityName() { return StoreModel::personEntityName(); }

QString PersonManagedObject::recordVersion() { return QStringLiteral("2.1.7.2"); }

objectstore::FetchRequest PersonManagedObject::fetchRequest() {
    return objectstore::FetchRequest(entityName());
}

const Predicate& PersonManagedObject::ownedObjectsPredicate() {
    return CloudSyncableClass::ownedObjectsPredicate();
}

const CloudSyncableClass& PersonManagedObject::syncableClassInstance() {
    // Built once on first use; every object's syncableClass() answers this same instance.
    static const PersonSyncableClass instance;
    return instance;
}

// Only `rawPersonIdentifier` and `rawUploadNeed` are indexed. Access level, change tag, sharing
// user name and upload need are left out of the payload and have no default value. `rawType`
// defaults to "caregiver", and the modification date to the distant past.
void PersonManagedObject::describeEntity(objectstore::EntityDescription& entity) {
    add(entity, Attribute::rawAccessLevel, QStringLiteral("rawAccessLevel"), AttributeType::text,
        Value(), false, false);
    add(entity, Attribute::rawChangeTag, QStringLiteral("rawChangeTag"), AttributeType::text,
        Value(), false, false);
    add(entity, Attribute::rawColorEncoded, QStringLiteral("rawColorEncoded"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawLastModificationDate, QStringLiteral("rawLastModificationDate"),
        AttributeType::date, Value(foundation::Date::distantPast()), true, false);
    add(entity, Attribute::rawName, QStringLiteral("rawName"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawNick, QStringLiteral("rawNick"), AttributeType::text,
        Value(QString()), true, false);
    add(entity, Attribute::rawPermanentlyDeleted, QStringLiteral("rawPermanentlyDeleted"),
        AttributeType::boolean, Value(false), true, false);
    add(entity, Attribute::rawPersonIdentifier, QStringLiteral("rawPersonIdentifier"),
        AttributeType::text, Value(QString()), true, true);
    add(entity, Attribute::rawSharingUserName, QStringLiteral("rawSharingUserName"),
        AttributeType::text, Value(), false, false);
    add(entity, Attribute::rawType, QStringLiteral("rawType"), AttributeType::text,
        Value(QStringLiteral("caregiver")), true, false);
    add(entity, Attribute::rawUploadNeed, QStringLiteral("rawUploadNeed"), AttributeType::text,
        Value(), false, true);
    // Fetched and inserted objects of this entity are made here, which lets the downcast in
    // fetchObjectWithIdentifier succeed.
    entity.setObjectFactory([] { return std::make_shared<PersonManagedObject>(); });
}

std::shared_ptr<PersonManagedObject> PersonManagedObject::fetchObjectWithIdentifier(
    const QString& identifier, objectstore::ManagedObjectContext& context) {
    // Null when nothing matches or the fetched object is not a PersonManagedObject.
    return std::dynamic_pointer_cast<PersonManagedObject>(
        CloudSyncableManagedObject::fetchObjectWithIdentifier(
            entityName(), QStringLiteral("rawPersonIdentifier"), QStringLiteral("personIdentifier"),
            identifier, context,
            /*describePredicate=*/false));
}

RecordIdentity PersonManagedObject::recordIdentity() const {
    // An object without identifier yields an empty identifier in its identity.
    return RecordIdentity{RecordKind::person, rawPersonIdentifier().value_or(QString())};
}

bool PersonManagedObject::deleteUponImport() const {
    return rawPermanentlyDeleted().value_or(false);
}

void PersonManagedObject::markForUpload() {
    setRawChangeTag(std::nullopt);
    // A never-uploaded object (need create) stays create; any other need, including none, becomes
    // update.
    setUploadNeed(uploadNeed() == RecordNeed::create ? RecordNeed::create : RecordNeed::update);
}
