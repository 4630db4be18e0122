#pragma once

// The stored object of a synced entity: the five sync fields that every
// synced entity stores, and the typed readers of two of them. The sync
// engine sets these fields around a payload it applies; the database layer
// writes them with every local edit.
//
// The subclasses (EventManagedObject, PersonManagedObject) read and write
// their attributes by position through the protected helpers, which assume
// the entity of the store's model (StoreModel).

#include "core/RecordAccessLevel.h"
#include "database/RecordNeed.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Decimal.h"
#include "platform/objectstore/ManagedObject.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class CloudSyncableManagedObject : public objectstore::ManagedObject {
public:
    // The object of the entity whose identifier attribute holds the text, or
    // none. A failed fetch prints the error's description (followed by
    // " for predicate: <predicate>)" when `describePredicate`); when several
    // objects share the identifier, the line "Warning! Fetched more than one
    // object for <identifierName>: <identifier>" is printed and the first one
    // is answered.
    static std::shared_ptr<objectstore::ManagedObject> fetchObjectWithIdentifier(
        const QString& entityName, const QString& identifierKey, const QString& identifierName,
        const QString& identifier, objectstore::ManagedObjectContext& context,
        bool describePredicate);

    // The attribute names of the sync fields, shared by every synced entity.
    static const QString& sharingUserNameKey();       // "rawSharingUserName"
    static const QString& accessLevelKey();           // "rawAccessLevel"
    static const QString& uploadNeedKey();            // "rawUploadNeed"
    static const QString& changeTagKey();             // "rawChangeTag"
    static const QString& lastModificationDateKey();  // "rawLastModificationDate"

    std::optional<QString> rawSharingUserName() const;
    void setRawSharingUserName(const std::optional<QString>& value);
    std::optional<QString> rawAccessLevel() const;
    void setRawAccessLevel(const std::optional<QString>& value);
    std::optional<QString> rawUploadNeed() const;
    void setRawUploadNeed(const std::optional<QString>& value);
    std::optional<QString> rawChangeTag() const;
    void setRawChangeTag(const std::optional<QString>& value);
    std::optional<foundation::Date> rawLastModificationDate() const;
    void setRawLastModificationDate(const std::optional<foundation::Date>& value);

    // `rawUploadNeed` matched exactly against "", "create", "update"; absent
    // reads as none, any other text as none with an error entry.
    RecordNeed uploadNeed() const;
    void setUploadNeed(RecordNeed need);
    // `rawAccessLevel` matched against the case names; absent or unknown reads
    // as sharedIdentifierOnly with an error entry. The object is not changed.
    RecordAccessLevel accessLevel() const;

protected:
    std::optional<QString> textAt(int index) const { return value(index).text(); }
    void setTextAt(int index, const std::optional<QString>& text);
    std::optional<std::int64_t> integerAt(int index) const { return value(index).integer(); }
    void setIntegerAt(int index, const std::optional<std::int64_t>& number);
    std::optional<bool> booleanAt(int index) const { return value(index).boolean(); }
    void setBooleanAt(int index, const std::optional<bool>& flag);
    std::optional<foundation::Date> dateAt(int index) const { return value(index).date(); }
    void setDateAt(int index, const std::optional<foundation::Date>& date);
    std::optional<foundation::Decimal> decimalAt(int index) const { return value(index).decimal(); }
    void setDecimalAt(int index, const std::optional<foundation::Decimal>& number);
};
