#pragma once

// One property-list value: a Boolean, a 64-bit integer, a real, a text, a
// byte buffer, a date, an array or a dictionary with text keys. Dictionaries
// keep their keys sorted, so the same tree always serialises to the same
// bytes. A default-constructed value is an empty dictionary.

#include "platform/foundation/Date.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace foundation {

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<QString, PlistValue>;

class PlistValue {
public:
    enum class Kind { boolean, integer, real, text, data, date, array, dictionary };

    PlistValue() : m_value(PlistDictionary{}) {}
    PlistValue(bool value) : m_value(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    PlistValue(T value) : m_value(static_cast<std::int64_t>(value)) {}
    PlistValue(double value) : m_value(value) {}
    PlistValue(const QString& value) : m_value(value) {}
    PlistValue(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}
    PlistValue(const QByteArray& value) : m_value(value) {}
    PlistValue(Date value) : m_value(value) {}
    PlistValue(PlistArray value) : m_value(std::move(value)) {}
    PlistValue(PlistDictionary value) : m_value(std::move(value)) {}
    // An array of texts.
    PlistValue(const QStringList& texts);
    // Any other pointer would silently become a Boolean.
    template <class T>
    PlistValue(T*) = delete;

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isBoolean() const { return kind() == Kind::boolean; }
    bool isInteger() const { return kind() == Kind::integer; }
    bool isReal() const { return kind() == Kind::real; }
    bool isText() const { return kind() == Kind::text; }
    bool isData() const { return kind() == Kind::data; }
    bool isDate() const { return kind() == Kind::date; }
    bool isArray() const { return kind() == Kind::array; }
    bool isDictionary() const { return kind() == Kind::dictionary; }

    // Typed reads: absent when the value is of another kind. A real reads as an
    // integer only when it is whole and in range; an integer reads as a real.
    std::optional<bool> toBool() const;
    std::optional<std::int64_t> toInteger() const;
    std::optional<double> toReal() const;
    std::optional<QString> toText() const;
    std::optional<QByteArray> toData() const;
    std::optional<Date> toDate() const;
    // An array whose elements are all texts.
    std::optional<QStringList> toStringList() const;

    const QString* text() const { return std::get_if<QString>(&m_value); }
    const QByteArray* data() const { return std::get_if<QByteArray>(&m_value); }
    const PlistArray* array() const { return std::get_if<PlistArray>(&m_value); }
    PlistArray* array() { return std::get_if<PlistArray>(&m_value); }
    const PlistDictionary* dictionary() const { return std::get_if<PlistDictionary>(&m_value); }
    PlistDictionary* dictionary() { return std::get_if<PlistDictionary>(&m_value); }

    // The entry of a dictionary, or null when this is no dictionary or has no
    // such entry.
    const PlistValue* value(const QString& key) const;

    // Containers nested inside this value, counting this one (0 for a scalar).
    int depth() const;

    bool operator==(const PlistValue& other) const { return m_value == other.m_value; }

    static QString kindName(Kind kind);

private:
    std::variant<bool, std::int64_t, double, QString, QByteArray, Date, PlistArray, PlistDictionary>
        m_value;
};

}  // namespace foundation
