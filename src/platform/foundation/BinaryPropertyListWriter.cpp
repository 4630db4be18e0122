#include "platform/foundation/BinaryPropertyListWriter.h"

#include <QHashFunctions>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace foundation {

namespace {

constexpr unsigned char falseMarker = 0x08;
constexpr unsigned char trueMarker = 0x09;
constexpr unsigned char intMarker = 0x10;
constexpr unsigned char realMarker = 0x20;
constexpr unsigned char dateMarker = 0x33;
constexpr unsigned char dataMarker = 0x40;
constexpr unsigned char asciiMarker = 0x50;
constexpr unsigned char utf16Marker = 0x60;
constexpr unsigned char arrayMarker = 0xA0;
constexpr unsigned char dictionaryMarker = 0xD0;
constexpr size_t trailerSize = 32;

// The bytes a reference, an offset or a count takes: 1, 2, 3, 4 or 8.
int neededBytes(std::uint64_t value) {
    if (value < (std::uint64_t{1} << 8)) return 1;
    if (value < (std::uint64_t{1} << 16)) return 2;
    if (value < (std::uint64_t{1} << 24)) return 3;
    if (value < (std::uint64_t{1} << 32)) return 4;
    return 8;
}

// An integer object takes 1, 2, 4 or 8 bytes.
int integerBytes(std::uint64_t value) {
    const int bytes = neededBytes(value);
    return bytes == 3 ? 4 : bytes;
}

int log2Bytes(int bytes) { return bytes == 8 ? 3 : bytes == 4 ? 2 : bytes == 2 ? 1 : 0; }

// A real is written as a float when the float holds it exactly.
bool fitsFloat(double value) {
    if (std::isnan(value)) return false;
    if (std::isinf(value)) return true;
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    return static_cast<double>(static_cast<float>(value)) == value;
}

struct ViewHash {
    size_t operator()(QStringView text) const { return qHash(text); }
    size_t operator()(QByteArrayView bytes) const { return qHash(bytes); }
};

enum class TextForm : unsigned char { ascii, utf16 };

// One object of the file, in the order of the offset table.
struct Object {
    PlistValue::Kind kind;
    TextForm form = TextForm::ascii;
    std::uint64_t bits = 0;        // Boolean, integer, real, date
    const QString* text = nullptr;  // text or key
    const QByteArray* data = nullptr;
    size_t firstReference = 0;  // container: its references in the reference list
    size_t references = 0;
};

class Writer {
public:
    bool add(const PlistValue& value) { return addValue(value).has_value(); }

