/*
 * Supplies the shared behaviour of synced objects and their classes: the defaults of
 * CloudSyncable, plus the class-level operations that count, insert and purge objects in a
 * context. Writing a downloaded payload, whether into an existing object (update) or a new one
 * (insertNew), follows one order. The values go in through safelySetValuesForKeys, then the upload
 * need is cleared and the change tag is set, and last a content change is propagated when the
 * object is a ContentChangesPropagator. The purges stage the removal of each attachment file
 * before deleting the object. Errors are printed and reported through none, false or an early
 * return.
 */
#include "database/CloudSyncable.h"

#include "core/BlobExtendable.h"
#include "platform/foundation/Log.h"
#include "database/ContentChangesPropagator.h"
#include "database/ObjectPayload.h"
#include "database/PendingAttachmentFiles.h"

#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <algorithm>

using objectstore::FetchRequest;
using objectstore::Key;
using objectstore::ManagedObjectContext;
using objectstore::Predicate;

// Values are asked about in chunks of at most 500, one distinctValues question per chunk, and only
// text results are collected. For example, 1200 values give three questions: 0–499, 500–999 and
// 1000–1199. No values means no question and an empty set. One failed chunk drops what earlier
// chunks found and gives none.
std::optional<QSet<QString>> storedTexts(const QString& entityName, const QString& key,
                                         const std::vector<objectstore::Value>& values,
                                         ManagedObjectContext& context) {
    // Below SQLite's smallest limit of bound variables.
    constexpr size_t valuesPerQuestion = 500;
    QSet<QString> stored;
    for (size_t first = 0; first < values.size(); first += valuesPerQuestion) {
        const size_t last = std::min(values.size(), first + valuesPerQuestion);
        std::vector<objectstore::Value> chunk(values.begin() + std::ptrdiff_t(first),
                                              values.begin() + std::ptrdiff_t(last));
        const auto found = context.distinctValues(entityName, key, Key(key).in(std::move(chunk)));
        if (!found) {
            return std::nullopt;
        }
        for (const objectstore::Value& value : *found) {
            if (const QString* text = value.textIf()) {
                stored.insert(*text);
            }
        }
    }
    return stored;
}

// The default keeps no scope and asks nothing, so callers get null and the changes look objects up
// one at a time.
std::shared_ptr<void> CloudSyncableClass::prepareBatch(const std::vector<objectstore::Value>&,
                                                       ManagedObjectContext&) const {
    return nullptr;
}

QString RecordIdentity::recordNamePrefix() const {
    // Only the event kind gets "EVE."; any other kind gets "PER.".
    return kind == RecordKind::event ? QStringLiteral("EVE.") : QStringLiteral("PER.");
}

foundation::Date CloudSyncable::lastModificationDate() const {
    // Objects that have no stored date compare as older than any real date.
    return rawLastModificationDate().value_or(foundation::Date::distantPast());
}

foundation::PlistDictionary CloudSyncable::payloadAttributesByName() const {
    return ::payloadAttributesByName(*this);
}

void CloudSyncable::update(const foundation::PlistDictionary& payload,
                           const std::optional<QString>& newChangeTag) {
    // An absent newChangeTag clears the stored tag instead of keeping the old one.
    safelySetValuesForKeys(*this, payload);
    setUploadNeed(RecordNeed::none);
    setRawChangeTag(newChangeTag);
    if (auto* propagator = dynamic_cast<ContentChangesPropagator*>(this)) {
        propagator->propagateChange(ContentChangeKind::updated);
    }
}

void CloudSyncable::resetSyncState() {
    // Objects of other access levels (shared ones) keep their upload need and change tag.
    if (accessLevel() == RecordAccessLevel::owned) {
        markForUpload();
    }
}

const Predicate& CloudSyncableClass::ownedObjectsPredicate() {
    // Built once, on the first call, and shared by every class. The returned reference stays valid
    // for the rest of the program.
    static const Predicate predicate =
        Key(CloudSyncableManagedObject::accessLevelKey()).in(ownedAccessLevelValues());
    return predicate;
}

std::optional<std::int64_t> CloudSyncableClass::objectsCount(const Predicate& predicate,
                                                             ManagedObjectContext& context) const {
    // A failed count gives none, not zero, so callers can tell an error from an empty result.
    const auto count = context.count(FetchRequest(entityName(), predicate));
    if (!count) {
        printLine(QStringLiteral("Error in CloudSyncableManagedObject.objectsCount: ") +
                  count.error());
        return std::nullopt;
    }
    return *count;
}

std::optional<std::int64_t> CloudSyncableClass::uploadableObjectsCount(
    ManagedObjectContext& context) const {
    return objectsCount(uploadableObjectsPredicate(), context);
}

bool CloudSyncableClass::hasOwnedObjects(ManagedObjectContext& context) const {
    // A failed count is reported here as false, the same answer as having no owned objects.
    const auto count = objectsCount(ownedObjectsPredicate(), context);
    if (!count) {
        printLine(
            QStringLiteral("Error in CloudSyncableManagedObject.hasOwnedObjects: Unable to "
                           "count"));
        return false;
    }
    return *count > 0;
}

