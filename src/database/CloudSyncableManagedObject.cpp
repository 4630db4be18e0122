/*
 * Maps the five sync fields shared by synced entities to attribute names, and reads and writes
 * them as optional values. An absent optional becomes an empty Value on write, and the Value
 * readers give an optional back. The upload need and the access level are decoded from stored
 * codes, and each falls back to a fixed value with an error entry. Positional helpers give
 * subclasses the same optional conversion for their own attributes. Shared code lists and an
 * identifier fetch serve the subclasses' queries and lookups.
 */
#include "database/CloudSyncableManagedObject.h"

#include "platform/foundation/Log.h"

#include "platform/objectstore/ManagedObjectContext.h"

using objectstore::Value;

namespace {

// The readers' entries name the protocol every synchronised object shares.
constexpr const char* syncableLogFile = "CloudSyncableManagedObjectProtocol";

// A present optional is stored as its value and an absent one as the empty Value, so writing
// std::nullopt stores the empty Value rather than skipping the write.
template <typename T>
Value toValue(const std::optional<T>& value) {
    return value ? Value(*value) : Value();
}

}  // namespace

// Each key is a function-local static built once on first use and returned by reference, so every
// caller shares one QString.
const QString& CloudSyncableManagedObject::sharingUserNameKey() {
    static const QString key = QStringLiteral("rawSharingUserName");
    return key;
}

const QString& CloudSyncableManagedObject::accessLevelKey() {
    static const QString key = QStringLiteral("rawAccessLevel");
    return key;
}

const QString& CloudSyncableManagedObject::uploadNeedKey() {
    static const QString key = QStringLiteral("rawUploadNeed");
    return key;
}

const QString& CloudSyncableManagedObject::changeTagKey() {
    static const QString key = QStringLiteral("rawChangeTag");
    return key;
}

const QString& CloudSyncableManagedObject::lastModificationDateKey() {
    static const QString key = QStringLiteral("rawLastModificationDate");
    return key;
}

std::optional<QString> CloudSyncableManagedObject::rawSharingUserName() const {
    return value(sharingUserNameKey()).text();
}

void CloudSyncableManagedObject::setRawSharingUserName(const std::optional<QString>& text) {
    setValue(sharingUserNameKey(), toValue(text));
}

std::optional<QString> CloudSyncableManagedObject::rawAccessLevel() const {
    return value(accessLevelKey()).text();
}

void CloudSyncableManagedObject::setRawAccessLevel(const std::optional<QString>& text) {
    setValue(accessLevelKey(), toValue(text));
}

std::optional<QString> CloudSyncableManagedObject::rawUploadNeed() const {
    return value(uploadNeedKey()).text();
}

void CloudSyncableManagedObject::setRawUploadNeed(const std::optional<QString>& text) {
    setValue(uploadNeedKey(), toValue(text));
}

std::optional<QString> CloudSyncableManagedObject::rawChangeTag() const {
    return value(changeTagKey()).text();
}

void CloudSyncableManagedObject::setRawChangeTag(const std::optional<QString>& text) {
    setValue(changeTagKey(), toValue(text));
}

std::optional<foundation::Date> CloudSyncableManagedObject::rawLastModificationDate() const {
    return value(lastModificationDateKey()).date();
}

void CloudSyncableManagedObject::setRawLastModificationDate(
    const std::optional<foundation::Date>& date) {
    setValue(lastModificationDateKey(), toValue(date));
}

// An absent field becomes the empty text and goes through the same code lookup as a stored one;
// only text the lookup rejects reaches the error entry.
RecordNeed CloudSyncableManagedObject::uploadNeed() const {
    const QString stored = rawUploadNeed().value_or(QString());
    if (const auto need = fromCode<RecordNeed>(stored)) {
        return *need;
    }
    LOG_ERROR_IN(syncableLogFile, QStringLiteral("Invalid cloudRecordNeed. Defaulting to none."),
                 QStringLiteral("uploadNeed"));
    return RecordNeed::none;
}

void CloudSyncableManagedObject::setUploadNeed(RecordNeed need) { setRawUploadNeed(codeOf(need)); }

// Unlike uploadNeed, an absent field skips the lookup and goes straight to the error entry, so an
// object whose access level was never written logs on every read.
RecordAccessLevel CloudSyncableManagedObject::accessLevel() const {
    if (const auto stored = rawAccessLevel()) {
        if (const auto level = fromCode<RecordAccessLevel>(*stored)) {
            return *level;
        }
    }
    LOG_ERROR_IN(syncableLogFile,
                 QStringLiteral("Wrong accessLevel, returning .sharedIdentifierOnly."),
                 QStringLiteral("accessLevel"));
    return RecordAccessLevel::sharedIdentifierOnly;
}

void CloudSyncableManagedObject::setTextAt(int index, const std::optional<QString>& text) {
    setValue(index, toValue(text));
}

void CloudSyncableManagedObject::setIntegerAt(int index,
                                              const std::optional<std::int64_t>& number) {
    // The integer is converted to long long explicitly instead of going through toValue, so the
    // Value is built from long long whichever type std::int64_t aliases.
    setValue(index, number ? Value(static_cast<long long>(*number)) : Value());
}

void CloudSyncableManagedObject::setBooleanAt(int index, const std::optional<bool>& flag) {
    setValue(index, toValue(flag));
}

void CloudSyncableManagedObject::setDateAt(int index, const std::optional<foundation::Date>& date) {
    setValue(index, toValue(date));
}

void CloudSyncableManagedObject::setDecimalAt(int index,
                                              const std::optional<foundation::Decimal>& number) {
    setValue(index, toValue(number));
}

// Code lists used as the right side of IN predicates, built once on first call and shared;
// ownedObjectsPredicate in EventManagedObject uses the owned list.
const std::vector<objectstore::Value>& readableAccessLevelValues() {
    static const std::vector<Value> values{Value(codeOf(RecordAccessLevel::owned)),
                                           Value(codeOf(RecordAccessLevel::sharedReadOnly))};
    return values;
}

const std::vector<objectstore::Value>& ownedAccessLevelValues() {
    static const std::vector<Value> values{Value(codeOf(RecordAccessLevel::owned))};
    return values;
}

const std::vector<objectstore::Value>& uploadableRecordNeedValues() {
    static const std::vector<Value> values{Value(codeOf(RecordNeed::create)),
                                           Value(codeOf(RecordNeed::update))};
    return values;
}

// Both a failed fetch and an empty result answer nullptr, so only the printed line tells them
// apart. Duplicates are not resolved: after the warning, the first object in the fetch's order is
// answered, so which duplicate wins depends on the store's order.
std::shared_ptr<objectstore::ManagedObject> CloudSyncableManagedObject::fetchObjectWithIdentifier(
    const QString& entityName, const QString& identifierKey, const QString& identifierName,
    const QString& identifier, objectstore::ManagedObjectContext& context,
    bool describePredicate) {
    objectstore::FetchRequest request(entityName,
                                      objectstore::Key(identifierKey) == Value(identifier));
    const auto objects = context.fetch(request);
    if (!objects) {
        printLine(describePredicate ? objects.error() + QStringLiteral(" for predicate: ") +
                                          request.predicate.description() + QStringLiteral(")")
                                    : objects.error());
        return nullptr;
    }
    if (objects->empty()) {
        return nullptr;
    }
    if (objects->size() > 1) {
        printLine(QStringLiteral("Warning! Fetched more than one object for ") + identifierName +
                  QStringLiteral(": ") + identifier);
    }
    return objects->front();
}
