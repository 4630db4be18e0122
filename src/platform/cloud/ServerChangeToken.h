#pragma once

// The opaque token the cloud service hands out with each change fetch; given
// back with the next fetch of the same zone, it asks for the changes since.
//
// Its archive form is a binary property list {"ServerChangeToken": <bytes>}.
// Unarchiving anything else (damaged bytes, another root, an empty token)
// answers absent.

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace cloud {

class ServerChangeToken {
public:
    explicit ServerChangeToken(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    const QByteArray& bytes() const { return m_bytes; }

    QString description() const {
        return QStringLiteral("<ServerChangeToken: %1>")
            .arg(QString::fromLatin1(m_bytes.toBase64()));
    }

    std::optional<QByteArray> archived() const {
        if (m_bytes.isEmpty()) {
            return std::nullopt;
        }
        foundation::PlistDictionary root;
        root.emplace(archiveKey(), foundation::PlistValue(m_bytes));
        return foundation::PropertyListSerialization::encode(foundation::PlistValue(root));
    }

    static std::optional<ServerChangeToken> unarchived(const QByteArray& archive) {
        const std::optional<foundation::PlistValue> root =
            foundation::PropertyListSerialization::decode(archive);
        const foundation::PlistValue* entry = root ? root->value(archiveKey()) : nullptr;
        const std::optional<QByteArray> bytes = entry ? entry->toData() : std::nullopt;
        if (!bytes || bytes->isEmpty()) {
            return std::nullopt;
        }
        return ServerChangeToken(*bytes);
    }

    bool operator==(const ServerChangeToken&) const = default;

private:
    static QString archiveKey() { return QStringLiteral("ServerChangeToken"); }

    QByteArray m_bytes;
};

}  // namespace cloud