    QByteArray bytes() const {
        const std::uint64_t count = m_objects.size();
        const int referenceSize = neededBytes(count);
        QByteArray out;
        out.reserve(static_cast<qsizetype>(estimatedSize(referenceSize)));
        out.append("bplist00", 8);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(m_objects.size());
        for (const Object& object : m_objects) {
            offsets.push_back(static_cast<std::uint64_t>(out.size()));
            writeObject(out, object, referenceSize);
        }
        const auto tableOffset = static_cast<std::uint64_t>(out.size());
        const int offsetSize = neededBytes(tableOffset);
        for (std::uint64_t offset : offsets) {
            appendBigEndian(out, offset, offsetSize);
        }
        char trailer[trailerSize] = {};
        trailer[6] = static_cast<char>(offsetSize);
        trailer[7] = static_cast<char>(referenceSize);
        out.append(trailer, 8);
        appendBigEndian(out, count, 8);
        appendBigEndian(out, 0, 8);  // the top object comes first
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

private:
    static void appendBigEndian(QByteArray& out, std::uint64_t value, int size) {
        char bytes[8];
        for (int i = size - 1; i >= 0; --i) {
            bytes[i] = static_cast<char>(value & 0xff);
            value >>= 8;
        }
        out.append(bytes, size);
    }

    static void appendInteger(QByteArray& out, std::uint64_t value) {
        const int size = integerBytes(value);
        out.append(static_cast<char>(intMarker | log2Bytes(size)));
        appendBigEndian(out, value, size);
    }

    // A marker with its count, the count as an integer object from 15 on.
    static void appendMarker(QByteArray& out, unsigned char marker, std::uint64_t count) {
        out.append(static_cast<char>(marker | (count < 15 ? count : 0x0f)));
        if (count >= 15) {
            appendInteger(out, count);
        }
    }

    static size_t markerSize(std::uint64_t count) {
        return count < 15 ? 1 : 2 + static_cast<size_t>(integerBytes(count));
    }

    size_t estimatedSize(int referenceSize) const {
        size_t size = 8 + trailerSize;
        for (const Object& object : m_objects) {
            switch (object.kind) {
            case PlistValue::Kind::boolean:
                size += 1;
                break;
            case PlistValue::Kind::integer:
            case PlistValue::Kind::real:
            case PlistValue::Kind::date:
                size += 9;
                break;
            case PlistValue::Kind::text: {
                const auto units = static_cast<size_t>(object.text->size());
                size += markerSize(units) + (object.form == TextForm::ascii ? units : 2 * units);
                break;
            }
            case PlistValue::Kind::data:
                size += markerSize(static_cast<size_t>(object.data->size())) +
                        static_cast<size_t>(object.data->size());
                break;
            case PlistValue::Kind::array:
            case PlistValue::Kind::dictionary:
                size += markerSize(object.references) + object.references * referenceSize;
                break;
            }
        }
        return size + m_objects.size() * static_cast<size_t>(neededBytes(size));
    }

    void writeObject(QByteArray& out, const Object& object, int referenceSize) const {
        switch (object.kind) {
        case PlistValue::Kind::boolean:
            out.append(static_cast<char>(object.bits ? trueMarker : falseMarker));
            return;
        case PlistValue::Kind::integer:
            appendInteger(out, object.bits);
            return;
        case PlistValue::Kind::real: {
            const double value = std::bit_cast<double>(object.bits);
            if (fitsFloat(value)) {
                out.append(static_cast<char>(realMarker | 2));
                appendBigEndian(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
            } else {
                out.append(static_cast<char>(realMarker | 3));
                appendBigEndian(out, object.bits, 8);
            }
            return;
        }
        case PlistValue::Kind::date:
            out.append(static_cast<char>(dateMarker));
            appendBigEndian(out, object.bits, 8);
            return;
        case PlistValue::Kind::text: {
            const QString& text = *object.text;
            appendMarker(out, object.form == TextForm::ascii ? asciiMarker : utf16Marker,
                         static_cast<std::uint64_t>(text.size()));
            if (object.form == TextForm::ascii) {
                const qsizetype start = out.size();
                out.resize(start + text.size());
                char* bytes = out.data() + start;
                for (qsizetype i = 0; i < text.size(); ++i) {
                    bytes[i] = static_cast<char>(text[i].unicode());
                }
            } else {
                const qsizetype start = out.size();
                out.resize(start + 2 * text.size());
                char* bytes = out.data() + start;
                for (qsizetype i = 0; i < text.size(); ++i) {
                    const char16_t unit = text[i].unicode();
                    bytes[2 * i] = static_cast<char>(unit >> 8);
                    bytes[2 * i + 1] = static_cast<char>(unit & 0xff);
                }
            }
            return;
        }
        case PlistValue::Kind::data:
            appendMarker(out, dataMarker, static_cast<std::uint64_t>(object.data->size()));
            out.append(*object.data);
            return;
        case PlistValue::Kind::array:
        case PlistValue::Kind::dictionary: {
            const bool dictionary = object.kind == PlistValue::Kind::dictionary;
            appendMarker(out, dictionary ? dictionaryMarker : arrayMarker,
                         dictionary ? object.references / 2 : object.references);
            for (size_t i = 0; i < object.references; ++i) {
                appendBigEndian(out, m_references[object.firstReference + i], referenceSize);
            }
            return;
        }
        }
    }

    // The index of the object that writes the scalar, added when it is new.
    std::uint64_t scalar(PlistValue::Kind kind, std::uint64_t bits,
                         std::unordered_map<std::uint64_t, std::uint64_t>& known) {
        const auto [found, added] = known.try_emplace(bits, m_objects.size());
        if (added) {
            m_objects.push_back(Object{kind, TextForm::ascii, bits});
        }
        return found->second;
    }

    // The index of the text or key object, added when it is new; absent for
    // texts that are not written here.
    std::optional<std::uint64_t> text(
        const QString& text, std::unordered_map<QStringView, std::uint64_t, ViewHash>& known) {
        const auto found = known.find(QStringView(text));
        if (found != known.end()) {
            return found->second;
        }
        TextForm form = TextForm::ascii;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            if (unit == 0) {
                return std::nullopt;
            }
            if (unit < 0x80) {
                continue;
            }
            form = TextForm::utf16;
            if (QChar::isHighSurrogate(unit)) {
                if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode())) {
                    return std::nullopt;
                }
                ++i;
            } else if (QChar::isLowSurrogate(unit)) {
                return std::nullopt;
            }
        }
        const std::uint64_t index = m_objects.size();
        Object object{PlistValue::Kind::text, form};
        object.text = &text;
        m_objects.push_back(object);
        known.emplace(QStringView(text), index);
        return index;
    }

