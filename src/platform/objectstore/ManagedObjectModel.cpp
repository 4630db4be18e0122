/*
 * Describes entities and attributes, answers name lookups, builds the SQL text and names of
 * span-length indexes, and checks the whole model before it is used. Attribute lookups go through
 * nameHash and a per-entity table of attribute positions, which addAttribute rebuilds after every
 * push so that it covers every attribute. validate returns the first problem it finds with names,
 * case-folded duplicates, reserved column names, default value types or the attributes that
 * indexes refer to.
 */
#include "platform/objectstore/ManagedObjectModel.h"

#include <algorithm>

#include "platform/objectstore/ManagedObject.h"

#include <QSet>

namespace objectstore {

// The row-identifier column of every table and the row's version, which every
// write raises by one; no attribute may take their names.
extern const char* const rowIdColumnName;
extern const char* const rowVersionColumnName;
const char* const rowIdColumnName = "Z_PK";
const char* const rowVersionColumnName = "Z_OPT";

QString AttributeDescription::description() const {
    QString text = name + QStringLiteral(" (") + attributeTypeName(type);
    text += optional ? QStringLiteral(", optional") : QStringLiteral(", required");
    if (!defaultValue.isNull()) {
        text += QStringLiteral(", default ") + defaultValue.description();
    }
    if (indexed) {
        text += QStringLiteral(", indexed");
    }
    return text + QLatin1Char(')');
}

// A value with no type passes for any attribute; any other value must have exactly the attribute's
// type. validate uses this for defaults, so a null default is accepted even for a required
// attribute.
bool AttributeDescription::accepts(const Value& value) const {
    const std::optional<AttributeType> valueType = value.type();
    return !valueType || *valueType == type;
}

// The returned reference points into m_attributes, so a later addAttribute may move the vector and
// leave the reference dangling. The whole name table is rebuilt on every call.
AttributeDescription& EntityDescription::addAttribute(const QString& name, AttributeType type,
                                                      bool optional) {
    AttributeDescription attribute;
    attribute.name = name;
    attribute.type = type;
    attribute.optional = optional;
    m_attributes.push_back(std::move(attribute));
    m_lookupNames.push_back(name);
    rebuildNameTable();
    return m_attributes.back();
}

// Only the length and four sampled code units are mixed, not every character, so names that differ
// elsewhere collide and rely on probing. For "date" (length 4) it mixes units[3] 'e', units[2]
// 't', units[3] 'e' and units[1] 'a', then folds the high bits down.
size_t EntityDescription::nameHash(QStringView name) {
    const qsizetype length = name.size();
    size_t hash = static_cast<size_t>(length);
    if (length > 0) {
        const char16_t* units = name.utf16();
        hash = hash * 31 + units[length - 1];
        hash = hash * 31 + units[length / 2];
        hash = hash * 31 + units[(length * 3) / 4];
        hash = hash * 31 + units[length / 4];
    }
    return hash ^ (hash >> 7);
}

// The table size is a power of two, at least 8 and at least four times the name count, so the mask
// works and at most a quarter of the slots are filled. With 3 names, 8 is below 12, so the size
// becomes 16. Linear probing therefore always reaches a free slot.
void EntityDescription::rebuildNameTable() {
    size_t size = 8;
    while (size < m_lookupNames.size() * 4) {
        size *= 2;
    }
    m_nameTable.assign(size, -1);
    for (size_t position = 0; position < m_lookupNames.size(); ++position) {
        const QString& name = m_lookupNames[position];
        for (size_t slot = nameHash(name) & (size - 1);; slot = (slot + 1) & (size - 1)) {
            int& entry = m_nameTable[slot];
            // A slot already holding the same name is overwritten, so of duplicate names only the
            // last position is found; validate reports such duplicates.
            if (entry < 0 || m_lookupNames[static_cast<size_t>(entry)] == name) {
                entry = static_cast<int>(position);  // a later one of the same name wins
                break;
            }
        }
    }
}

// An empty table answers -1 at once. Otherwise probing stops at the first free slot, which the
// quarter load kept by rebuildNameTable guarantees, so the loop ends.
int EntityDescription::indexOfAttribute(const QString& name) const {
    if (m_nameTable.empty()) {
        return -1;
    }
    const size_t mask = m_nameTable.size() - 1;
    for (size_t slot = nameHash(name) & mask;; slot = (slot + 1) & mask) {
        const int entry = m_nameTable[slot];
        if (entry < 0) {
            return -1;
        }
        if (m_lookupNames[static_cast<size_t>(entry)] == name) {
            return entry;
        }
    }
}

const AttributeDescription* EntityDescription::attribute(const QString& name) const {
    const int index = indexOfAttribute(name);
    return index < 0 ? nullptr : &m_attributes[static_cast<size_t>(index)];
}

// Gives the SQL expression end minus start with both identifiers in double quotes and no escaping.
// Names that pass isValidStoreName contain no quote character.
QString spanLengthSql(const EntityDescription::SpanLengthIndex& span) {
    return QLatin1Char('"') + span.endAttribute + QStringLiteral("\" - \"") + span.startAttribute +
           QLatin1Char('"');
}

// For entity Event with start "begin" and end "finish", this gives
// "Event_finish_minus_begin_index".
QString spanLengthIndexName(const EntityDescription& entity,
                            const EntityDescription::SpanLengthIndex& span) {
    return entity.name() + QLatin1Char('_') + span.endAttribute + QStringLiteral("_minus_") +
           span.startAttribute + QStringLiteral("_index");
}

bool EntityDescription::hasSpanLengthIndex(const QString& startAttribute,
                                           const QString& endAttribute) const {
    return std::any_of(
        m_spanLengthIndexes.begin(), m_spanLengthIndexes.end(), [&](const SpanLengthIndex& index) {
            return index.startAttribute == startAttribute && index.endAttribute == endAttribute;
        });
}

// Falls back to a plain ManagedObject when there is no factory or when the factory returns null.
std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
    if (m_factory) {
        if (std::shared_ptr<ManagedObject> object = m_factory()) {
            return object;
        }
    }
    return std::make_shared<ManagedObject>();
}

