#pragma once

// One object of an entity, registered in exactly one context: the context
// answers the same object for the same row as long as someone holds it. Its
// attributes are read and written by name as typed values; the object tracks
// what changed since it was last read from or written to the store.
//
// Objects are used only on their context's queue. Entities may make objects
// of a subclass (EntityDescription::setObjectFactory) that adds typed
// accessors on top of value() and setValue().

#include "platform/objectstore/ManagedObjectID.h"
#include "platform/objectstore/Value.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace objectstore {

class EntityDescription;
class ManagedObjectContext;

class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    ManagedObject() = default;
    virtual ~ManagedObject() = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *m_entity; }
    ManagedObjectID objectID() const;
    // The context the object lives in; none once a saved deletion or a
    // rollback of its insertion has removed it, or its context has ended.
    ManagedObjectContext* managedObjectContext() const { return m_context; }

    // The value of an attribute; absent for an unknown name.
    Value value(const QString& key) const;
    const Value& value(int attributeIndex) const;
    // Sets an attribute. Refused (false, nothing changes) for an unknown name
    // or a value of another type than the attribute's.
    bool setValue(const QString& key, const Value& value);
    bool setValue(int attributeIndex, const Value& value);

    // Inserted into its context and not yet saved.
    bool isInserted() const { return m_context && m_inserted; }
    // Stored, with attribute values that differ from the stored ones.
    bool isUpdated() const;
    // Marked for deletion in its context and not yet saved.
    bool isDeleted() const { return m_context && m_deleted; }
    bool hasChanges() const { return isInserted() || isDeleted() || isUpdated(); }

    // The attributes whose values differ from the stored ones, with their new
    // values; for an inserted object, those that differ from the defaults.
    std::map<QString, Value> changedValues() const;
    // The values as last read from or saved to the store (every attribute);
    // empty for an object never saved.
    std::map<QString, Value> committedValues() const;

private:
    friend class ManagedObjectContext;

    // The value as last read from or saved to the store; the default for an
    // object never saved.
    const Value& committedValue(size_t index) const;
    bool differsFromCommitted(size_t index) const;
    // Keeps the stored values aside before the first change since the
    // object was last read or saved.
    void keepCommittedValues();

    const EntityDescription* m_entity = nullptr;
    int m_entityIndex = -1;
    ManagedObjectContext* m_context = nullptr;
    std::int64_t m_rowId = 0;            // 0 until saved
    std::int64_t m_version = 0;          // the row's version when it was last read or written
    std::int64_t m_temporaryNumber = 0;  // identifies it before its first save
    std::vector<Value> m_values;
    // The stored values once one of m_values differs from them; empty while
    // m_values are the stored ones (then no copy is kept), and always empty
    // for an object never saved (its committed values are the defaults).
    std::vector<Value> m_committed;
    bool m_inserted = false;
    bool m_deleted = false;
};

using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

}  // namespace objectstore