    std::optional<std::uint64_t> addValue(const PlistValue& value) {
        switch (value.kind()) {
        case PlistValue::Kind::boolean: {
            const bool flag = *value.toBool();
            std::optional<std::uint64_t>& known = flag ? m_true : m_false;
            if (!known) {
                known = m_objects.size();
                m_objects.push_back(Object{PlistValue::Kind::boolean, TextForm::ascii, flag});
            }
            return known;
        }
        case PlistValue::Kind::integer:
            return scalar(PlistValue::Kind::integer,
                          static_cast<std::uint64_t>(*value.toInteger()), m_integers);
        case PlistValue::Kind::real:
            return scalar(PlistValue::Kind::real, std::bit_cast<std::uint64_t>(*value.toReal()),
                          m_reals);
        case PlistValue::Kind::date:
            return scalar(PlistValue::Kind::date,
                          std::bit_cast<std::uint64_t>(
                              value.toDate()->timeIntervalSinceReferenceDate()),
                          m_dates);
        case PlistValue::Kind::text:
            return text(*value.text(), m_texts);
        case PlistValue::Kind::data: {
            // Never shared: libplist shares equal data only when their nodes'
            // addresses fall into one bucket of its table, which is chance.
            Object object{PlistValue::Kind::data};
            object.data = value.data();
            m_objects.push_back(object);
            return m_objects.size() - 1;
        }
        case PlistValue::Kind::array: {
            const PlistArray& items = *value.array();
            const size_t index = m_objects.size();
            const size_t first = m_references.size();
            m_objects.push_back(Object{PlistValue::Kind::array});
            m_objects.back().firstReference = first;
            m_objects.back().references = items.size();
            m_references.resize(first + items.size());
            for (size_t i = 0; i < items.size(); ++i) {
                const std::optional<std::uint64_t> item = addValue(items[i]);
                if (!item) return std::nullopt;
                m_references[first + i] = *item;
            }
            return index;
        }
        case PlistValue::Kind::dictionary: {
            const PlistDictionary& entries = *value.dictionary();
            const size_t index = m_objects.size();
            const size_t first = m_references.size();
            const size_t count = entries.size();
            m_objects.push_back(Object{PlistValue::Kind::dictionary});
            m_objects.back().firstReference = first;
            m_objects.back().references = 2 * count;
            m_references.resize(first + 2 * count);
            size_t i = 0;
            for (const auto& [key, item] : entries) {
                const std::optional<std::uint64_t> keyIndex = text(key, m_keys);
                if (!keyIndex) return std::nullopt;
                m_references[first + i] = *keyIndex;
                const std::optional<std::uint64_t> itemIndex = addValue(item);
                if (!itemIndex) return std::nullopt;
                m_references[first + count + i] = *itemIndex;
                ++i;
            }
            return index;
        }
        }
        return std::nullopt;
    }

    std::vector<Object> m_objects;
    std::vector<std::uint64_t> m_references;
    std::optional<std::uint64_t> m_true;
    std::optional<std::uint64_t> m_false;
    std::unordered_map<std::uint64_t, std::uint64_t> m_integers;
    std::unordered_map<std::uint64_t, std::uint64_t> m_reals;
    std::unordered_map<std::uint64_t, std::uint64_t> m_dates;
    std::unordered_map<QStringView, std::uint64_t, ViewHash> m_texts;
    std::unordered_map<QStringView, std::uint64_t, ViewHash> m_keys;
};

}  // namespace

std::optional<QByteArray> BinaryPropertyListWriter::write(const PlistValue& value) {
    Writer writer;
    if (!writer.add(value)) {
        return std::nullopt;
    }
    return writer.bytes();
}

}  // namespace foundation
