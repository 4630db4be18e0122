#pragma once

// A record of the cloud record service: a type, an identity inside a zone,
// the system fields the server keeps (change tag, creator, dates) and the
// record's own fields. A share is a record of the type shareRecordType() that
// also carries its root record, public permission and participants.
//
// The system fields alone can be archived and restored (archivedSystemFields,
// fromArchivedSystemFields), so that a later save of the record names the
// server version it was based on. The archive is a binary property list of
// our own keys; anything else restores as absent.

#include "platform/cloud/RecordID.h"
#include "platform/foundation/Date.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace cloud {

// A file attached to a record. Saving reads the file; records the service
// hands out point to a copy in the container's asset folder, or, where the
// fetch asked for it, carry the bytes themselves and name no file.
struct Asset {
    Asset() = default;
    explicit Asset(QString file) : fileURL(std::move(file)) {}
    // An asset handed out in memory.
    static Asset inMemory(QByteArray bytes) {
        Asset asset;
        asset.data = std::move(bytes);
        return asset;
    }

    // Whether the asset carries its bytes and names no file.
    bool isInMemory() const { return data && fileURL.isEmpty(); }

    QString fileURL;
    std::optional<QByteArray> data;  // the bytes of an asset handed out in memory

    bool operator==(const Asset&) const = default;
};

using RecordValue =
    std::variant<QString, foundation::Date, std::int64_t, double, QByteArray, Asset>;

enum class ShareParticipantPermission : int { unknown = 0, none = 1, readOnly = 2, readWrite = 3 };
enum class ShareParticipantRole : int { unknown = 0, owner = 1, privateUser = 3, publicUser = 4 };
enum class ShareParticipantAcceptanceStatus : int {
    unknown = 0,
    pending = 1,
    accepted = 2,
    removed = 3
};

struct ShareParticipant {
    QString userRecordName;
    ShareParticipantRole role = ShareParticipantRole::privateUser;
    ShareParticipantPermission permission = ShareParticipantPermission::readOnly;
    ShareParticipantAcceptanceStatus acceptanceStatus = ShareParticipantAcceptanceStatus::pending;

    bool operator==(const ShareParticipant&) const = default;
};

struct ShareData {
    RecordID rootRecordID;
    // Public access is never granted by the service: whatever a client asks
    // for, a saved share answers none.
    ShareParticipantPermission publicPermission = ShareParticipantPermission::none;
    std::vector<ShareParticipant> participants;
    QString ownerName;
};

class Record {
public:
    Record() = default;
    Record(QString recordType, RecordID recordID);

    // A new share rooted at the given record, stored under the given identity.
    static Record makeShare(const RecordID& rootRecordID, RecordID shareRecordID);
    static QString shareRecordType() { return QStringLiteral("cloud.share"); }

    const QString& recordType() const { return m_recordType; }
    const RecordID& recordID() const { return m_recordID; }

    // Set by the server on every save; absent on a record never saved.
    const std::optional<QString>& recordChangeTag() const { return m_changeTag; }
    const std::optional<QString>& creatorUserRecordName() const { return m_creator; }
    const std::optional<foundation::Date>& creationDate() const { return m_creationDate; }
    const std::optional<foundation::Date>& modificationDate() const { return m_modificationDate; }

    const std::optional<RecordID>& parent() const { return m_parent; }
    void setParent(const Record& parentRecord) { m_parent = parentRecord.recordID(); }
    void setParent(std::optional<RecordID> parentID) { m_parent = std::move(parentID); }

    const std::map<QString, RecordValue>& fields() const { return m_fields; }
    const RecordValue* value(const QString& key) const;
    void setValue(const QString& key, RecordValue value) { m_fields[key] = std::move(value); }
    void removeValue(const QString& key) { m_fields.erase(key); }
    std::optional<QString> text(const QString& key) const;
    std::optional<foundation::Date> date(const QString& key) const;
    std::optional<std::int64_t> integer(const QString& key) const;
    std::optional<Asset> asset(const QString& key) const;

    bool isShare() const { return m_share.has_value(); }
    const std::optional<ShareData>& share() const { return m_share; }
    ShareData* mutableShare() { return m_share ? &*m_share : nullptr; }

    // The system fields in our archive form, and a record rebuilt from it:
    // identity, type, change tag, creator and dates, no fields.
    QByteArray archivedSystemFields() const;
    static std::optional<Record> fromArchivedSystemFields(const QByteArray& archive);

    QString description() const;

    // For the backends, which own the system fields.
    void setSystemFields(std::optional<QString> changeTag, std::optional<QString> creator,
                         std::optional<foundation::Date> created,
                         std::optional<foundation::Date> modified);
    void setShare(std::optional<ShareData> share) { m_share = std::move(share); }
    void setRecordID(RecordID recordID) { m_recordID = std::move(recordID); }

private:
    QString m_recordType;
    RecordID m_recordID;
    std::optional<QString> m_changeTag;
    std::optional<QString> m_creator;
    std::optional<foundation::Date> m_creationDate;
    std::optional<foundation::Date> m_modificationDate;
    std::optional<RecordID> m_parent;
    std::map<QString, RecordValue> m_fields;
    std::optional<ShareData> m_share;
};

}  // namespace cloud
