#include "platform/cloud/Record.h"

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/PropertyListSerialization.h"

namespace cloud {

using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

const QString archiveVersionKey = QStringLiteral("RecordSystemFields");
constexpr std::int64_t archiveVersion = 1;

template <class T>
std::optional<T> valueAs(const std::map<QString, RecordValue>& fields, const QString& key) {
    const auto found = fields.find(key);
    if (found == fields.end()) {
        return std::nullopt;
    }
    if (const T* value = std::get_if<T>(&found->second)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<QString> optionalText(const PlistDictionary& root, const QString& key) {
    const auto found = root.find(key);
    return found == root.end() ? std::nullopt : found->second.toText();
}

std::optional<foundation::Date> optionalDate(const PlistDictionary& root, const QString& key) {
    const auto found = root.find(key);
    return found == root.end() ? std::nullopt : found->second.toDate();
}

}  // namespace

Record::Record(QString recordType, RecordID recordID)
    : m_recordType(std::move(recordType)), m_recordID(std::move(recordID)) {}

Record Record::makeShare(const RecordID& rootRecordID, RecordID shareRecordID) {
    Record share(shareRecordType(), std::move(shareRecordID));
    ShareData data;
    data.rootRecordID = rootRecordID;
    share.m_share = std::move(data);
    return share;
}

const RecordValue* Record::value(const QString& key) const {
    const auto found = m_fields.find(key);
    return found == m_fields.end() ? nullptr : &found->second;
}

std::optional<QString> Record::text(const QString& key) const {
    return valueAs<QString>(m_fields, key);
}

std::optional<foundation::Date> Record::date(const QString& key) const {
    return valueAs<foundation::Date>(m_fields, key);
}

std::optional<std::int64_t> Record::integer(const QString& key) const {
    return valueAs<std::int64_t>(m_fields, key);
}

std::optional<Asset> Record::asset(const QString& key) const {
    return valueAs<Asset>(m_fields, key);
}

void Record::setSystemFields(std::optional<QString> changeTag, std::optional<QString> creator,
                             std::optional<foundation::Date> created,
                             std::optional<foundation::Date> modified) {
    m_changeTag = std::move(changeTag);
    m_creator = std::move(creator);
    m_creationDate = created;
    m_modificationDate = modified;
}

QByteArray Record::archivedSystemFields() const {
    PlistDictionary root{{archiveVersionKey, PlistValue(archiveVersion)},
                         {QStringLiteral("recordType"), m_recordType},
                         {QStringLiteral("recordName"), m_recordID.recordName},
                         {QStringLiteral("zoneName"), m_recordID.zoneID.zoneName},
                         {QStringLiteral("ownerName"), m_recordID.zoneID.ownerName}};
    if (m_changeTag) {
        root.emplace(QStringLiteral("changeTag"), *m_changeTag);
    }
    if (m_creator) {
        root.emplace(QStringLiteral("creator"), *m_creator);
    }
    if (m_creationDate) {
        root.emplace(QStringLiteral("created"), *m_creationDate);
    }
    if (m_modificationDate) {
        root.emplace(QStringLiteral("modified"), *m_modificationDate);
    }
    return foundation::PropertyListSerialization::encode(PlistValue(std::move(root)))
        .value_or(QByteArray());
}

std::optional<Record> Record::fromArchivedSystemFields(const QByteArray& archive) {
    const std::optional<PlistValue> decoded =
        foundation::PropertyListSerialization::decode(archive);
    const PlistDictionary* root = decoded ? decoded->dictionary() : nullptr;
    if (!root) {
        return std::nullopt;
    }
    const auto version = root->find(archiveVersionKey);
    if (version == root->end() || version->second.toInteger() != archiveVersion) {
        return std::nullopt;
    }
    const auto type = optionalText(*root, QStringLiteral("recordType"));
    const auto name = optionalText(*root, QStringLiteral("recordName"));
    const auto zone = optionalText(*root, QStringLiteral("zoneName"));
    const auto owner = optionalText(*root, QStringLiteral("ownerName"));
    if (!type || !name || !zone || !owner || name->isEmpty() || zone->isEmpty()) {
        return std::nullopt;
    }
    Record record(*type, RecordID{*name, RecordZoneID{*zone, *owner}});
    record.setSystemFields(optionalText(*root, QStringLiteral("changeTag")),
                           optionalText(*root, QStringLiteral("creator")),
                           optionalDate(*root, QStringLiteral("created")),
                           optionalDate(*root, QStringLiteral("modified")));
    if (*type == shareRecordType()) {
        record.m_share = ShareData{};
    }
    return record;
}

QString Record::description() const {
    return QStringLiteral("<Record: %1; recordType=%2, recordChangeTag=%3>")
        .arg(m_recordID.description(), m_recordType, m_changeTag.value_or(QStringLiteral("nil")));
}

}  // namespace cloud
