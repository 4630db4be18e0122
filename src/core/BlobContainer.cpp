#include "core/BlobContainer.h"

#include "core/ApplicationFolders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyListCoding.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

// A one-line description of a stored value for the log; contents are given
// by their size only.
QString describe(const PlistValue& value) {
    switch (value.kind()) {
    case PlistValue::Kind::boolean: return *value.toBool() ? u"true"_s : u"false"_s;
    case PlistValue::Kind::integer: return QString::number(*value.toInteger());
    case PlistValue::Kind::real: return QString::number(*value.toReal(), 'g', 17);
    case PlistValue::Kind::text: return QLatin1Char('"') + *value.toText() + QLatin1Char('"');
    case PlistValue::Kind::data:
        return QStringLiteral("<%1 bytes>").arg(value.toData()->size());
    case PlistValue::Kind::date:
        return QStringLiteral("<date %1>").arg(value.toDate()->timeIntervalSinceReferenceDate(), 0,
                                               'g', 17);
    case PlistValue::Kind::array: {
        QStringList elements;
        for (const PlistValue& element : *value.array()) {
            elements << describe(element);
        }
        return QLatin1Char('(') + elements.join(u", "_s) + QLatin1Char(')');
    }
    case PlistValue::Kind::dictionary: {
        QStringList entries;
        for (const auto& [key, element] : *value.dictionary()) {
            entries << key + u" = "_s + describe(element);
        }
        return QLatin1Char('{') + entries.join(u"; "_s) + QLatin1Char('}');
    }
    }
    return {};
}

// Whether the identifier may name a file; prints the operation's line when
// it may not.
bool acceptsParentIdentifier(const QString& parentIdentifier, const QString& operation) {
    if (parentIdentifier.isEmpty()) {
        printLine(u"Error in BlobContainer."_s + operation + u": Empty parentIdentifier"_s);
        return false;
    }
    if (!ApplicationFolders::isSingleComponent(parentIdentifier)) {
        printLine(u"Error in BlobContainer."_s + operation +
                  u": parentIdentifier is not a single path component"_s);
        return false;
    }
    return true;
}

}  // namespace

BlobContainer BlobContainer::initLoadingFile(const QString& parentIdentifier, bool loading) {
    if (!loading) {
        return {parentIdentifier, {}};
    }
    // An identifier that is not one safe file name is refused (and logged)
    // there before anything is read.
    const std::optional<QByteArray> data =
        ApplicationFolders::readDataFile(CustomDirectory::blobContainers, parentIdentifier);
    if (!data) {
        return {parentIdentifier, {}};
    }
    return initFromSerializedData(parentIdentifier, *data);
}

BlobContainer BlobContainer::initFromSerializedData(const QString& parentIdentifier,
                                                    const QByteArray& data) {
    std::optional<std::vector<BlobItem>> items = itemsFromSerializedData(data);
    if (!items) {
        printLine(u"Wrong serialized data for parentIdentifier: "_s + parentIdentifier +
                  u". Returning empty container."_s);
        return {parentIdentifier, {}};
    }
    return {parentIdentifier, std::move(*items)};
}

BlobContainer BlobContainer::initDuplicating(const QString& newParentIdentifier,
                                             const std::vector<BlobItem>& items) {
    BlobContainer container{newParentIdentifier, items};
    for (BlobItem& item : container.items) {
        item.identifier = BlobItem::newIdentifier();
    }
    return container;
}

std::optional<std::vector<BlobItem>> BlobContainer::itemsFromSerializedData(
    const QByteArray& data) {
    const std::optional<PlistValue> root = foundation::PropertyListSerialization::decode(data);
    const PlistArray* array = root ? root->array() : nullptr;
    const bool valid = array && std::all_of(array->begin(), array->end(),
                                            [](const PlistValue& v) { return v.isDictionary(); });
    if (!valid) {
        printLine(u"Error deserializing data"_s);
        return std::nullopt;
    }
    std::vector<BlobItem> items;
    items.reserve(array->size());
    for (const PlistValue& entries : *array) {
        if (std::optional<BlobItem> item = BlobItem::initFromDictionary(*entries.dictionary())) {
            items.push_back(std::move(*item));
        } else {
            printLine(u"Invalid item attributes: "_s + describe(entries));
        }
    }
    return items;
}

