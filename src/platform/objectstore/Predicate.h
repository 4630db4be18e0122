#pragma once

// A typed filter over the attributes of one entity, built in code and never
// parsed from text:
//
//     (Key("rawStatus") != "VIS") && Key("rawAccessLevel").in({"owned"})
//
// Predicates are immutable and cheap to copy; one built once may be shared by
// every thread. The context compiles them to SQL with bound parameters (values
// never enter the SQL text; attribute names come from the entity description)
// and evaluates them in memory on unsaved objects, with the same result.
//
// Absent values: every comparison answers true or false, never "unknown".
// `key == nil` holds exactly for absent values and `key != value` holds for
// an absent value whenever the value is present; an absent value fails
// ordering comparisons, CONTAINS, BEGINSWITH and IN (unless the list holds
// nil). NOT is the plain negation of that answer.

#include "platform/objectstore/Result.h"
#include "platform/objectstore/Value.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace objectstore {

class EntityDescription;
class ManagedObject;

class Predicate {
public:
    enum class Kind { constant, comparison, notPredicate, andPredicate, orPredicate, period };
    enum class Operator {
        equal,
        less,
        lessOrEqual,
        greater,
        greaterOrEqual,
        in,          // the value is one of a list
        contains,    // case-sensitive substring of a text
        beginsWith,  // case-sensitive prefix of a text
    };

    // The predicate that every object matches.
    Predicate();
    static Predicate truePredicate();
    static Predicate falsePredicate();
    static Predicate comparison(const QString& key, Operator op, const Value& value);
    static Predicate in(const QString& key, std::vector<Value> values);
    // An empty AND list is true, an empty OR list is false.
    static Predicate andPredicate(std::vector<Predicate> children);
    static Predicate orPredicate(std::vector<Predicate> children);
    static Predicate notPredicate(const Predicate& child);
    // The objects whose span, held in two attributes, meets a period: it
    // starts before the period's end and ends at or after its start. It
    // answers and reads as (Key(startKey) < periodEnd) && (Key(endKey) >=
    // periodStart). Where the entity has a span length index of the pair
    // (EntityDescription::addSpanLengthIndex), its SQL also bounds the ends
    // from above by the period's end plus the longest stored span, read from
    // that index in the same statement: SQLite then searches one range of an
    // index of the ends rather than every end after the period's start.
    static Predicate period(const QString& startKey, const QString& endKey,
                            const Value& periodStart, const Value& periodEnd);

    Kind kind() const;
    bool isTrue() const;
    // The key and value of an equality test (`key == value`) that every
    // object the predicate matches passes: the predicate itself or a term of
    // its AND. None when there is no such test.
    std::optional<std::pair<QString, Value>> requiredEquality() const;
    // "(rawStatus != \"VIS\") AND (rawAccessLevel IN {\"owned\"})".
    QString description() const;

    // Checks the keys and the types of the values against the entity.
    Status validate(const EntityDescription& entity) const;
    // The answer for one object (which must be of a validated entity).
    bool evaluate(const ManagedObject& object) const;
    // Appends a boolean SQL expression for the entity's table and the values
    // it binds, in order, for its "?" parameters. Call validate first.
    void appendSql(const EntityDescription& entity, QString& sql,
                   std::vector<Value>& bindings) const;

    struct Node;

private:
    explicit Predicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}
    // Compiles in negation normal form: NOT is pushed down to the comparisons
    // so that each spells out how an absent column answers, while positive
    // comparisons stay plain enough for SQLite to use its indexes.
    void compile(const EntityDescription& entity, bool negated, QString& sql,
                 std::vector<Value>& bindings) const;
    // A period's SQL with the upper bound of its ends; false (nothing
    // appended) where the entity cannot answer the bound from an index.
    bool compileBoundedPeriod(const EntityDescription& entity, QString& sql,
                              std::vector<Value>& bindings) const;

    std::shared_ptr<const Node> m_node;
};

Predicate operator&&(const Predicate& left, const Predicate& right);
Predicate operator||(const Predicate& left, const Predicate& right);
Predicate operator!(const Predicate& predicate);

// An attribute name, the left side of a comparison.
class Key {
public:
    explicit Key(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }

    Predicate operator==(const Value& value) const;
    Predicate operator!=(const Value& value) const;
    Predicate operator<(const Value& value) const;
    Predicate operator<=(const Value& value) const;
    Predicate operator>(const Value& value) const;
    Predicate operator>=(const Value& value) const;
    Predicate in(std::vector<Value> values) const;
    Predicate in(std::initializer_list<Value> values) const;
    Predicate contains(const QString& text) const;
    Predicate beginsWith(const QString& text) const;
    Predicate isNull() const;
    Predicate isNotNull() const;

private:
    QString m_name;
};

}  // namespace objectstore