std::shared_ptr<CloudSyncable> CloudSyncableClass::insertNew(
    const foundation::PlistDictionary& payload, const std::optional<QString>& changeTag,
    ManagedObjectContext& context, const std::optional<QString>& sharingUserName,
    RecordAccessLevel accessLevel) const {
    // Null both when the entity can't be inserted and when the inserted object is not a
    // CloudSyncable.
    auto object = std::dynamic_pointer_cast<CloudSyncable>(context.insertNewObject(entityName()));
    if (!object) {
        printLine(QStringLiteral("Error in CloudSyncableManagedObject.insertNew, expected ") +
                  entityName());
        return nullptr;
    }
    // The sharing user name and access level are set before the payload, and the upload need and
    // tag after it, as in update.
    object->setRawSharingUserName(sharingUserName);
    object->setRawAccessLevel(codeOf(accessLevel));
    safelySetValuesForKeys(*object, payload);
    object->setUploadNeed(RecordNeed::none);
    object->setRawChangeTag(changeTag);
    if (auto* propagator = dynamic_cast<ContentChangesPropagator*>(object.get())) {
        propagator->propagateChange(ContentChangeKind::inserted);
    }
    return object;
}

void CloudSyncableClass::purge(CloudSyncable& object, ManagedObjectContext& context) const {
    // The pointers are compared, so an object of another context is only logged and left in place.
    if (object.managedObjectContext() != &context) {
        printLine(
            QStringLiteral("Error in CloudSyncableManagedObject.purge, expected an object of "
                           "the context"));
        return;
    }
    // The deletion is propagated first, while the object still holds its values and is not yet
    // deleted.
    if (auto* propagator = dynamic_cast<ContentChangesPropagator*>(&object)) {
        propagator->propagateChange(ContentChangeKind::deleted);
    }
    removeAttachmentFile(object);
    context.deleteObject(object.shared_from_this());
}

void CloudSyncableClass::purgeObjects(const Predicate& predicate,
                                      ManagedObjectContext& context) const {
    // Every fetched object is checked to be a CloudSyncable before any is deleted, so a bad result
    // deletes nothing. No deletion is propagated here.
    const auto objects = context.fetch(FetchRequest(entityName(), predicate));
    if (!objects) {
        printLine(QStringLiteral("Error in CloudSyncableManagedObject.purgeObjects: ") +
                  objects.error());
        return;
    }
    for (const auto& object : *objects) {
        if (!dynamic_cast<const CloudSyncable*>(object.get())) {
            printLine(
                QStringLiteral("Error in CloudSyncableManagedObject.purgeObjects: invalid "
                               "fetch results"));
            return;
        }
    }
    for (const auto& object : *objects) {
        removeAttachmentFile(static_cast<const CloudSyncable&>(*object));
        context.deleteObject(object);
    }
}

void CloudSyncableClass::purgeObjectsOfSharingUsers(const QStringList& userNames,
                                                    ManagedObjectContext& context) const {
    // An empty list returns at once and never runs an IN question with no values.
    if (userNames.isEmpty()) {
        return;
    }
    std::vector<objectstore::Value> names;
    names.reserve(static_cast<size_t>(userNames.size()));
    for (const QString& name : userNames) {
        names.emplace_back(name);
    }
    const Key key(CloudSyncableManagedObject::sharingUserNameKey());
    purgeObjects(key.isNotNull() && key.in(std::move(names)), context);
}

void CloudSyncableClass::purgeObtainedObjects(ManagedObjectContext& context) const {
    const Key key(CloudSyncableManagedObject::sharingUserNameKey());
    // Matches objects whose sharing user name is set and not the empty text; both null and ""
    // count as owned here.
    purgeObjects(key.isNotNull() && key != QString(), context);
}

void CloudSyncableClass::purgeOwnedObjects(ManagedObjectContext& context) const {
    purgeObjects(ownedObjectsPredicate(), context);
}

void CloudSyncableClass::resetOwnedObjectsSyncState(ManagedObjectContext& context) const {
    // Every object of the entity is fetched; resetSyncState itself then skips the ones that aren't
    // owned. All casts are checked before any reset, so a bad result resets nothing.
    const auto objects = context.fetch(FetchRequest(entityName()));
    if (!objects) {
        printLine(
            QStringLiteral("Error in CloudSyncableManagedObject.resetOwnedObjectsSyncState: ") +
            objects.error());
        return;
    }
    std::vector<CloudSyncable*> syncables;
    syncables.reserve(objects->size());
    for (const auto& object : *objects) {
        auto* syncable = dynamic_cast<CloudSyncable*>(object.get());
        if (!syncable) {
            printLine(
                QStringLiteral("Error in CloudSyncableManagedObject."
                               "resetOwnedObjectsSyncState:: invalid fetch results"));
            return;
        }
        syncables.push_back(syncable);
    }
    for (CloudSyncable* syncable : syncables) {
        syncable->resetSyncState();
    }
}

void CloudSyncableClass::removeAttachmentFile(const CloudSyncable& object) {
    // Only objects whose class is a BlobExtendable keep a file. The removal is staged with the
    // object's last modification date and its blob parent identifier.
    if (const auto* owner = dynamic_cast<const BlobExtendable*>(&object)) {
        PendingAttachmentFiles::stageRemoval(object, object.rawLastModificationDate(),
                                             owner->blobParentIdentifier());
    }
}
