#pragma once

// One attribute value of a managed object: absent (NULL) or one of the six
// attribute types. An absent value is distinct from an empty text or empty
// data. Values compare by type and content; decimals compare by value, so
// 10 == 10.00.

#include "platform/foundation/Date.h"
#include "platform/foundation/Decimal.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace objectstore {

enum class AttributeType {
    text,
    integer64,
    boolean,
    date,     // foundation::Date, stored as REAL seconds since 2001-01-01 UTC
    decimal,  // foundation::Decimal, stored as its plain text, never as a float
    binary,
};

// The type's name as descriptions and error messages show it ("text", ...).
QString attributeTypeName(AttributeType type);

class Value {
public:
    Value() = default;
    Value(const QString& text) : m_data(text) {}
    Value(const char* text) : m_data(QString::fromUtf8(text)) {}
    Value(int number) : m_data(static_cast<std::int64_t>(number)) {}
    Value(long number) : m_data(static_cast<std::int64_t>(number)) {}
    Value(long long number) : m_data(static_cast<std::int64_t>(number)) {}
    Value(bool flag) : m_data(flag) {}
    Value(foundation::Date date) : m_data(date) {}
    Value(const foundation::Decimal& number) : m_data(number) {}
    Value(const QByteArray& data) : m_data(data) {}

    static Value null() { return Value(); }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_data); }
    // The type of a present value; none for NULL.
    std::optional<AttributeType> type() const;

    // The content when the value has that type, otherwise none.
    std::optional<QString> text() const;
    std::optional<std::int64_t> integer() const;
    std::optional<bool> boolean() const;
    std::optional<foundation::Date> date() const;
    std::optional<foundation::Decimal> decimal() const;
    std::optional<QByteArray> binary() const;

    // Pointers to the content, for hot paths that must not copy.
    const QString* textIf() const { return std::get_if<QString>(&m_data); }
    const foundation::Decimal* decimalIf() const {
        return std::get_if<foundation::Decimal>(&m_data);
    }

    // A readable form: nil, "quoted text", 42, true, 2024-03-01 10:00:00 +0000,
    // 12.5, <0a1b2c>.
    QString description() const;

    bool operator==(const Value& other) const = default;

private:
    std::variant<std::monostate, QString, std::int64_t, bool, foundation::Date, foundation::Decimal,
                 QByteArray>
        m_data;
};

// Orders two present values of the same type as the store's SQL does: texts
// by Unicode code points (SQLite's binary order of UTF-8), numbers, dates
// and decimals by value, Booleans false before true, data bytewise. Answers
// <0, 0 or >0. Values of different types order by type; NULL orders first.
int compareValues(const Value& left, const Value& right);

}  // namespace objectstore