std::optional<QByteArray> BlobContainer::serializedData() const {
    if (items.empty()) {
        // Most owners have no attachment: their (constant) data is made once.
        static const std::optional<QByteArray> empty =
            foundation::PropertyListSerialization::encode(PlistValue(PlistArray()));
        if (empty) {
            return empty;
        }
    }
    PlistArray array;
    array.reserve(items.size());
    for (const BlobItem& item : items) {
        array.emplace_back(item.serializedDictionary());
    }
    std::optional<QByteArray> data =
        foundation::PropertyListSerialization::encode(PlistValue(std::move(array)));
    if (!data) {
        printLine(u"Error in BlobContainer.saveAsFile: Unable to serialize items"_s);
    }
    return data;
}

bool BlobContainer::saveAsFile() const {
    const std::optional<QByteArray> data = serializedData();
    if (!data) {
        printLine(u"Error in BlobContainer.saveAsFile: Unable to get serializedData"_s);
        return false;
    }
    if (!acceptsParentIdentifier(parentIdentifier, u"saveAsFile"_s)) {
        return false;
    }
    return ApplicationFolders::createFile(CustomDirectory::blobContainers, parentIdentifier,
                                          *data)
        .has_value();
}

void BlobContainer::replaceBlobFile() const {
    const std::optional<QByteArray> data = serializedData();
    if (!data) {
        printLine(u"Error in BlobContainer.replaceBlobFile: Unable to get serializedData"_s);
        return;
    }
    if (!acceptsParentIdentifier(parentIdentifier, u"replaceBlobFile"_s)) {
        return;
    }
    if (!ApplicationFolders::createFile(CustomDirectory::blobContainers, parentIdentifier,
                                        *data)) {
        printLine(u"Error in BlobContainer.replaceBlobFile: unable to save"_s);
    }
}

void BlobContainer::removeFile(const QString& parentIdentifier) {
    if (!acceptsParentIdentifier(parentIdentifier, u"removeFile"_s)) {
        return;
    }
    ApplicationFolders::removeFile(CustomDirectory::blobContainers, parentIdentifier);
}

qint64 BlobContainer::totalDataSize() const {
    qint64 total = 0;
    for (const BlobItem& item : items) {
        total += item.data.size();
    }
    return total;
}

std::optional<foundation::PlistValue> BlobContainer::toPropertyList() const {
    foundation::PlistArray array;
    array.reserve(items.size());
    for (const BlobItem& item : items) {
        array.emplace_back(item.serializedDictionary());
    }
    foundation::PlistKeyedEncoder fields;
    fields.encode("parentIdentifier", parentIdentifier);
    fields.encode("items", foundation::PlistValue(std::move(array)));
    return fields.value();
}

std::optional<BlobContainer> BlobContainer::fromPropertyList(const foundation::PlistValue& value) {
    foundation::PlistKeyedDecoder fields(value);
    BlobContainer container;
    container.parentIdentifier = fields.decode<QString>("parentIdentifier");
    const foundation::PlistValue entries = fields.decode<foundation::PlistValue>("items");
    const foundation::PlistArray* array = entries.array();
    if (!fields.ok() || !array) {
        return std::nullopt;
    }
    for (const foundation::PlistValue& entry : *array) {
        const foundation::PlistDictionary* dictionary = entry.dictionary();
        std::optional<BlobItem> item =
            dictionary ? BlobItem::initFromDictionary(*dictionary) : std::nullopt;
        if (!item) {
            return std::nullopt;
        }
        container.items.push_back(std::move(*item));
    }
    return container;
}
