#pragma once

// The stable identity of a managed object: its entity and its row. An object
// inserted into a context has a temporary identifier until its first save,
// which gives it the permanent one of its row; row numbers are never reused.

#include <QHashFunctions>
#include <QString>

#include <cstdint>

namespace objectstore {

class ManagedObjectID {
public:
    ManagedObjectID() = default;
    ManagedObjectID(QString entityName, std::int64_t number, bool temporary)
        : m_entityName(std::move(entityName)), m_number(number), m_temporary(temporary) {}

    bool isValid() const { return !m_entityName.isEmpty(); }
    const QString& entityName() const { return m_entityName; }
    bool isTemporaryID() const { return m_temporary; }
    // The row identifier of a permanent identifier; 0 for a temporary one.
    std::int64_t rowId() const { return m_temporary ? 0 : m_number; }

    // "Event/p12" for row 12, "Event/t3" for a temporary identifier.
    QString uriRepresentation() const {
        return m_entityName + (m_temporary ? QStringLiteral("/t") : QStringLiteral("/p")) +
               QString::number(m_number);
    }

    bool operator==(const ManagedObjectID&) const = default;

    friend size_t qHash(const ManagedObjectID& id, size_t seed = 0) {
        return qHashMulti(seed, id.m_entityName, id.m_number, id.m_temporary);
    }

private:
    QString m_entityName;
    std::int64_t m_number = 0;
    bool m_temporary = false;
};

}  // namespace objectstore
