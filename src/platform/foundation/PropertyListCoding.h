#pragma once

// Records to property lists and back.
//
// A record type T is codable when it provides
//
//     PlistValue toPropertyList() const;          // or std::optional<PlistValue>
//     static std::optional<T> fromPropertyList(const PlistValue& value);
//
// and usually builds both with the keyed containers below, one line a field:
//
//     PlistValue toPropertyList() const {
//         PlistKeyedEncoder fields;
//         fields.encode("title", title);
//         fields.encodeIfPresent("startDate", startDate);   // std::optional field
//         return fields.value();
//     }
//     static std::optional<Record> fromPropertyList(const PlistValue& value) {
//         PlistKeyedDecoder fields(value);
//         Record record;
//         record.title = fields.decode<QString>("title");              // required
//         record.startDate = fields.decodeIfPresent<Date>("startDate"); // optional
//         return fields.finish(std::move(record));
//     }
//
// A required field that is missing, or any field of the wrong kind, fails the
// whole decode. Field types are coded by PlistCoding<T>: Booleans, integers
// (range-checked), reals, texts, bytes, dates (as property-list dates),
// decimals (as their text), text lists, vectors and optionals of codable
// types, nested records and raw PlistValues. Enumerations stored by a code
// specialise PlistCoding themselves.
//
// PropertyListEncoder writes the binary format by default; PropertyListDecoder
// reads every format.

#include "platform/foundation/DateInterval.h"
#include "platform/foundation/Decimal.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <cmath>
#include <concepts>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace foundation {

template <class T>
concept PropertyListCodable = requires(const T& record, const PlistValue& value) {
    { record.toPropertyList() } -> std::convertible_to<std::optional<PlistValue>>;
    { T::fromPropertyList(value) } -> std::same_as<std::optional<T>>;
};

// How one field type is written and read. Specialise it for own types.
template <class T>
struct PlistCoding;

template <class T>
concept PlistCodable = requires(const T& field, const PlistValue& value) {
    { PlistCoding<T>::encode(field) } -> std::same_as<std::optional<PlistValue>>;
    { PlistCoding<T>::decode(value) } -> std::same_as<std::optional<T>>;
};

template <>
struct PlistCoding<bool> {
    static std::optional<PlistValue> encode(bool field) { return PlistValue(field); }
    static std::optional<bool> decode(const PlistValue& value) { return value.toBool(); }
};

template <std::integral T>
    requires(!std::same_as<T, bool>)
struct PlistCoding<T> {
    static std::optional<PlistValue> encode(T field) {
        if (!std::in_range<std::int64_t>(field)) {
            return std::nullopt;
        }
        return PlistValue(static_cast<std::int64_t>(field));
    }
    static std::optional<T> decode(const PlistValue& value) {
        const std::optional<std::int64_t> number = value.toInteger();
        if (!number || !std::in_range<T>(*number)) {
            return std::nullopt;
        }
        return static_cast<T>(*number);
    }
};

template <>
struct PlistCoding<double> {
    static std::optional<PlistValue> encode(double field) { return PlistValue(field); }
    static std::optional<double> decode(const PlistValue& value) { return value.toReal(); }
};

template <>
struct PlistCoding<QString> {
    static std::optional<PlistValue> encode(const QString& field) { return PlistValue(field); }
    static std::optional<QString> decode(const PlistValue& value) { return value.toText(); }
};

template <>
struct PlistCoding<QByteArray> {
    static std::optional<PlistValue> encode(const QByteArray& field) { return PlistValue(field); }
    static std::optional<QByteArray> decode(const PlistValue& value) { return value.toData(); }
};

template <>
struct PlistCoding<Date> {
    static std::optional<PlistValue> encode(Date field) { return PlistValue(field); }
    static std::optional<Date> decode(const PlistValue& value) { return value.toDate(); }
};

// Decimals travel as their locale-independent text ("12.5"); NaN cannot.
template <>
struct PlistCoding<Decimal> {
    static std::optional<PlistValue> encode(const Decimal& field) {
        if (field.isNaN()) {
            return std::nullopt;
        }
        return PlistValue(QString::fromStdString(field.toString()));
    }
    static std::optional<Decimal> decode(const PlistValue& value) {
        const std::optional<QString> text = value.toText();
        if (!text) {
            return std::nullopt;
        }
        return Decimal::parse(text->toStdString());
    }
};

template <>
struct PlistCoding<QStringList> {
    static std::optional<PlistValue> encode(const QStringList& field) { return PlistValue(field); }
    static std::optional<QStringList> decode(const PlistValue& value) {
        return value.toStringList();
    }
};

template <>
struct PlistCoding<PlistValue> {
    static std::optional<PlistValue> encode(const PlistValue& field) { return field; }
    static std::optional<PlistValue> decode(const PlistValue& value) { return value; }
};

template <PropertyListCodable T>
struct PlistCoding<T> {
    static std::optional<PlistValue> encode(const T& field) { return field.toPropertyList(); }
    static std::optional<T> decode(const PlistValue& value) { return T::fromPropertyList(value); }
};

template <PlistCodable T>
struct PlistCoding<std::vector<T>> {
    static std::optional<PlistValue> encode(const std::vector<T>& field) {
        PlistArray items;
        items.reserve(field.size());
        for (const T& element : field) {
            std::optional<PlistValue> item = PlistCoding<T>::encode(element);
            if (!item) {
                return std::nullopt;
            }
            items.push_back(std::move(*item));
        }
        return PlistValue(std::move(items));
    }
    static std::optional<std::vector<T>> decode(const PlistValue& value) {
        const PlistArray* items = value.array();
        if (!items) {
            return std::nullopt;
        }
        std::vector<T> elements;
        elements.reserve(items->size());
        for (const PlistValue& item : *items) {
            std::optional<T> element = PlistCoding<T>::decode(item);
            if (!element) {
                return std::nullopt;
            }
            elements.push_back(std::move(*element));
        }
        return elements;
    }
};

