#include "platform/foundation/PlistValue.h"

#include <cmath>

namespace foundation {

PlistValue::PlistValue(const QStringList& texts) : m_value(PlistArray{}) {
    auto& items = std::get<PlistArray>(m_value);
    items.reserve(static_cast<size_t>(texts.size()));
    for (const QString& text : texts) {
        items.emplace_back(text);
    }
}

std::optional<bool> PlistValue::toBool() const {
    if (const bool* value = std::get_if<bool>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> PlistValue::toInteger() const {
    if (const auto* value = std::get_if<std::int64_t>(&m_value)) {
        return *value;
    }
    if (const double* value = std::get_if<double>(&m_value)) {
        // 2^63 is exactly representable; anything at or above it is out of range.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(*value) && std::trunc(*value) == *value && *value >= -limit &&
            *value < limit) {
            return static_cast<std::int64_t>(*value);
        }
    }
    return std::nullopt;
}

std::optional<double> PlistValue::toReal() const {
    if (const double* value = std::get_if<double>(&m_value)) {
        return *value;
    }
    if (const auto* value = std::get_if<std::int64_t>(&m_value)) {
        return static_cast<double>(*value);
    }
    return std::nullopt;
}

std::optional<QString> PlistValue::toText() const {
    if (const auto* value = std::get_if<QString>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<QByteArray> PlistValue::toData() const {
    if (const auto* value = std::get_if<QByteArray>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<Date> PlistValue::toDate() const {
    if (const auto* value = std::get_if<Date>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<QStringList> PlistValue::toStringList() const {
    const PlistArray* items = array();
    if (!items) {
        return std::nullopt;
    }
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(items->size()));
    for (const PlistValue& item : *items) {
        const auto* text = std::get_if<QString>(&item.m_value);
        if (!text) {
            return std::nullopt;
        }
        texts.append(*text);
    }
    return texts;
}

const PlistValue* PlistValue::value(const QString& key) const {
    const PlistDictionary* entries = dictionary();
    if (!entries) {
        return nullptr;
    }
    const auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

int PlistValue::depth() const {
    int deepest = 0;
    if (const PlistArray* items = array()) {
        for (const PlistValue& item : *items) {
            deepest = std::max(deepest, item.depth());
        }
        return deepest + 1;
    }
    if (const PlistDictionary* entries = dictionary()) {
        for (const auto& [key, item] : *entries) {
            deepest = std::max(deepest, item.depth());
        }
        return deepest + 1;
    }
    return 0;
}

QString PlistValue::kindName(Kind kind) {
    switch (kind) {
    case Kind::boolean: return QStringLiteral("Boolean");
    case Kind::integer: return QStringLiteral("integer");
    case Kind::real: return QStringLiteral("real");
    case Kind::text: return QStringLiteral("text");
    case Kind::data: return QStringLiteral("data");
    case Kind::date: return QStringLiteral("date");
    case Kind::array: return QStringLiteral("array");
    case Kind::dictionary: return QStringLiteral("dictionary");
    }
    return {};
}

}  // namespace foundation
