#include "platform/objectstore/Predicate.h"

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectModel.h"

namespace objectstore {

// The collation registered on every connection that orders decimal texts by
// value (see SqliteDatabase).
extern const char* const decimalCollationName;

struct Predicate::Node {
    Kind kind = Kind::constant;
    bool constant = true;
    QString key;
    Operator op = Operator::equal;
    Value value;
    std::vector<Value> values;
    std::vector<Predicate> children;
};

namespace {

std::shared_ptr<Predicate::Node> makeNode(Predicate::Kind kind) {
    auto node = std::make_shared<Predicate::Node>();
    node->kind = kind;
    return node;
}

QString operatorText(Predicate::Operator op) {
    switch (op) {
        case Predicate::Operator::equal:
            return QStringLiteral("==");
        case Predicate::Operator::less:
            return QStringLiteral("<");
        case Predicate::Operator::lessOrEqual:
            return QStringLiteral("<=");
        case Predicate::Operator::greater:
            return QStringLiteral(">");
        case Predicate::Operator::greaterOrEqual:
            return QStringLiteral(">=");
        case Predicate::Operator::in:
            return QStringLiteral("IN");
        case Predicate::Operator::contains:
            return QStringLiteral("CONTAINS");
        case Predicate::Operator::beginsWith:
            return QStringLiteral("BEGINSWITH");
    }
    return {};
}

QString sqlOperator(Predicate::Operator op, bool negated) {
    switch (op) {
        case Predicate::Operator::less:
            return negated ? QStringLiteral(">=") : QStringLiteral("<");
        case Predicate::Operator::lessOrEqual:
            return negated ? QStringLiteral(">") : QStringLiteral("<=");
        case Predicate::Operator::greater:
            return negated ? QStringLiteral("<=") : QStringLiteral(">");
        case Predicate::Operator::greaterOrEqual:
            return negated ? QStringLiteral("<") : QStringLiteral(">=");
        default:
            return negated ? QStringLiteral("<>") : QStringLiteral("=");
    }
}

}  // namespace

Predicate::Predicate() : Predicate(truePredicate()) {}

Predicate Predicate::truePredicate() {
    static const std::shared_ptr<const Node> node = [] {
        auto made = makeNode(Kind::constant);
        made->constant = true;
        return made;
    }();
    return Predicate(node);
}

Predicate Predicate::falsePredicate() {
    static const std::shared_ptr<const Node> node = [] {
        auto made = makeNode(Kind::constant);
        made->constant = false;
        return made;
    }();
    return Predicate(node);
}

Predicate Predicate::comparison(const QString& key, Operator op, const Value& value) {
    if (op == Operator::in) {
        return in(key, {value});
    }
    auto node = makeNode(Kind::comparison);
    node->key = key;
    node->op = op;
    node->value = value;
    return Predicate(std::move(node));
}

Predicate Predicate::in(const QString& key, std::vector<Value> values) {
    auto node = makeNode(Kind::comparison);
    node->key = key;
    node->op = Operator::in;
    node->values = std::move(values);
    return Predicate(std::move(node));
}

Predicate Predicate::andPredicate(std::vector<Predicate> children) {
    auto node = makeNode(Kind::andPredicate);
    node->children = std::move(children);
    return Predicate(std::move(node));
}

Predicate Predicate::orPredicate(std::vector<Predicate> children) {
    auto node = makeNode(Kind::orPredicate);
    node->children = std::move(children);
    return Predicate(std::move(node));
}

Predicate Predicate::notPredicate(const Predicate& child) {
    auto node = makeNode(Kind::notPredicate);
    node->children = {child};
    return Predicate(std::move(node));
}

Predicate Predicate::period(const QString& startKey, const QString& endKey,
                            const Value& periodStart, const Value& periodEnd) {
    auto node = makeNode(Kind::period);
    node->children = {comparison(startKey, Operator::less, periodEnd),
                      comparison(endKey, Operator::greaterOrEqual, periodStart)};
    return Predicate(std::move(node));
}

Predicate::Kind Predicate::kind() const { return m_node->kind; }

bool Predicate::isTrue() const { return m_node->kind == Kind::constant && m_node->constant; }

std::optional<std::pair<QString, Value>> Predicate::requiredEquality() const {
    const Node& node = *m_node;
    if (node.kind == Kind::comparison && node.op == Operator::equal) {
        return std::pair(node.key, node.value);
    }
    if (node.kind == Kind::andPredicate) {
        for (const Predicate& child : node.children) {
            if (auto equality = child.requiredEquality()) {
                return equality;
            }
        }
    }
    return std::nullopt;
}

QString Predicate::description() const {
    const Node& node = *m_node;
    switch (node.kind) {
        case Kind::constant:
            return node.constant ? QStringLiteral("TRUEPREDICATE")
                                 : QStringLiteral("FALSEPREDICATE");
        case Kind::comparison: {
            if (node.op == Operator::in) {
                QStringList items;
                for (const Value& value : node.values) {
                    items << value.description();
                }
                return node.key + QStringLiteral(" IN {") + items.join(QStringLiteral(", ")) +
                       QLatin1Char('}');
            }
            return node.key + QLatin1Char(' ') + operatorText(node.op) + QLatin1Char(' ') +
                   node.value.description();
        }
        case Kind::notPredicate: {
            const Node& child = *node.children.front().m_node;
            if (child.kind == Kind::comparison && child.op == Operator::equal) {
                return child.key + QStringLiteral(" != ") + child.value.description();
            }
            return QStringLiteral("NOT (") + node.children.front().description() + QLatin1Char(')');
        }
        case Kind::andPredicate:
        case Kind::period:
        case Kind::orPredicate: {
            const bool isAnd = node.kind != Kind::orPredicate;
            if (node.children.empty()) {
                return isAnd ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
            }
            if (node.children.size() == 1) {
                return node.children.front().description();
            }
            QStringList parts;
            for (const Predicate& child : node.children) {
                // A period inside a conjunction reads as its two comparisons.
                if (isAnd && child.kind() == Kind::period) {
                    for (const Predicate& part : child.m_node->children) {
                        parts << QLatin1Char('(') + part.description() + QLatin1Char(')');
                    }
                    continue;
                }
                parts << QLatin1Char('(') + child.description() + QLatin1Char(')');
            }
            return parts.join(isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        }
    }
    return {};
}

Status Predicate::validate(const EntityDescription& entity) const {
    const Node& node = *m_node;
    if (node.kind == Kind::constant) {
        return Status::success();
    }
    if (node.kind != Kind::comparison) {
        for (const Predicate& child : node.children) {
            if (Status status = child.validate(entity); !status) {
                return status;
            }
        }
        return Status::success();
    }
    const AttributeDescription* attribute = entity.attribute(node.key);
    if (!attribute) {
        return Status::failure(QStringLiteral("Unknown attribute ") + node.key +
                               QStringLiteral(" of entity ") + entity.name());
    }
    if ((node.op == Operator::contains || node.op == Operator::beginsWith) &&
        attribute->type != AttributeType::text) {
        return Status::failure(operatorText(node.op) + QStringLiteral(" needs a text attribute: ") +
                               node.key);
    }
    auto check = [&](const Value& value) {
        if (attribute->accepts(value)) {
            return Status::success();
        }
        return Status::failure(QStringLiteral("Wrong value type for ") + entity.name() +
                               QLatin1Char('.') + node.key + QStringLiteral(": expected ") +
                               attributeTypeName(attribute->type) + QStringLiteral(", got ") +
                               value.description());
    };
    if (node.op == Operator::in) {
        for (const Value& value : node.values) {
            if (Status status = check(value); !status) {
                return status;
            }
        }
        return Status::success();
    }
    return check(node.value);
}

bool Predicate::evaluate(const ManagedObject& object) const {
    const Node& node = *m_node;
    switch (node.kind) {
        case Kind::constant:
            return node.constant;
        case Kind::notPredicate:
            return !node.children.front().evaluate(object);
        case Kind::andPredicate:
        case Kind::period:
            for (const Predicate& child : node.children) {
                if (!child.evaluate(object)) {
                    return false;
                }
            }
            return true;
        case Kind::orPredicate:
            for (const Predicate& child : node.children) {
                if (child.evaluate(object)) {
                    return true;
                }
            }
            return false;
        case Kind::comparison:
            break;
    }
    const Value current = object.value(node.key);
    switch (node.op) {
        case Operator::equal:
            return node.value.isNull() ? current.isNull()
                                       : (!current.isNull() && current == node.value);
        case Operator::in:
            for (const Value& value : node.values) {
                if (value.isNull() ? current.isNull() : (!current.isNull() && current == value)) {
                    return true;
                }
            }
            return false;
        case Operator::contains:
        case Operator::beginsWith: {
            const QString* text = current.textIf();
            const QString* part = node.value.textIf();
            if (!text || !part) {
                return false;
            }
            return node.op == Operator::contains ? text->contains(*part, Qt::CaseSensitive)
                                                 : text->startsWith(*part, Qt::CaseSensitive);
        }
        default:
            break;
    }
    if (current.isNull() || node.value.isNull()) {
        return false;
    }
    const int order = compareValues(current, node.value);
    switch (node.op) {
        case Operator::less:
            return order < 0;
        case Operator::lessOrEqual:
            return order <= 0;
        case Operator::greater:
            return order > 0;
        case Operator::greaterOrEqual:
            return order >= 0;
        default:
            return false;
    }
}

namespace {

void compileComparison(const Predicate::Node& node, const EntityDescription& entity, bool negated,
                       QString& sql, std::vector<Value>& bindings) {
    using Operator = Predicate::Operator;
    const AttributeDescription* attribute = entity.attribute(node.key);
    const bool collated = attribute && attribute->type == AttributeType::decimal;
    // Made only where a branch needs them: the plain comparison, the most
    // common one, appends its parts to the text directly.
    const auto column = [&node] { return QLatin1Char('"') + node.key + QLatin1Char('"'); };
    const auto compared = [&] {
        return collated
                   ? column() + QStringLiteral(" COLLATE ") + QLatin1String(decimalCollationName)
                   : column();
    };
    const auto isNull = [&column] { return column() + QStringLiteral(" IS NULL"); };
    const auto isNotNull = [&column] { return column() + QStringLiteral(" IS NOT NULL"); };

    if (node.op == Operator::in) {
        std::vector<Value> present;
        bool holdsNull = false;
        for (const Value& value : node.values) {
            if (value.isNull()) {
                holdsNull = true;
            } else {
                present.push_back(value);
            }
        }
        if (present.empty()) {
            sql += holdsNull ? (negated ? isNotNull() : isNull())
                             : (negated ? QStringLiteral("1") : QStringLiteral("0"));
            return;
        }
        QString list;
        for (size_t index = 0; index < present.size(); ++index) {
            list += index == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
            bindings.push_back(present[index]);
        }
        if (!negated) {
            sql +=
                QLatin1Char('(') + compared() + QStringLiteral(" IN (") + list + QLatin1Char(')');
            sql += holdsNull ? QStringLiteral(" OR ") + isNull() + QLatin1Char(')')
                             : QStringLiteral(")");
        } else {
            sql += QLatin1Char('(') + compared() + QStringLiteral(" NOT IN (") + list +
                   QLatin1Char(')');
            sql += holdsNull ? QStringLiteral(")")
                             : QStringLiteral(" OR ") + isNull() + QLatin1Char(')');
        }
        return;
    }

    if (node.value.isNull()) {
        if (node.op == Operator::equal) {
            sql += negated ? isNotNull() : isNull();
        } else {
            sql += negated ? QStringLiteral("1") : QStringLiteral("0");
        }
        return;
    }

    bindings.push_back(node.value);
    switch (node.op) {
        case Operator::contains:
            sql += negated ? QStringLiteral("(instr(") + column() + QStringLiteral(", ?) = 0 OR ") +
                                 isNull() + QLatin1Char(')')
                           : QStringLiteral("(instr(") + column() + QStringLiteral(", ?) > 0)");
            return;
        case Operator::beginsWith:
            sql += negated ? QStringLiteral("(instr(") + column() +
                                 QStringLiteral(", ?) <> 1 OR ") + isNull() + QLatin1Char(')')
                           : QStringLiteral("(instr(") + column() + QStringLiteral(", ?) = 1)");
            return;
        default:
            break;
    }
    sql += QStringLiteral("(\"");
    sql += node.key;
    sql += QLatin1Char('"');
    if (collated) {
        sql += QStringLiteral(" COLLATE ");
        sql += QLatin1String(decimalCollationName);
    }
    sql += QLatin1Char(' ');
    sql += sqlOperator(node.op, negated);
    sql += QStringLiteral(" ?");
    if (negated) {
        sql += QStringLiteral(" OR \"");
        sql += node.key;
        sql += QStringLiteral("\" IS NULL");
    }
    sql += QLatin1Char(')');
}

}  // namespace

void Predicate::compile(const EntityDescription& entity, bool negated, QString& sql,
                        std::vector<Value>& bindings) const {
    const Node& node = *m_node;
    switch (node.kind) {
        case Kind::constant:
            sql += (node.constant != negated) ? QStringLiteral("1") : QStringLiteral("0");
            return;
        case Kind::notPredicate:
            node.children.front().compile(entity, !negated, sql, bindings);
            return;
        case Kind::comparison:
            compileComparison(node, entity, negated, sql, bindings);
            return;
        case Kind::period:
            if (!negated && compileBoundedPeriod(entity, sql, bindings)) {
                return;
            }
            break;
        case Kind::andPredicate:
        case Kind::orPredicate:
            break;
    }
    // De Morgan: a negated AND is an OR of negated children and vice versa.
    const bool conjunction = (node.kind != Kind::orPredicate) != negated;
    if (node.children.empty()) {
        sql += conjunction ? QStringLiteral("1") : QStringLiteral("0");
        return;
    }
    sql += QLatin1Char('(');
    for (size_t index = 0; index < node.children.size(); ++index) {
        if (index > 0) {
            sql += conjunction ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        }
        node.children[index].compile(entity, negated, sql, bindings);
    }
    sql += QLatin1Char(')');
}

bool Predicate::compileBoundedPeriod(const EntityDescription& entity, QString& sql,
                                     std::vector<Value>& bindings) const {
    const Node& starts = *m_node->children[0].m_node;
    const Node& ends = *m_node->children[1].m_node;
    if (starts.value.isNull() || !entity.hasSpanLengthIndex(starts.key, ends.key)) {
        return false;
    }
    // A span that starts before the period's end and is no longer than the
    // longest one ends before the period's end plus that length. The second
    // added to the bound covers the rounding of the two sums. Without stored
    // spans the bound is NULL and nothing matches, as nothing can.
    sql += QLatin1Char('(');
    compileComparison(starts, entity, false, sql, bindings);
    sql += QStringLiteral(" AND ");
    compileComparison(ends, entity, false, sql, bindings);
    sql += QStringLiteral(" AND (\"");
    sql += ends.key;
    sql += QStringLiteral("\" <= ? + (SELECT max(");
    sql += spanLengthSql({starts.key, ends.key});
    sql += QStringLiteral(") FROM \"");
    sql += entity.name();
    sql += QStringLiteral("\") + 1))");
    bindings.push_back(starts.value);
    return true;
}

void Predicate::appendSql(const EntityDescription& entity, QString& sql,
                          std::vector<Value>& bindings) const {
    compile(entity, false, sql, bindings);
}

Predicate operator&&(const Predicate& left, const Predicate& right) {
    return Predicate::andPredicate({left, right});
}

Predicate operator||(const Predicate& left, const Predicate& right) {
    return Predicate::orPredicate({left, right});
}

Predicate operator!(const Predicate& predicate) { return Predicate::notPredicate(predicate); }

Predicate Key::operator==(const Value& value) const {
    return Predicate::comparison(m_name, Predicate::Operator::equal, value);
}
Predicate Key::operator!=(const Value& value) const { return !(*this == value); }
Predicate Key::operator<(const Value& value) const {
    return Predicate::comparison(m_name, Predicate::Operator::less, value);
}
Predicate Key::operator<=(const Value& value) const {
    return Predicate::comparison(m_name, Predicate::Operator::lessOrEqual, value);
}
Predicate Key::operator>(const Value& value) const {
    return Predicate::comparison(m_name, Predicate::Operator::greater, value);
}
Predicate Key::operator>=(const Value& value) const {
    return Predicate::comparison(m_name, Predicate::Operator::greaterOrEqual, value);
}
Predicate Key::in(std::vector<Value> values) const {
    return Predicate::in(m_name, std::move(values));
}
Predicate Key::in(std::initializer_list<Value> values) const {
    return Predicate::in(m_name, std::vector<Value>(values));
}
Predicate Key::contains(const QString& text) const {
    return Predicate::comparison(m_name, Predicate::Operator::contains, text);
}
Predicate Key::beginsWith(const QString& text) const {
    return Predicate::comparison(m_name, Predicate::Operator::beginsWith, text);
}
Predicate Key::isNull() const { return *this == Value(); }
Predicate Key::isNotNull() const { return *this != Value(); }

}  // namespace objectstore