EntityDescription& ManagedObjectModel::addEntity(const QString& name) {
    m_entities.emplace_back(name);
    return m_entities.back();
}

// A linear, case-sensitive scan that returns the first entity with the name. validate refuses
// names that differ only in case.
int ManagedObjectModel::indexOfEntity(const QString& name) const {
    for (size_t index = 0; index < m_entities.size(); ++index) {
        if (m_entities[index].name() == name) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

const EntityDescription* ManagedObjectModel::entity(const QString& name) const {
    const int index = indexOfEntity(name);
    return index < 0 ? nullptr : &m_entities[static_cast<size_t>(index)];
}

// Accepts 1 to 128 characters: an ASCII letter first, then letters, digits or underscores. "x_1"
// passes and "_x" fails. Any name starting with "sqlite" in any case fails, which covers SQLite's
// reserved sqlite_ prefix.
bool isValidStoreName(const QString& name) {
    if (name.isEmpty() || name.size() > 128) {
        return false;
    }
    for (qsizetype index = 0; index < name.size(); ++index) {
        const char16_t c = name[index].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || (index > 0 && (digit || c == u'_')))) {
            return false;
        }
    }
    return !name.startsWith(QStringLiteral("sqlite"), Qt::CaseInsensitive);
}

Status ManagedObjectModel::validate() const {
    if (m_entities.empty()) {
        return Status::failure(QStringLiteral("The model has no entities"));
    }
    QSet<QString> entityNames;
    for (const EntityDescription& entity : m_entities) {
        if (!isValidStoreName(entity.name())) {
            return Status::failure(QStringLiteral("Invalid entity name: ") + entity.name());
        }
        // Names are compared lower-cased because SQLite identifiers ignore case, so "Event" and
        // "event" would name the same table.
        const QString folded = entity.name().toLower();
        if (entityNames.contains(folded)) {
            return Status::failure(QStringLiteral("Duplicate entity name: ") + entity.name());
        }
        entityNames.insert(folded);
        // The row-id and version column names are seeded into the set, so an attribute taking
        // either of them, in any case, fails as reserved.
        QSet<QString> attributeNames{QString::fromLatin1(rowIdColumnName).toLower(),
                                     QString::fromLatin1(rowVersionColumnName).toLower()};
        for (const AttributeDescription& attribute : entity.attributes()) {
            if (!isValidStoreName(attribute.name)) {
                return Status::failure(QStringLiteral("Invalid attribute name in ") +
                                       entity.name() + QStringLiteral(": ") + attribute.name);
            }
            const QString foldedAttribute = attribute.name.toLower();
            if (attributeNames.contains(foldedAttribute)) {
                return Status::failure(QStringLiteral("Duplicate or reserved attribute name in ") +
                                       entity.name() + QStringLiteral(": ") + attribute.name);
            }
            attributeNames.insert(foldedAttribute);
            if (!attribute.accepts(attribute.defaultValue)) {
                return Status::failure(QStringLiteral("Default value of the wrong type: ") +
                                       entity.name() + QLatin1Char('.') + attribute.description());
            }
        }
        // A compound index must list at least two attributes, and each must be one of the entity's
        // attributes.
        for (const QStringList& index : entity.compoundIndexes()) {
            if (index.size() < 2) {
                return Status::failure(QStringLiteral("A compound index needs two attributes: ") +
                                       entity.name() + QStringLiteral(" (") +
                                       index.join(QStringLiteral(", ")) + QLatin1Char(')'));
            }
            for (const QString& name : index) {
                if (!entity.attribute(name)) {
                    return Status::failure(QStringLiteral("Unknown attribute in an index of ") +
                                           entity.name() + QStringLiteral(": ") + name);
                }
            }
        }
        // Both ends of a span-length index must be date attributes, since spanLengthSql subtracts
        // one column from the other.
        for (const EntityDescription::SpanLengthIndex& index : entity.spanLengthIndexes()) {
            for (const QString& name : {index.startAttribute, index.endAttribute}) {
                const AttributeDescription* attribute = entity.attribute(name);
                if (!attribute || attribute->type != AttributeType::date) {
                    return Status::failure(
                        QStringLiteral("A span length index needs two date attributes: ") +
                        entity.name() + QStringLiteral(": ") + name);
                }
            }
        }
    }
    return Status::success();
}

}  // namespace objectstore