// Builds the dictionary of a record, one field at a time. A field that cannot
// be encoded makes value() absent.
class PlistKeyedEncoder {
public:
    template <PlistCodable T>
    void encode(const QString& key, const T& field) {
        std::optional<PlistValue> item = PlistCoding<T>::encode(field);
        if (!item) {
            m_failed = true;
            return;
        }
        m_entries.insert_or_assign(key, std::move(*item));
    }
    template <PlistCodable T>
    void encode(const char* key, const T& field) {
        encode(QString::fromUtf8(key), field);
    }

    // An absent field leaves no entry.
    template <PlistCodable T>
    void encodeIfPresent(const QString& key, const std::optional<T>& field) {
        if (field) {
            encode(key, *field);
        }
    }
    template <PlistCodable T>
    void encodeIfPresent(const char* key, const std::optional<T>& field) {
        encodeIfPresent(QString::fromUtf8(key), field);
    }

    bool ok() const { return !m_failed; }
    std::optional<PlistValue> value() const {
        if (m_failed) {
            return std::nullopt;
        }
        return PlistValue(m_entries);
    }

private:
    PlistDictionary m_entries;
    bool m_failed = false;
};

// Reads the fields of a record from its dictionary. Any failure (no
// dictionary, a required field missing, a field of the wrong kind) is
// remembered, and finish() then answers absent.
class PlistKeyedDecoder {
public:
    explicit PlistKeyedDecoder(const PlistValue& value)
        : m_entries(value.dictionary()), m_failed(!m_entries) {}

    bool contains(const QString& key) const {
        return m_entries && m_entries->find(key) != m_entries->end();
    }

    // A required field: missing or of the wrong kind fails the decode and
    // answers T's default.
    template <PlistCodable T>
        requires std::default_initializable<T>
    T decode(const QString& key) {
        std::optional<T> field = decodeIfPresent<T>(key);
        if (!field) {
            m_failed = true;
            return T{};
        }
        return std::move(*field);
    }
    template <PlistCodable T>
        requires std::default_initializable<T>
    T decode(const char* key) {
        std::optional<T> field = decodeIfPresent<T>(key);
        if (!field) {
            m_failed = true;
            return T{};
        }
        return std::move(*field);
    }

    // An optional field: missing answers absent; present with the wrong kind
    // fails the decode.
    template <PlistCodable T>
    std::optional<T> decodeIfPresent(const QString& key) {
        if (!m_entries) {
            return std::nullopt;
        }
        const auto found = m_entries->find(key);
        if (found == m_entries->end()) {
            return std::nullopt;
        }
        std::optional<T> field = PlistCoding<T>::decode(found->second);
        if (!field) {
            m_failed = true;
        }
        return field;
    }

    // A short ASCII key is looked up as a text over a buffer on the stack:
    // records of thousands of fields would otherwise make a text per field.
    template <PlistCodable T>
    std::optional<T> decodeIfPresent(const char* key) {
        char16_t units[48];
        qsizetype length = 0;
        for (; key[length] != '\0'; ++length) {
            if (length == qsizetype(std::size(units)) ||
                static_cast<unsigned char>(key[length]) >= 0x80) {
                return decodeIfPresent<T>(QString::fromUtf8(key));
            }
            units[length] = char16_t(key[length]);
        }
        return decodeIfPresent<T>(
            QString::fromRawData(reinterpret_cast<const QChar*>(units), length));
    }

    bool ok() const { return !m_failed; }

    template <class T>
    std::optional<std::decay_t<T>> finish(T&& record) const {
        if (m_failed) {
            return std::nullopt;
        }
        return std::optional<std::decay_t<T>>(std::forward<T>(record));
    }

private:
    const PlistDictionary* m_entries;
    bool m_failed;
};

class PropertyListEncoder {
public:
    template <PlistCodable T>
    static std::optional<QByteArray> encode(const T& value,
                                            PlistFormat format = PlistFormat::binary) {
        const std::optional<PlistValue> tree = PlistCoding<T>::encode(value);
        if (!tree) {
            return std::nullopt;
        }
        return PropertyListSerialization::encode(*tree, format);
    }
};

class PropertyListDecoder {
public:
    template <PlistCodable T>
    static std::optional<T> decode(const QByteArray& bytes) {
        const std::optional<PlistValue> tree = PropertyListSerialization::decode(bytes);
        if (!tree) {
            return std::nullopt;
        }
        return PlistCoding<T>::decode(*tree);
    }
};

// A date interval as {"start": date, "duration": seconds}; a start that is
// not finite or a negative duration does not decode.
template <>
struct PlistCoding<DateInterval> {
    static std::optional<PlistValue> encode(const DateInterval& interval) {
        PlistKeyedEncoder fields;
        fields.encode("start", interval.start());
        fields.encode("duration", interval.duration());
        return fields.value();
    }
    static std::optional<DateInterval> decode(const PlistValue& value) {
        PlistKeyedDecoder fields(value);
        const Date start = fields.decode<Date>("start");
        const double duration = fields.decode<double>("duration");
        if (!fields.ok() || !start.isFinite() || !std::isfinite(duration) || duration < 0.0) {
            return std::nullopt;
        }
        return DateInterval::checked(start, start + duration);
    }
};

}  // namespace foundation
