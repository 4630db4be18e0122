#pragma once

// What the sync engine asks of a synced object and of its class. The engine
// never names a class: it walks the synced classes of the model
// (StoreModel::cloudSyncableClasses) and calls these operations, always on
// the context's queue (the view context on the main thread). None saves:
// the caller saves.
//
// CloudSyncable is the object's side (record identity, deletion marker,
// upload need, change tag, payload, marking for upload); CloudSyncableClass
// is the class's side (entity, predicates, lookup by identifier, counts,
// insertion from a payload, purges and resets). Requirements marked
// "default" serve every class; the others each class supplies.

#include "database/CloudSyncableManagedObject.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/PlistValue.h"
#include "platform/objectstore/Predicate.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace objectstore {
class ManagedObjectContext;
}

class CloudSyncableClass;

// The kind of a content record; its code is part of the record identity.
enum class RecordKind { person = 0, event = 1 };

struct RecordIdentity {
    RecordKind kind = RecordKind::event;
    QString identifier;

    // "EVE." or "PER.", the prefix of the record's name.
    QString recordNamePrefix() const;
    // The prefix followed by the identifier.
    QString recordName() const { return recordNamePrefix() + identifier; }

    bool operator==(const RecordIdentity&) const = default;
};

class CloudSyncable : public CloudSyncableManagedObject {
public:
    virtual const CloudSyncableClass& syncableClass() const = 0;

    // The kind and the identifier attribute's text ("" when absent).
    virtual RecordIdentity recordIdentity() const = 0;
    // default: `rawLastModificationDate`, or the distant past when absent.
    foundation::Date lastModificationDate() const;
    // Whether the object is the marker of a local deletion.
    virtual bool deleteUponImport() const = 0;
    // default: the payload (ObjectPayload.h).
    foundation::PlistDictionary payloadAttributesByName() const;
    virtual bool isVirtualSpot() const = 0;
    // default: `rawChangeTag`.
    std::optional<QString> changeTag() const { return rawChangeTag(); }
    void setChangeTag(const std::optional<QString>& tag) { setRawChangeTag(tag); }
    // The version text of the record written from this object.
    virtual QString contentAppVersion() const = 0;

    // default: applies the payload, sets the upload need to none and the change
    // tag, then propagates the change as an update when the object propagates.
    void update(const foundation::PlistDictionary& payload,
                const std::optional<QString>& newChangeTag);
    // Clears the change tag and sets the upload need a local edit calls for.
    virtual void markForUpload() = 0;
    // default: marks an owned object for upload; others stay as they are.
    void resetSyncState();
};

// The texts among the values that some stored object of the entity holds
// in the attribute (one question for many objects, asked in chunks below
// SQLite's limit of bound variables); none when a question fails.
std::optional<QSet<QString>> storedTexts(const QString& entityName, const QString& key,
                                         const std::vector<objectstore::Value>& values,
                                         objectstore::ManagedObjectContext& context);

class CloudSyncableClass {
public:
    virtual ~CloudSyncableClass() = default;

    virtual QString entityName() const = 0;
    // The kind of the class's records and the attribute holding the
    // identifier that names them ("rawEventIdentifier", "rawPersonIdentifier").
    virtual RecordKind recordKind() const = 0;
    virtual QString identifierKey() const = 0;
    // The objects that synchronisation covers.
    virtual objectstore::Predicate uploadableObjectsPredicate() const = 0;
    // Whether the class's records refer to other content (the engine orders
    // the classes by it).
    virtual bool dependsOnOtherContent() const = 0;
    // The object with the identifier, or none.
    virtual std::shared_ptr<CloudSyncable> existingObject(
        const QString& identifier, objectstore::ManagedObjectContext& context) const = 0;
    // Before a batch of inserts and updates of the class's objects named by
    // the identifiers: asks the store once what the changes would otherwise
    // ask it one object at a time. What it learnt serves while the returned
    // scope lives, on the context's thread; the caller ends it before the
    // context's next save. default: nothing asked.
    virtual std::shared_ptr<void> prepareBatch(const std::vector<objectstore::Value>& identifiers,
                                               objectstore::ManagedObjectContext& context) const;

    // "(rawAccessLevel IN {"owned"})".
    static const objectstore::Predicate& ownedObjectsPredicate();

    // The number of the class's objects matching the predicate; none (with a
    // line) when counting fails.
    std::optional<std::int64_t> objectsCount(const objectstore::Predicate& predicate,
                                             objectstore::ManagedObjectContext& context) const;
    std::optional<std::int64_t> uploadableObjectsCount(
        objectstore::ManagedObjectContext& context) const;
    bool hasOwnedObjects(objectstore::ManagedObjectContext& context) const;

    // A new object for a downloaded record: sharing user name and access level
    // first, then the payload, then no upload need and the change tag, then the
    // insert propagated. None when the entity is missing from the model.
    std::shared_ptr<CloudSyncable> insertNew(const foundation::PlistDictionary& payload,
                                             const std::optional<QString>& changeTag,
                                             objectstore::ManagedObjectContext& context,
                                             const std::optional<QString>& sharingUserName,
                                             RecordAccessLevel accessLevel) const;
    // Propagates the deletion, removes the attachment file and deletes the
    // object. Objects of another context are left alone.
    void purge(CloudSyncable& object, objectstore::ManagedObjectContext& context) const;
    // Deletes the objects (and their attachment files) without propagating.
    void purgeObjects(const objectstore::Predicate& predicate,
                      objectstore::ManagedObjectContext& context) const;
    void purgeObjectsOfSharingUsers(const QStringList& userNames,
                                    objectstore::ManagedObjectContext& context) const;
    // Every object obtained through a share (a non-empty sharing user name).
    void purgeObtainedObjects(objectstore::ManagedObjectContext& context) const;
    void purgeOwnedObjects(objectstore::ManagedObjectContext& context) const;
    // Marks every owned object for upload again.
    void resetOwnedObjectsSyncState(objectstore::ManagedObjectContext& context) const;

    // Stages the removal of the object's attachment file, when its class
    // keeps one, with the object's next save (PendingAttachmentFiles): a
    // failed save removes nothing.
    static void removeAttachmentFile(const CloudSyncable& object);
};
