#pragma once

// An object of the entity "Person": one caregiver or child, or one copy of a
// person shared by another user, or the marker of a deleted person
// (`rawPermanentlyDeleted`). Nothing here saves: the caller saves. Objects
// are used only on their context's queue.

#include "core/BlobExtendable.h"
#include "database/CloudSyncable.h"

#include "platform/foundation/Date.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/Predicate.h"

#include <QString>

#include <memory>
#include <optional>

namespace objectstore {
class EntityDescription;
class ManagedObjectContext;
}  // namespace objectstore

class PersonManagedObject : public CloudSyncable, public BlobExtendable {
public:
    // The attributes in their declared order; the position is the index of
    // the attribute in the entity.
    enum class Attribute : int {
        rawAccessLevel,
        rawChangeTag,
        rawColorEncoded,
        rawLastModificationDate,
        rawName,
        rawNick,
        rawPermanentlyDeleted,
        rawPersonIdentifier,
        rawSharingUserName,
        rawType,
        rawUploadNeed,
    };
    static constexpr int attributeCount = 11;

    static constexpr int index(Attribute attribute) { return static_cast<int>(attribute); }

    // "Person".
    static QString entityName();
    // "2.1.7.2", the version written into the person's cloud record.
    static QString recordVersion();
    static objectstore::FetchRequest fetchRequest();
    // The persons that synchronisation covers: "(rawAccessLevel IN {\"owned\"})".
    static const objectstore::Predicate& ownedObjectsPredicate();
    static const CloudSyncableClass& syncableClassInstance();
    static void describeEntity(objectstore::EntityDescription& entity);

    // The person with the identifier, or none; the first of several.
    static std::shared_ptr<PersonManagedObject> fetchObjectWithIdentifier(
        const QString& identifier, objectstore::ManagedObjectContext& context);

    // Raw attributes. The sync fields are read and written through
    // CloudSyncableManagedObject.
    std::optional<QString> rawColorEncoded() const {
        return textAt(index(Attribute::rawColorEncoded));
    }
    void setRawColorEncoded(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawColorEncoded), value);
    }
    std::optional<QString> rawName() const { return textAt(index(Attribute::rawName)); }
    void setRawName(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawName), value);
    }
    std::optional<QString> rawNick() const { return textAt(index(Attribute::rawNick)); }
    void setRawNick(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawNick), value);
    }
    std::optional<bool> rawPermanentlyDeleted() const {
        return booleanAt(index(Attribute::rawPermanentlyDeleted));
    }
    void setRawPermanentlyDeleted(const std::optional<bool>& value) {
        setBooleanAt(index(Attribute::rawPermanentlyDeleted), value);
    }
    std::optional<QString> rawPersonIdentifier() const {
        return textAt(index(Attribute::rawPersonIdentifier));
    }
    void setRawPersonIdentifier(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawPersonIdentifier), value);
    }
    std::optional<QString> rawType() const { return textAt(index(Attribute::rawType)); }
    void setRawType(const std::optional<QString>& value) {
        setTextAt(index(Attribute::rawType), value);
    }

    // BlobExtendable: the attachment file (the photo) is named by
    // `rawPersonIdentifier`.
    QString blobParentIdentifier() const override {
        return rawPersonIdentifier().value_or(QString());
    }

    // CloudSyncable.
    const CloudSyncableClass& syncableClass() const override { return syncableClassInstance(); }
    RecordIdentity recordIdentity() const override;
    // `rawPermanentlyDeleted` is true.
    bool deleteUponImport() const override;
    bool isVirtualSpot() const override { return false; }
    QString contentAppVersion() const override { return recordVersion(); }
    // Clears the change tag; the upload need stays create when it was create
    // and becomes update otherwise.
    void markForUpload() override;
};

using PersonManagedObjectPtr = std::shared_ptr<PersonManagedObject>;
