/*
 * Converts attribute values to property-list values and back, and moves a managed object's marked
 * attributes in and out of a payload dictionary. payloadAttributesByName reads the marked
 * attributes by index and adds the serialized attachment container; safelySetValuesForKeys checks
 * each received pair against the entity before setting it and stages the container's file.
 * saveHandlingError runs the PendingAttachmentFiles steps in order: prepareSave, prepareFiles
 * before the commit, and finishSave with the save's outcome.
 */
#include "database/ObjectPayload.h"

#include "core/ApplicationFolders.h"
#include "core/BlobExtendable.h"
#include "platform/foundation/Log.h"
#include "database/CloudSyncableManagedObject.h"
#include "database/PendingAttachmentFiles.h"

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <cmath>
#include <future>
#include <string>

using foundation::PlistValue;
using objectstore::AttributeType;
using objectstore::Value;

namespace payload {

bool isPayloadElement(const objectstore::AttributeDescription& attribute) {
    // Asked for every attribute of every object a sync pass reads or writes.
    static const QString key = QString::fromLatin1(elementKey);
    const auto found = attribute.userInfo.find(key);
    // An absent key and an empty text both leave the attribute unmarked.
    return found != attribute.userInfo.end() && !found->second.isEmpty();
}

std::optional<PlistValue> plistValue(const Value& value) {
    // A null value has no payload form, so payloadAttributesByName logs and omits it.
    if (value.isNull()) {
        return std::nullopt;
    }
    switch (*value.type()) {
        case AttributeType::text:
            return PlistValue(*value.text());
        case AttributeType::integer64:
            return PlistValue(*value.integer());
        case AttributeType::boolean:
            return PlistValue(*value.boolean());
        case AttributeType::date:
            return PlistValue(*value.date());
        case AttributeType::decimal: {
            // The decimal's text, e.g. "12.5", is taken byte for byte as Latin-1.
            const std::string text = value.decimal()->toString();
            return PlistValue(
                QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
        }
        case AttributeType::binary:
            return PlistValue(*value.binary());
    }
    // Reached only for a type outside the enumerators.
    return std::nullopt;
}

namespace {

// Reads an exact decimal from a text, an integer or a finite real; other kinds and infinite reals
// give none.
std::optional<foundation::Decimal> decimalFrom(const PlistValue& value) {
    std::optional<foundation::Decimal> number;
    if (const auto text = value.toText()) {
        const QByteArray latin = text->toLatin1();
        number = foundation::Decimal::parse(
            std::string_view(latin.constData(), static_cast<size_t>(latin.size())));
    } else if (value.isInteger()) {
        number = foundation::Decimal(static_cast<long long>(*value.toInteger()));
    } else if (value.isReal()) {
        const double real = *value.toReal();
        if (std::isfinite(real)) {
            number = foundation::Decimal::fromDouble(real);
        }
    }
    // A NaN from any of these paths is refused as well, so no amount becomes NaN.
    if (number && number->isNaN()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

// Accepts only a value whose kind fits the type, with no conversion beyond the ones written here:
// a real such as 2.0 is no integer64, and a text is no date.
std::optional<Value> attributeValue(const PlistValue& value, AttributeType type) {
    switch (type) {
        case AttributeType::text:
            if (const auto text = value.toText()) {
                return Value(*text);
            }
            break;
        case AttributeType::integer64:
            if (value.isInteger()) {
                return Value(static_cast<long long>(*value.toInteger()));
            }
            break;
        case AttributeType::boolean:
            // Written as a Boolean; a number 0 or 1 counts as one.
            if (const auto flag = value.toBool()) {
                return Value(*flag);
            }
            // E.g. 1 reads as true and 0 as false; 2 is refused.
            if (value.isInteger() && (*value.toInteger() == 0 || *value.toInteger() == 1)) {
                return Value(*value.toInteger() == 1);
            }
            break;
        case AttributeType::date:
            // Non-finite dates are refused.
            if (const auto date = value.toDate(); date && date->isFinite()) {
                return Value(*date);
            }
            break;
        case AttributeType::decimal:
            if (const auto number = decimalFrom(value)) {
                return Value(*number);
            }
            break;
        case AttributeType::binary:
            if (const auto data = value.toData()) {
                return Value(*data);
            }
            break;
    }
    return std::nullopt;
}

QString description(const PlistValue& value) {
    switch (value.kind()) {
        case PlistValue::Kind::boolean:
            return *value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case PlistValue::Kind::integer:
            return QString::fromStdString(std::to_string(*value.toInteger()));
        case PlistValue::Kind::real:
            // A real is shown through its decimal conversion.
            return Value(foundation::Decimal::fromDouble(*value.toReal())).description();
        case PlistValue::Kind::text:
            return *value.toText();
        case PlistValue::Kind::data:
            return Value(*value.toData()).description();
        case PlistValue::Kind::date:
            return Value(*value.toDate()).description();
        case PlistValue::Kind::array:
            // Containers are shown by their size only, e.g. "<array of 3>".
            return QStringLiteral("<array of %1>").arg(value.array()->size());
        case PlistValue::Kind::dictionary:
            return QStringLiteral("<dictionary of %1>").arg(value.dictionary()->size());
    }
    return QString();
}

}  // namespace payload

namespace {

// The file name the entries of the payload operations print.
constexpr const char* objectLogFile = "NSManagedObject+Extension";

const QString& optionalPayloadMessage() {
    static const QString message = QStringLiteral(
        "Properites included in payload MUST NOT BE OPTIONAL, to support importing payload from "
        "different versions of the application. Invalid attribute: ");
    return message;
}

}  // namespace

// Reads values by attribute position, so the index passed to value() matches the attribute
// description. A marked optional attribute is logged yet still included; a marked attribute
// without a value is logged and left out.
foundation::PlistDictionary payloadAttributesByName(const objectstore::ManagedObject& object) {
    foundation::PlistDictionary payloadDictionary;
    const auto& attributes = object.entity().attributes();
    for (size_t index = 0; index < attributes.size(); ++index) {
        const auto& attribute = attributes[index];
        if (!payload::isPayloadElement(attribute)) {
            continue;
        }
        if (attribute.optional) {
            LOG_ERROR_IN(objectLogFile, optionalPayloadMessage() + attribute.description(),
                         QStringLiteral("payloadAttributesByName"));
        }
        const auto value = payload::plistValue(object.value(static_cast<int>(index)));
        if (!value) {
            LOG_ERROR_IN(
                objectLogFile,
                QStringLiteral("Unable to get value for attribute: ") + attribute.description(),
                QStringLiteral("payloadAttributesByName"));
            continue;
        }
        // Attributes mostly come in name order: the end is then the place.
        payloadDictionary.emplace_hint(payloadDictionary.end(), attribute.name, *value);
    }
    // Only objects that own an attachment add the container, and only when it serializes.
    if (const auto* owner = dynamic_cast<const BlobExtendable*>(&object)) {
        if (const auto data = owner->blobContainer().serializedData()) {
            payloadDictionary.emplace(QString::fromLatin1(payload::blobContainerDataKey), *data);
        }
    }
    return payloadDictionary;
}

// Returns the number of refused pairs, each logged with its key and value. The container's data is
// held aside during the loop and handled once all attributes are set.
int safelySetValuesForKeys(objectstore::ManagedObject& object,
                           const foundation::PlistDictionary& payloadDictionary) {
    static const QString function = QStringLiteral("safelySetValuesForKeys(_:)");
    const QString blobKey = QString::fromLatin1(payload::blobContainerDataKey);
    const auto& entity = object.entity();
    int refused = 0;
    std::optional<QByteArray> blobContainerData;
    for (const auto& [key, value] : payloadDictionary) {
        // The container key with a value other than data goes through the attribute check like any
        // other key and is refused unless a marked attribute bears that name.
        if (key == blobKey && value.isData()) {
            blobContainerData = value.toData();
            continue;
        }
        // One look-up of the name serves both the checks and the setting.
        const int index = entity.indexOfAttribute(key);
        const auto* attribute =
            index >= 0 ? &entity.attributes()[static_cast<size_t>(index)] : nullptr;
        std::optional<Value> converted;
        if (attribute && payload::isPayloadElement(*attribute)) {
            if (attribute->optional) {
                LOG_ERROR_IN(objectLogFile, optionalPayloadMessage() + attribute->description(),
                             function);
            }
            converted = payload::attributeValue(value, attribute->type);
        }
        // Refused when the key names no marked attribute, the value does not fit its type, or
        // setValue rejects it; e.g. a key for the access level, which carries no mark, always
        // lands here.
        if (!converted || !object.setValue(index, *converted)) {
            LOG_ERROR_IN(objectLogFile,
                         QStringLiteral("Invalid key-value pair: ") + key + QStringLiteral(":") +
                             payload::description(value),
                         function);
            ++refused;
        }
    }
    // Read after the attributes, so that a new object names its file by the
    // identifier the payload gave it. An identifier that is no single safe
    // path component is refused by the container.
    // The file is staged with the object (PendingAttachmentFiles): it is
    // written by the save that stores the object, and never without it.
    const auto* owner = dynamic_cast<const BlobExtendable*>(&object);
    if (blobContainerData && owner) {
        auto container = BlobContainer::initFromSerializedData(owner->blobParentIdentifier(),
                                                               *blobContainerData);
        // A refused container identifier is logged but not counted among the refused keys.
        if (!ApplicationFolders::isSingleComponent(container.parentIdentifier)) {
            LOG_ERROR_IN(objectLogFile, QStringLiteral("Error saving blob container to a file"),
                         function);
        } else {
            const auto* syncable = dynamic_cast<const CloudSyncableManagedObject*>(&object);
            // The object's current date is recorded, so prepareSave writes the file only if the
            // row is saved with that date; non-syncable objects stage with none.
            PendingAttachmentFiles::stageWrite(
                object, syncable ? syncable->rawLastModificationDate() : std::nullopt,
                std::move(container));
        }
    }
    return refused;
}

// Files are prepared before the commit in both paths, and finishSave runs only when preparation
// succeeded; a failed preparation replaces the status with a failure.
objectstore::Status saveHandlingError(objectstore::ManagedObjectContext& context) {
    // A save that carries many files (an import of a page of records)
    // writes and flushes them on a thread of their own while the
    // transaction takes in the rows; the commit waits for them, so a file is
    // durable before the row that names it, as when they are written first.
    constexpr std::size_t filesWrittenAside = 16;
    auto attachments = PendingAttachmentFiles::prepareSave(context);
    objectstore::Status status;
    bool prepared = false;
    // E.g. 16 or more operations use the file thread; 15 are prepared on this thread before the
    // save.
    if (attachments.operations.size() >= filesWrittenAside) {
        // The task captures the batch by reference, so its result must be taken before attachments
        // goes out of scope.
        std::future<bool> files = std::async(std::launch::async, [&attachments] {
            return PendingAttachmentFiles::prepareFiles(attachments);
        });
        // The callback waits for the file thread, so its result reaches the save before the
        // commit.
        status = context.save([&] {
            prepared = files.get();
            return prepared;
        });
        // If the save ended without calling the callback, the result is collected here, so
        // finishSave knows which prepared files exist.
        if (files.valid()) {
            prepared = files.get();  // the save ended before its commit
        }
    } else {
        // The save is not attempted when the files cannot be prepared.
        prepared = PendingAttachmentFiles::prepareFiles(attachments);
        if (prepared) {
            status = context.save();
        }
    }
    // finishSave renames or removes the prepared files after a successful save and deletes them
    // after a failed one; when preparation failed, prepareFiles has already removed what it wrote.
    if (prepared) {
        PendingAttachmentFiles::finishSave(attachments, status.ok());
    } else {
        // Nothing is stored that its files could not follow.
        status = objectstore::Status::failure(QStringLiteral("Unable to write attachment files"));
    }
    if (!status) {
        LOG_ERROR_IN("NSManagedObjectContext+Extension", status.error(),
                     QStringLiteral("saveHandlingError()"));
    }
    return status;
}
