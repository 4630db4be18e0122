#pragma once

// The description of what a store holds: entities with typed attributes. The
// model is built once, validated, and then shared read-only by every context
// on every thread. Each entity becomes one table; each attribute one column.
//
// Names are identifiers ([A-Za-z][A-Za-z0-9_]*), unique within their scope
// ignoring case (SQLite's rule for names), so SQL only ever names tables and
// columns that come from here.

#include "platform/objectstore/Result.h"
#include "platform/objectstore/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace objectstore {

class ManagedObject;

struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::text;
    // An optional attribute may be absent when saved; a non-optional one must
    // hold a value, or the save fails.
    bool optional = true;
    // The value of a newly inserted object; absent unless set.
    Value defaultValue;
    // Builds an index on the column (for attributes used in predicates).
    bool indexed = false;
    // Free keys for the layers above, for example marks of synced attributes.
    std::map<QString, QString> userInfo;

    // One line naming the attribute, its type and its flags.
    QString description() const;
    // Whether the value may be stored in this attribute: absent, or of its type.
    bool accepts(const Value& value) const;
};

class EntityDescription {
public:
    using ObjectFactory = std::function<std::shared_ptr<ManagedObject>()>;

    explicit EntityDescription(QString name) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }

    // Adds an attribute and answers it for further settings (the reference stays
    // valid while more are added). Names are checked when the model is validated.
    AttributeDescription& addAttribute(const QString& name, AttributeType type,
                                       bool optional = true);
    const std::deque<AttributeDescription>& attributes() const { return m_attributes; }
    // The attribute's position, or -1 when the entity has no such attribute.
    int indexOfAttribute(const QString& name) const;
    const AttributeDescription* attribute(const QString& name) const;

    // Adds an index on the columns of several attributes, in this order: a
    // filter that bounds the first one and tests the others reads the index
    // alone until it reaches the rows that match. Built on every load where
    // the store lacks it, like the attributes' own indexes.
    void addCompoundIndex(const QStringList& attributeNames) {
        m_compoundIndexes.push_back(attributeNames);
    }
    const std::vector<QStringList>& compoundIndexes() const { return m_compoundIndexes; }

    // Adds an index of the length of a span held in two date attributes (end
    // minus start), so that the longest stored span is found without reading
    // the table. A period predicate over that pair (Predicate::period) then
    // bounds the end dates on both sides: an end lies before the period's end
    // plus the longest span. SQLite keeps the index with every write, whoever
    // writes, so the bound always holds for the stored rows. Built on every
    // load where the store lacks it.
    struct SpanLengthIndex {
        QString startAttribute;
        QString endAttribute;
    };
    void addSpanLengthIndex(const QString& startAttribute, const QString& endAttribute) {
        m_spanLengthIndexes.push_back({startAttribute, endAttribute});
    }
    const std::vector<SpanLengthIndex>& spanLengthIndexes() const { return m_spanLengthIndexes; }
    bool hasSpanLengthIndex(const QString& startAttribute, const QString& endAttribute) const;

    // Makes the objects of this entity; a subclass of ManagedObject may be
    // returned. Without a factory, plain ManagedObject instances are made.
    void setObjectFactory(ObjectFactory factory) { m_factory = std::move(factory); }
    std::shared_ptr<ManagedObject> makeObject() const;

private:
    // Names are looked up once per value set or read by name: an
    // open-addressed table of positions, by a hash of a few of the name's
    // code units, each hit checked against the whole name.
    static size_t nameHash(QStringView name);
    void rebuildNameTable();

    QString m_name;
    std::deque<AttributeDescription> m_attributes;
    std::vector<QString> m_lookupNames;  // the names as added, by position
    std::vector<int> m_nameTable;        // positions or -1; the size is a power of two
    std::vector<QStringList> m_compoundIndexes;
    std::vector<SpanLengthIndex> m_spanLengthIndexes;
    ObjectFactory m_factory;
};

class ManagedObjectModel {
public:
    EntityDescription& addEntity(const QString& name);
    const std::deque<EntityDescription>& entities() const { return m_entities; }
    int indexOfEntity(const QString& name) const;
    const EntityDescription* entity(const QString& name) const;

    // Checks every name and default value; the container refuses an invalid model.
    Status validate() const;

private:
    std::deque<EntityDescription> m_entities;
};

// The SQL of a span's length ("end" - "start"), the expression of its index;
// a query that asks for the same expression is answered from the index.
QString spanLengthSql(const EntityDescription::SpanLengthIndex& span);
// "<entity>_<end>_minus_<start>_index".
QString spanLengthIndexName(const EntityDescription& entity,
                            const EntityDescription::SpanLengthIndex& span);

// Whether a text may name a table or a column.
bool isValidStoreName(const QString& name);

}  // namespace objectstore
