#include "platform/objectstore/ManagedObject.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"

namespace objectstore {

namespace {
const Value& absentValue() {
    static const Value value;
    return value;
}
}  // namespace

ManagedObjectID ManagedObject::objectID() const {
    if (!m_entity) {
        return {};
    }
    return m_rowId != 0 ? ManagedObjectID(m_entity->name(), m_rowId, false)
                        : ManagedObjectID(m_entity->name(), m_temporaryNumber, true);
}

Value ManagedObject::value(const QString& key) const {
    return m_entity ? value(m_entity->indexOfAttribute(key)) : Value();
}

const Value& ManagedObject::value(int attributeIndex) const {
    if (attributeIndex < 0 || static_cast<size_t>(attributeIndex) >= m_values.size()) {
        return absentValue();
    }
    return m_values[static_cast<size_t>(attributeIndex)];
}

bool ManagedObject::setValue(const QString& key, const Value& value) {
    return m_entity && setValue(m_entity->indexOfAttribute(key), value);
}

bool ManagedObject::setValue(int attributeIndex, const Value& value) {
    if (!m_entity || attributeIndex < 0 || static_cast<size_t>(attributeIndex) >= m_values.size()) {
        return false;
    }
    const size_t index = static_cast<size_t>(attributeIndex);
    if (!m_entity->attributes()[index].accepts(value)) {
        return false;
    }
    keepCommittedValues();
    const bool indexed = m_context && m_context->willChangeIndexedValue(*this, attributeIndex);
    m_values[index] = value;
    if (indexed) {
        m_context->didChangeIndexedValue(*this, attributeIndex);
    }
    if (m_context && !m_inserted && !m_deleted) {
        m_context->noteChanged(*this);
    }
    return true;
}

void ManagedObject::keepCommittedValues() {
    if (m_rowId != 0 && m_committed.empty()) {
        m_committed = m_values;
    }
}

const Value& ManagedObject::committedValue(size_t index) const {
    if (m_rowId == 0) {
        return m_entity->attributes()[index].defaultValue;
    }
    return m_committed.empty() ? m_values[index] : m_committed[index];
}

bool ManagedObject::differsFromCommitted(size_t index) const {
    if (m_rowId != 0 && m_committed.empty()) {
        return false;
    }
    // Decimals compare by value: writing 10.00 over a stored 10 is no change.
    return !(m_values[index] == committedValue(index));
}

bool ManagedObject::isUpdated() const {
    if (!m_context || m_inserted || m_deleted || m_committed.empty()) {
        return false;
    }
    for (size_t index = 0; index < m_values.size(); ++index) {
        if (differsFromCommitted(index)) {
            return true;
        }
    }
    return false;
}

std::map<QString, Value> ManagedObject::changedValues() const {
    std::map<QString, Value> changes;
    for (size_t index = 0; index < m_values.size(); ++index) {
        if (differsFromCommitted(index)) {
            changes.emplace(m_entity->attributes()[index].name, m_values[index]);
        }
    }
    return changes;
}

std::map<QString, Value> ManagedObject::committedValues() const {
    std::map<QString, Value> values;
    if (m_rowId == 0) {
        return values;
    }
    for (size_t index = 0; index < m_values.size(); ++index) {
        values.emplace(m_entity->attributes()[index].name, committedValue(index));
    }
    return values;
}

}  // namespace objectstore
