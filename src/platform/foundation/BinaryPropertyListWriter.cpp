#include "platform/foundation/BinaryPropertyListWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

enum class TextForm : unsigned char { ascii, utf16 };

// One object of the file, in the order of the offset table.
struct Object {
    PlistValue::Kind kind;
    TextForm form = TextForm::ascii;
    bool key = false;              // a dictionary's key, never shared with a text
    std::uint32_t hash = 0;        // shared objects: scalars, texts and keys
    std::uint64_t bits = 0;        // Boolean, integer, real, date
    const void* source = nullptr;  // the QString of a text or key, the QByteArray of data
    size_t firstReference = 0;     // container: its references in the reference list
    size_t references = 0;

    const QString& text() const { return *static_cast<const QString*>(source); }
    const QByteArray& data() const { return *static_cast<const QByteArray*>(source); }
    bool sameAs(const Object& other) const {
        if (kind != other.kind || key != other.key || hash != other.hash) return false;
        return kind == PlistValue::Kind::text ? text() == other.text() : bits == other.bits;
    }
};

std::uint32_t mixed(std::uint64_t bits) {
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    return static_cast<std::uint32_t>(bits);
}

class Writer {
public:
    bool add(const PlistValue& value) { return addValue(value).has_value(); }

    QByteArray bytes() const {
        const std::uint64_t count = m_objects.size();
        const int referenceSize = neededBytes(count);
        const size_t bound = sizeBound(referenceSize);
        QByteArray out(static_cast<qsizetype>(bound), Qt::Uninitialized);
        auto* const begin = reinterpret_cast<unsigned char*>(out.data());
        unsigned char* at = begin;
        std::memcpy(at, "bplist00", 8);
        at += 8;
        std::vector<std::uint64_t> offsets;
        offsets.reserve(m_objects.size());
        for (const Object& object : m_objects) {
            offsets.push_back(static_cast<std::uint64_t>(at - begin));
            at = writeObject(at, object, referenceSize);
        }
        const auto tableOffset = static_cast<std::uint64_t>(at - begin);
        const int offsetSize = neededBytes(tableOffset);
        for (std::uint64_t offset : offsets) {
            at = putBigEndian(at, offset, offsetSize);
        }
        std::memset(at, 0, 6);
        at[6] = static_cast<unsigned char>(offsetSize);
        at[7] = static_cast<unsigned char>(referenceSize);
        at = putBigEndian(at + 8, count, 8);
        at = putBigEndian(at, 0, 8);  // the top object comes first
        at = putBigEndian(at, tableOffset, 8);
        out.resize(at - begin);
        return out;
    }

private:
    static unsigned char* putBigEndian(unsigned char* at, std::uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i) {
            at[i] = static_cast<unsigned char>(value & 0xff);
            value >>= 8;
        }
        return at + size;
    }

    static unsigned char* putInteger(unsigned char* at, std::uint64_t value) {
        const int size = integerBytes(value);
        *at++ = static_cast<unsigned char>(intMarker | log2Bytes(size));
        return putBigEndian(at, value, size);
    }

    // A marker with its count, the count as an integer object from 15 on.
    static unsigned char* putMarker(unsigned char* at, unsigned char marker, std::uint64_t count) {
        *at++ = static_cast<unsigned char>(marker | (count < 15 ? count : 0x0f));
        return count >= 15 ? putInteger(at, count) : at;
    }

    static size_t markerSize(std::uint64_t count) {
        return count < 15 ? 1 : 2 + static_cast<size_t>(integerBytes(count));
    }

    // At least the size of the file: integers and reals are counted at
    // their widest.
    size_t sizeBound(int referenceSize) const {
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
                    const auto units = static_cast<size_t>(object.text().size());
                    size +=
                        markerSize(units) + (object.form == TextForm::ascii ? units : 2 * units);
                    break;
                }
                case PlistValue::Kind::data: {
                    const auto length = static_cast<size_t>(object.data().size());
                    size += markerSize(length) + length;
                    break;
                }
                case PlistValue::Kind::array:
                case PlistValue::Kind::dictionary:
                    size += markerSize(object.references) + object.references * referenceSize;
                    break;
            }
        }
        return size + m_objects.size() * static_cast<size_t>(neededBytes(size));
    }

    unsigned char* writeObject(unsigned char* at, const Object& object, int referenceSize) const {
        switch (object.kind) {
            case PlistValue::Kind::boolean:
                *at++ = object.bits ? trueMarker : falseMarker;
                return at;
            case PlistValue::Kind::integer:
                return putInteger(at, object.bits);
            case PlistValue::Kind::real: {
                const double value = std::bit_cast<double>(object.bits);
                if (fitsFloat(value)) {
                    *at++ = realMarker | 2;
                    return putBigEndian(at, std::bit_cast<std::uint32_t>(static_cast<float>(value)),
                                        4);
                }
                *at++ = realMarker | 3;
                return putBigEndian(at, object.bits, 8);
            }
            case PlistValue::Kind::date:
                *at++ = dateMarker;
                return putBigEndian(at, object.bits, 8);
            case PlistValue::Kind::text: {
                const QString& text = object.text();
                const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
                const auto count = static_cast<size_t>(text.size());
                if (object.form == TextForm::ascii) {
                    at = putMarker(at, asciiMarker, count);
                    for (size_t i = 0; i < count; ++i) {
                        at[i] = static_cast<unsigned char>(units[i]);
                    }
                    return at + count;
                }
                at = putMarker(at, utf16Marker, count);
                for (size_t i = 0; i < count; ++i) {
                    at[2 * i] = static_cast<unsigned char>(units[i] >> 8);
                    at[2 * i + 1] = static_cast<unsigned char>(units[i] & 0xff);
                }
                return at + 2 * count;
            }
            case PlistValue::Kind::data: {
                const QByteArray& data = object.data();
                at = putMarker(at, dataMarker, static_cast<std::uint64_t>(data.size()));
                if (!data.isEmpty()) {
                    std::memcpy(at, data.constData(), static_cast<size_t>(data.size()));
                }
                return at + data.size();
            }
            case PlistValue::Kind::array:
            case PlistValue::Kind::dictionary: {
                const bool dictionary = object.kind == PlistValue::Kind::dictionary;
                at = putMarker(at, dictionary ? dictionaryMarker : arrayMarker,
                               dictionary ? object.references / 2 : object.references);
                for (size_t i = 0; i < object.references; ++i) {
                    at = putBigEndian(at, m_references[object.firstReference + i], referenceSize);
                }
                return at;
            }
        }
        return at;
    }

    // The index of the object equal to the candidate, which is added when
    // there is none yet. The table is open addressing over the objects.
    std::uint64_t shared(const Object& candidate) {
        if ((m_sharedCount + 1) * 2 > m_slots.size()) {
            grow();
        }
        const size_t mask = m_slots.size() - 1;
        size_t slot = candidate.hash & mask;
        while (m_slots[slot] != 0) {
            const std::uint64_t index = m_slots[slot] - 1;
            if (m_objects[index].sameAs(candidate)) {
                return index;
            }
            slot = (slot + 1) & mask;
        }
        m_objects.push_back(candidate);
        m_slots[slot] = m_objects.size();
        ++m_sharedCount;
        return m_objects.size() - 1;
    }

    void grow() {
        std::vector<std::uint64_t> table(std::max<size_t>(64, 2 * m_slots.size()), 0);
        const size_t mask = table.size() - 1;
        for (const std::uint64_t entry : m_slots) {
            if (entry == 0) continue;
            size_t slot = m_objects[entry - 1].hash & mask;
            while (table[slot] != 0) slot = (slot + 1) & mask;
            table[slot] = entry;
        }
        m_slots = std::move(table);
    }

    std::uint64_t scalar(PlistValue::Kind kind, std::uint64_t bits) {
        Object object{kind};
        object.bits = bits;
        object.hash = mixed(bits ^ (static_cast<std::uint64_t>(kind) << 56));
        return shared(object);
    }

    // The index of the text or key object; absent for texts that are not
    // written here.
    std::optional<std::uint64_t> text(const QString& text, bool key) {
        const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype count = text.size();
        TextForm form = TextForm::ascii;
        std::uint64_t hash = key ? 0x6b6579 : 0x747874;
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t unit = units[i];
            hash = hash * 31 + unit;
            if (unit < 0x80) {
                if (unit == 0) return std::nullopt;
                continue;
            }
            form = TextForm::utf16;
            if (QChar::isHighSurrogate(unit)) {
                if (i + 1 >= count || !QChar::isLowSurrogate(units[i + 1])) {
                    return std::nullopt;
                }
                hash = hash * 31 + units[++i];
            } else if (QChar::isLowSurrogate(unit)) {
                return std::nullopt;
            }
        }
        Object object{PlistValue::Kind::text, form, key};
        object.hash = mixed(hash);
        object.source = &text;
        return shared(object);
    }

    std::optional<std::uint64_t> addValue(const PlistValue& value) {
        switch (value.kind()) {
            case PlistValue::Kind::boolean:
                return scalar(PlistValue::Kind::boolean, *value.toBool() ? 1 : 0);
            case PlistValue::Kind::integer:
                return scalar(PlistValue::Kind::integer,
                              static_cast<std::uint64_t>(*value.toInteger()));
            case PlistValue::Kind::real:
                return scalar(PlistValue::Kind::real,
                              std::bit_cast<std::uint64_t>(*value.toReal()));
            case PlistValue::Kind::date:
                return scalar(
                    PlistValue::Kind::date,
                    std::bit_cast<std::uint64_t>(value.toDate()->timeIntervalSinceReferenceDate()));
            case PlistValue::Kind::text:
                return text(*value.text(), false);
            case PlistValue::Kind::data: {
                // Never shared: libplist shares equal data only when their nodes'
                // addresses fall into one bucket of its table, which is chance.
                Object object{PlistValue::Kind::data};
                object.source = value.data();
                m_objects.push_back(object);
                return m_objects.size() - 1;
            }
            case PlistValue::Kind::array: {
                const PlistArray& items = *value.array();
                const size_t index = m_objects.size();
                const size_t first = m_references.size();
                Object object{PlistValue::Kind::array};
                object.firstReference = first;
                object.references = items.size();
                m_objects.push_back(object);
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
                Object object{PlistValue::Kind::dictionary};
                object.firstReference = first;
                object.references = 2 * count;
                m_objects.push_back(object);
                m_references.resize(first + 2 * count);
                size_t i = 0;
                for (const auto& [key, item] : entries) {
                    const std::optional<std::uint64_t> keyIndex = text(key, true);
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
    std::vector<std::uint64_t> m_slots;  // object index + 1 of each shared object, 0 when free
    size_t m_sharedCount = 0;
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
