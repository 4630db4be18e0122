#include "platform/objectstore/Value.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace objectstore {

QString attributeTypeName(AttributeType type) {
    switch (type) {
        case AttributeType::text:
            return QStringLiteral("text");
        case AttributeType::integer64:
            return QStringLiteral("int64");
        case AttributeType::boolean:
            return QStringLiteral("Boolean");
        case AttributeType::date:
            return QStringLiteral("date");
        case AttributeType::decimal:
            return QStringLiteral("decimal");
        case AttributeType::binary:
            return QStringLiteral("binary");
    }
    return QStringLiteral("unknown");
}

std::optional<AttributeType> Value::type() const {
    switch (m_data.index()) {
        case 1:
            return AttributeType::text;
        case 2:
            return AttributeType::integer64;
        case 3:
            return AttributeType::boolean;
        case 4:
            return AttributeType::date;
        case 5:
            return AttributeType::decimal;
        case 6:
            return AttributeType::binary;
        default:
            return std::nullopt;
    }
}

namespace {
template <typename T, typename Variant>
std::optional<T> getOptional(const Variant& data) {
    if (const T* value = std::get_if<T>(&data)) {
        return *value;
    }
    return std::nullopt;
}
}  // namespace

std::optional<QString> Value::text() const { return getOptional<QString>(m_data); }
std::optional<std::int64_t> Value::integer() const { return getOptional<std::int64_t>(m_data); }
std::optional<bool> Value::boolean() const { return getOptional<bool>(m_data); }
std::optional<foundation::Date> Value::date() const {
    return getOptional<foundation::Date>(m_data);
}
std::optional<foundation::Decimal> Value::decimal() const {
    return getOptional<foundation::Decimal>(m_data);
}
std::optional<QByteArray> Value::binary() const { return getOptional<QByteArray>(m_data); }

namespace {

// UTF-16 units compared in code-point order: surrogates move above U+FFFF's
// neighbours so that the order equals that of UTF-8 bytes.
int compareTextsByCodePoint(const QString& left, const QString& right) {
    const qsizetype length = std::min(left.size(), right.size());
    const char16_t* a = reinterpret_cast<const char16_t*>(left.constData());
    const char16_t* b = reinterpret_cast<const char16_t*>(right.constData());
    for (qsizetype index = 0; index < length; ++index) {
        char16_t x = a[index];
        char16_t y = b[index];
        if (x == y) {
            continue;
        }
        if (x >= 0xD800 && y >= 0xD800) {
            auto fixup = [](char16_t unit) -> char16_t {
                return unit >= 0xE000 ? static_cast<char16_t>(unit - 0x800)
                                      : static_cast<char16_t>(unit + 0x2000);
            };
            x = fixup(x);
            y = fixup(y);
        }
        return x < y ? -1 : 1;
    }
    return left.size() < right.size() ? -1 : (left.size() > right.size() ? 1 : 0);
}

template <typename T>
int threeWay(const T& left, const T& right) {
    return left < right ? -1 : (right < left ? 1 : 0);
}

}  // namespace

int compareValues(const Value& left, const Value& right) {
    const std::optional<AttributeType> leftType = left.type();
    const std::optional<AttributeType> rightType = right.type();
    if (!leftType || !rightType || *leftType != *rightType) {
        const int l = leftType ? static_cast<int>(*leftType) + 1 : 0;
        const int r = rightType ? static_cast<int>(*rightType) + 1 : 0;
        return threeWay(l, r);
    }
    switch (*leftType) {
        case AttributeType::text:
            return compareTextsByCodePoint(*left.textIf(), *right.textIf());
        case AttributeType::integer64:
            return threeWay(*left.integer(), *right.integer());
        case AttributeType::boolean:
            return threeWay(*left.boolean(), *right.boolean());
        case AttributeType::date:
            return threeWay(left.date()->timeIntervalSinceReferenceDate(),
                            right.date()->timeIntervalSinceReferenceDate());
        case AttributeType::decimal: {
            const std::strong_ordering order = *left.decimalIf() <=> *right.decimalIf();
            return order < 0 ? -1 : (order > 0 ? 1 : 0);
        }
        case AttributeType::binary: {
            const QByteArray a = *left.binary();
            const QByteArray b = *right.binary();
            return threeWay(a, b);
        }
    }
    return 0;
}

QString Value::description() const {
    switch (m_data.index()) {
        case 1: {
            QString text = std::get<QString>(m_data);
            text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            text.replace(QLatin1Char('"'), QLatin1String("\\\""));
            return QLatin1Char('"') + text + QLatin1Char('"');
        }
        case 2:
            return QString::number(std::get<std::int64_t>(m_data));
        case 3:
            return std::get<bool>(m_data) ? QStringLiteral("true") : QStringLiteral("false");
        case 4: {
            // A date another machine sent can be any double: only one whose
            // milliseconds fit in 64 bits is converted.
            const double milliseconds =
                std::floor(std::get<foundation::Date>(m_data).timeIntervalSince1970() * 1000.0);
            constexpr double end = 9223372036854775808.0;  // 2^63
            if (!(milliseconds >= -end && milliseconds < end)) {
                return QStringLiteral("invalid date");
            }
            const QDateTime moment =
                QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::UTC);
            if (!moment.isValid()) {
                return QStringLiteral("invalid date");
            }
            return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                   QStringLiteral(" +0000");
        }
        case 5:
            return QString::fromStdString(std::get<foundation::Decimal>(m_data).toString());
        case 6: {
            const QByteArray& data = std::get<QByteArray>(m_data);
            constexpr int shown = 32;
            QString hex = QString::fromLatin1(data.left(shown).toHex());
            if (data.size() > shown) {
                hex += QStringLiteral("...");
            }
            return QLatin1Char('<') + hex + QLatin1Char('>');
        }
        default:
            return QStringLiteral("nil");
    }
}

}  // namespace objectstore
