#pragma once

// An object of the entity "Person": one caregiver or child, or one copy of a
// person shared by another user, or the marker of a deleted person
// (`rawPermanentlyDeleted`). Nothing here saves: the caller saves. Objects
// are used only on their context's queue.

#include "core/BlobExtendable.h"
#include "core/CustodyPerson.h"
#include "database/CloudSyncable.h"
#include "database/PersonScope.h"

#include "platform/foundation/Date.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/Predicate.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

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

    // The person with the identifier, or none; the first of several (with a
    // warning line).
    static std::shared_ptr<PersonManagedObject> fetchObjectWithIdentifier(
        const QString& identifier, objectstore::ManagedObjectContext& context);

    // --- Persons (PersonManagedObjectExtension.cpp)
    //
    // Objects with the same nick (exact text, absent counting as "") and the
    // same type are one person: the user's own object, copies from shares and
    // duplicates made on two devices before they synchronised. Queries merge
    // them into one CustodyPerson read from the primary object and carrying
    // the non-empty identifiers of all of them, sorted; edits and deletions
    // act on all owned objects of the person. Only readable objects take part:
    // not deleted, in a context, not a tombstone, and owned or shared
    // read-only. Nothing here saves.

    // Every Person object of the context; empty (with a line) when the fetch
    // fails.
    static std::vector<std::shared_ptr<PersonManagedObject>> fetchAllObjects(
        objectstore::ManagedObjectContext& context);
    // The readable persons of the context in the scope: with primary, one per
    // person, caregivers by nick, then children by nick; with all, one per
    // readable object in fetch order.
    static std::vector<CustodyPerson> custodyPersons(PersonScope scope,
                                                     objectstore::ManagedObjectContext& context);
    // One person per nick among the readable objects of the type, by nick:
    // read from the first owned object in primary order, or from the first
    // shared read-only one when the person has no owned object.
    static std::vector<CustodyPerson> custodyPersonsOfType(
        const std::vector<std::shared_ptr<PersonManagedObject>>& objects, CustodyPersonType type);
    // As custodyPersons with primary, without reading the attachment files:
    // every container is empty.
    static std::vector<CustodyPerson> primaryCustodyPersonsWithoutAttachments(
        objectstore::ManagedObjectContext& context);
    // The primary persons of each sharing user name ("" for the user's own).
    static std::map<QString, std::vector<CustodyPerson>> primaryPersonsBySharingUserName(
        objectstore::ManagedObjectContext& context);

    // A new object for the person, marked for creation. A person without an
    // identifier is refused; a person whose identifier is already stored
    // writes over that object when it is owned (never a second object with
    // one identifier) and is refused otherwise. Answers the written object,
    // or none (with a line) when nothing was written.
    static std::shared_ptr<PersonManagedObject> insertPerson(
        const CustodyPerson& person, objectstore::ManagedObjectContext& context);
    // Writes the edited content on every owned object of the unmodified
    // person; copies from shares are never written. False (with a line, and
    // nothing written) when the identifiers of the two differ or no owned
    // object has the unmodified person's identifier.
    static bool updatePerson(const CustodyPerson& unmodifiedPerson,
                             const CustodyPerson& editedPerson,
                             objectstore::ManagedObjectContext& context);
    // Deletes every owned object of the person: objects never uploaded go at
    // once (with their attachment file); the others stay as tombstones, marked
    // for upload, so that the deletion reaches the other devices. False (with
    // a line, and nothing written) as for updatePerson.
    static bool deletePerson(const CustodyPerson& person,
                             objectstore::ManagedObjectContext& context);

    // The record of this object with the given counterpart identifiers;
    // without loading, its attachment container is left empty (no file read).
    CustodyPerson custodyPerson(const QStringList& counterpartIdentifiers,
                                bool loadingAttachments = true) const;
    // Nick, name, colour and attachments of the person; clears the tombstone
    // mark, stamps the modification date and marks the object for upload.
    void setEditableProperties(const CustodyPerson& person);
    // `rawNick`, "" when absent.
    QString nick() const { return rawNick().value_or(QString()); }
    // The type read from `rawType` (a missing or unknown code reads as
    // caregiver, with a line).
    CustodyPersonType personType() const;
    bool isReadable() const;
    // Whether the object stands for the person: equal nick and type.
    bool isSamePerson(const CustodyPerson& person) const;
    // Whether `a` comes before `b` in the competition to be a person's primary
    // object: the later modification date, then the greater sharing user name,
    // then the greater identifier.
    static bool primaryOrdering(const PersonManagedObject& a, const PersonManagedObject& b);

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
