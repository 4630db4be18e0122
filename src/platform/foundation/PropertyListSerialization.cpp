#include "platform/foundation/PropertyListSerialization.h"

#include "platform/foundation/BinaryPropertyListWriter.h"

#include <plist/plist.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace foundation {

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Bytes larger than this are not property lists this application reads.
constexpr qsizetype maxInputSize = 256 * 1024 * 1024;

constexpr char binaryMagic[] = "bplist00";
constexpr size_t binaryMagicSize = 8;
constexpr size_t trailerSize = 32;
constexpr unsigned char dateMarker = 0x33;  // date object: type 3, 8-byte double

std::uint64_t readBigEndian(const unsigned char* bytes, size_t size) {
    std::uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

void writeBigEndian(std::uint64_t value, unsigned char* bytes, size_t size) {
    for (size_t i = size; i-- > 0;) {
        bytes[i] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
}

// --- dates -------------------------------------------------------------
//
// libplist 2.2 only offers dates as int32 seconds plus microseconds, which
// truncates, limits the range to 1933-2069 and loses the sign of dates within
// a second before the reference date. Its binary reader and writer keep the
// full double, so dates cross into and out of libplist as one-object binary
// plists.

PlistPtr makeDateNode(double seconds) {
    std::array<unsigned char, binaryMagicSize + 9 + 1 + trailerSize> bytes{};
    std::memcpy(bytes.data(), binaryMagic, binaryMagicSize);
    bytes[8] = dateMarker;
    writeBigEndian(std::bit_cast<std::uint64_t>(seconds), bytes.data() + 9, 8);
    bytes[17] = 8;  // offset table: object 0 at offset 8
    unsigned char* trailer = bytes.data() + 18;
    trailer[6] = 1;                          // offset size
    trailer[7] = 1;                          // reference size
    writeBigEndian(1, trailer + 8, 8);       // object count
    writeBigEndian(0, trailer + 16, 8);      // top object
    writeBigEndian(17, trailer + 24, 8);     // offset table offset
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &node);
    PlistPtr result(node);
    if (!node || plist_get_node_type(node) != PLIST_DATE) {
        return nullptr;
    }
    return result;
}

std::optional<double> dateSeconds(plist_t node) {
    PlistPtr copy(plist_copy(node));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(copy.get(), &bytes, &length);
    std::optional<double> seconds;
    if (bytes && length >= binaryMagicSize + 9 &&
        static_cast<unsigned char>(bytes[binaryMagicSize]) == dateMarker) {
        seconds = std::bit_cast<double>(
            readBigEndian(reinterpret_cast<const unsigned char*>(bytes) + binaryMagicSize + 1, 8));
    }
    if (bytes) {
        plist_to_bin_free(bytes);
    }
    return seconds;
}

// The exact seconds of the date objects of a validated binary plist, by the
// whole seconds and microseconds libplist reports for them: a date node is
// looked up here instead of being written out again, which costs a whole
// binary writer per date. A report that two different dates share stays
// without entry, and such a node is read the slow way.
class BinaryDates {
public:
    BinaryDates(const unsigned char* bytes, size_t size) {
        const unsigned char* trailer = bytes + size - trailerSize;
        const size_t offsetSize = trailer[6];
        const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
        const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
        const size_t objectsEnd = size - trailerSize;
        for (std::uint64_t index = 0; index < objectCount; ++index) {
            const std::uint64_t offset =
                readBigEndian(bytes + tableOffset + index * offsetSize, offsetSize);
            if (offset < binaryMagicSize || offset + 9 > objectsEnd ||
                bytes[offset] != dateMarker) {
                continue;
            }
            const double seconds = std::bit_cast<double>(readBigEndian(bytes + offset + 1, 8));
            const PlistPtr node = makeDateNode(seconds);
            if (!node) {
                continue;
            }
            const auto [entry, added] = m_seconds.try_emplace(key(node.get()), seconds);
            if (!added && entry->second &&
                std::bit_cast<std::uint64_t>(*entry->second) !=
                    std::bit_cast<std::uint64_t>(seconds)) {
                entry->second.reset();
            }
        }
    }
    std::optional<double> seconds(plist_t node) const {
        const auto found = m_seconds.find(key(node));
        return found == m_seconds.end() ? std::nullopt : found->second;
    }

private:
    static std::pair<int32_t, int32_t> key(plist_t node) {
        int32_t whole = 0;
        int32_t micro = 0;
        plist_get_date_val(node, &whole, &micro);
        return {whole, micro};
    }
    std::map<std::pair<int32_t, int32_t>, std::optional<double>> m_seconds;
};

// --- values to libplist -----------------------------------------------

bool hasZero(const QString& text) { return text.contains(QChar(u'\0')); }

PlistPtr toNode(const PlistValue& value) {
    switch (value.kind()) {
    case PlistValue::Kind::boolean:
        return PlistPtr(plist_new_bool(*value.toBool() ? 1 : 0));
    case PlistValue::Kind::integer:
        return PlistPtr(plist_new_uint(static_cast<std::uint64_t>(*value.toInteger())));
    case PlistValue::Kind::real:
        return PlistPtr(plist_new_real(*value.toReal()));
    case PlistValue::Kind::text: {
        const QString text = *value.toText();
        if (hasZero(text)) {
            return nullptr;
        }
        return PlistPtr(plist_new_string(text.toUtf8().constData()));
    }
    case PlistValue::Kind::data: {
        const QByteArray data = *value.toData();
        return PlistPtr(plist_new_data(data.constData(), static_cast<uint64_t>(data.size())));
    }
    case PlistValue::Kind::date:
        return makeDateNode(value.toDate()->timeIntervalSinceReferenceDate());
    case PlistValue::Kind::array: {
        PlistPtr node(plist_new_array());
        for (const PlistValue& item : *value.array()) {
            PlistPtr child = toNode(item);
            if (!child) {
                return nullptr;
            }
            plist_array_append_item(node.get(), child.release());
        }
        return node;
    }
    case PlistValue::Kind::dictionary: {
        PlistPtr node(plist_new_dict());
        for (const auto& [key, item] : *value.dictionary()) {
            PlistPtr child = toNode(item);
            if (!child || hasZero(key)) {
                return nullptr;
            }
            plist_dict_set_item(node.get(), key.toUtf8().constData(), child.release());
        }
        return node;
    }
    }
    return nullptr;
}

// The dates of an XML plist, read by us, as fromNode meets them in
// document order.
struct XmlDates {
    std::vector<double> seconds;
    size_t next = 0;
};

// --- libplist to values -----------------------------------------------

QString takeString(char* text) {
    QString result = QString::fromUtf8(text ? text : "");
    free(text);
    return result;
}

std::optional<PlistValue> fromNode(plist_t node, int depth, const BinaryDates* dates,
                                   XmlDates* xmlDates) {
    if (!node || depth > PropertyListSerialization::maxDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PlistValue(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return PlistValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PlistValue(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text || length > static_cast<uint64_t>(maxInputSize)) {
            return std::nullopt;
        }
        return PlistValue(QString::fromUtf8(text, static_cast<qsizetype>(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (length > static_cast<uint64_t>(maxInputSize)) {
            return std::nullopt;
        }
        return PlistValue(QByteArray(bytes ? bytes : "", static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
        if (xmlDates) {
            if (xmlDates->next == xmlDates->seconds.size()) {
                return std::nullopt;
            }
            return PlistValue(Date(xmlDates->seconds[xmlDates->next++]));
        }
        std::optional<double> seconds = dates ? dates->seconds(node) : std::nullopt;
        if (!seconds) {
            seconds = dateSeconds(node);
        }
        if (!seconds) {
            return std::nullopt;
        }
        return PlistValue(Date(*seconds));
    }
    case PLIST_ARRAY: {
        // Walked with an iterator: libplist finds an item by its index by
        // counting from the first, which makes reading a long array take its
        // length squared (seconds for 20,000 items).
        PlistArray items;
        items.reserve(plist_array_get_size(node));
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        if (!iterator) {
            return std::nullopt;
        }
        bool ok = true;
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, iterator, &child);
            if (!child) {
                break;
            }
            std::optional<PlistValue> item = fromNode(child, depth + 1, dates, xmlDates);
            if (!item) {
                ok = false;
                break;
            }
            items.push_back(std::move(*item));
        }
        free(iterator);
        if (!ok) {
            return std::nullopt;
        }
        return PlistValue(std::move(items));
    }
    case PLIST_DICT: {
        PlistDictionary entries;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (!iterator) {
            return std::nullopt;
        }
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!item) {
                free(key);
                break;
            }
            std::optional<PlistValue> converted = fromNode(item, depth + 1, dates, xmlDates);
            QString name = takeString(key);
            if (!converted) {
                ok = false;
                break;
            }
            entries.insert_or_assign(std::move(name), std::move(*converted));
        }
        free(iterator);
        if (!ok) {
            return std::nullopt;
        }
        return PlistValue(std::move(entries));
    }
    case PLIST_KEY:
    case PLIST_UID:
    case PLIST_NONE:
        break;
    }
    return std::nullopt;
}

// --- what read values may take ------------------------------------------
//
// Values are charged what they take in memory: a PlistValue each, a map node
// with its key for each dictionary entry, two bytes for each unit of a text
// and the bytes of data. A binary list can refer to one object from many
// places, and each reference is read as a copy: 82 KB that refer 16,384 times
// to 64 KiB of data took a gigabyte, 16 MiB of references to one Boolean
// 900 MB of PlistValues. So the values of a list may take its own size (a
// stored attachment container holds whole files as data, as large as the
// input) plus maxDecodedExtraBytes, and the list is refused beyond. That
// allowance is far above what the lists this application reads take besides
// their data: a content record's payload holds one object's attributes (a few
// KB; its attachments are data, within the 32 MiB asset bound), settings,
// holidays, help and the news feed take well under a megabyte, and a widget
// payload of 10,000 events (2.1 MB) 19 MB. Dictionary keys are read once per
// key object and shared, so they are not charged beyond the entry.

constexpr std::uint64_t valueCost = sizeof(PlistValue);
constexpr std::uint64_t entryCost = sizeof(QString) + 4 * sizeof(void*);

std::uint64_t decodingBudget(size_t inputSize) {
    return static_cast<std::uint64_t>(inputSize) +
           static_cast<std::uint64_t>(PropertyListSerialization::maxDecodedExtraBytes);
}

// --- the binary format's frame -------------------------------------------

struct BinaryTrailer {
    size_t offsetSize = 1;
    size_t refSize = 1;
    std::uint64_t objectCount = 0;
    std::uint64_t topObject = 0;
    std::uint64_t tableOffset = 0;
};

// The trailer of a binary plist, when it and the offset table it describes
// fit the bytes.
std::optional<BinaryTrailer> readTrailer(const unsigned char* bytes, size_t size) {
    if (size < binaryMagicSize + 1 + 1 + trailerSize ||
        std::memcmp(bytes, binaryMagic, binaryMagicSize) != 0) {
        return std::nullopt;
    }
    const unsigned char* trailer = bytes + size - trailerSize;
    BinaryTrailer result;
    result.offsetSize = trailer[6];
    result.refSize = trailer[7];
    result.objectCount = readBigEndian(trailer + 8, 8);
    result.topObject = readBigEndian(trailer + 16, 8);
    result.tableOffset = readBigEndian(trailer + 24, 8);
    const size_t objectsEnd = size - trailerSize;
    if (result.offsetSize < 1 || result.offsetSize > 8 || result.refSize < 1 ||
        result.refSize > 8 || result.objectCount == 0 || result.topObject >= result.objectCount ||
        result.tableOffset < binaryMagicSize || result.tableOffset >= objectsEnd ||
        result.objectCount > (objectsEnd - result.tableOffset) / result.offsetSize) {
        return std::nullopt;
    }
    return result;
}

// A 16-byte integer is read when it fits in 64 bits as libplist reads it:
// libplist keeps the lower 8 bytes as an unsigned value, so the upper ones
// must be zero and the value no larger than INT64_MAX. Writers store negative
// integers in 8 bytes, two's complement, as libplist and our own writer do,
// and use 16 only for unsigned values beyond INT64_MAX, which an int64 cannot
// hold; 16 bytes that read as a negative 128-bit value (libplist would answer
// 2^64 minus it) are refused too.
std::optional<std::int64_t> sixteenByteInteger(const unsigned char* bytes) {
    const std::uint64_t upper = readBigEndian(bytes, 8);
    const std::uint64_t lower = readBigEndian(bytes + 8, 8);
    if (upper != 0 ||
        lower > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(lower);
}

char16_t utf16Unit(const unsigned char* units, std::uint64_t index) {
    return static_cast<char16_t>(readBigEndian(units + 2 * index, 2));
}

// Whether the UTF-16 unit at `index` is a surrogate without its partner.
bool isLoneSurrogate(const unsigned char* units, std::uint64_t count, std::uint64_t index) {
    const char16_t unit = utf16Unit(units, index);
    if (QChar::isHighSurrogate(unit)) {
        return index + 1 >= count || !QChar::isLowSurrogate(utf16Unit(units, index + 1));
    }
    if (QChar::isLowSurrogate(unit)) {
        return index == 0 || !QChar::isHighSurrogate(utf16Unit(units, index - 1));
    }
    return false;
}

// --- the binary object graph -------------------------------------------------

// Walks the object graph of a binary plist without recursion, each container
// and text once, and checks what BinaryReader and libplist's recursive reader
// rely on: references are in range, there is no cycle, nesting stays within
// maxDepth, no text or key holds U+0000 (libplist aborts on it), no integer is
// out of range, and the values stay within the budget BinaryReader charges,
// figured from the objects without making any: one figure per container,
// folded from its children. So a list whose shared objects would expand
// beyond the budget is refused in time proportional to its size, before
// anything is copied. What the walk keeps, an entry per container and text it
// reaches, is bounded by the budget too: each becomes a value at least once.
// The UTF-16 texts that hold a surrogate without its partner, which libplist
// reads otherwise than BinaryReader, are listed in `unpaired` when given.
bool binaryStructureIsSound(const unsigned char* bytes, size_t size, const BinaryTrailer& frame,
                            std::vector<std::uint64_t>* unpaired = nullptr) {
    const size_t objectsEnd = size - trailerSize;
    const std::uint64_t budget = decodingBudget(size);

    struct Object {
        size_t refsBegin = 0;  // position of the first reference
        std::uint64_t refCount = 0;
        std::uint64_t keyCount = 0;  // of a dictionary: its first references
        bool container = false;
        bool text = false;
        std::uint64_t cost = valueCost;  // of a scalar or text, what reading it takes
    };
    // Reads the object's frame and checks what it holds besides references.
    auto readObject = [&](std::uint64_t index, Object& object) {
        const std::uint64_t offset =
            readBigEndian(bytes + frame.tableOffset + index * frame.offsetSize, frame.offsetSize);
        if (offset < binaryMagicSize || offset >= objectsEnd) {
            return false;
        }
        const unsigned char marker = bytes[offset];
        const unsigned type = marker >> 4;
        object = Object{};
        if (type == 0x1 && (marker & 0x0f) == 4) {
            return offset + 1 + 16 <= objectsEnd && sixteenByteInteger(bytes + offset + 1);
        }
        const bool container = type == 0xA || type == 0xC || type == 0xD;
        const bool text = type == 0x5 || type == 0x6;
        if (!container && !text && type != 0x4) {
            return true;
        }
        std::uint64_t count = marker & 0x0f;
        size_t position = offset + 1;
        if (count == 0x0f) {
            if (position >= objectsEnd || (bytes[position] >> 4) != 0x1) {
                return false;
            }
            const size_t countSize = size_t{1} << (bytes[position] & 0x0f);
            if (countSize > 8 || position + 1 + countSize > objectsEnd) {
                return false;
            }
            count = readBigEndian(bytes + position + 1, countSize);
            position += 1 + countSize;
        }
        if (type == 0x4) {
            if (count > objectsEnd - position) {
                return false;
            }
            object.cost += count;
            return true;
        }
        if (text) {
            const std::uint64_t unitSize = type == 0x6 ? 2 : 1;
            if (count > (objectsEnd - position) / unitSize) {
                return false;
            }
            const unsigned char* units = bytes + position;
            bool lone = false;
            for (std::uint64_t i = 0; i < count; ++i) {
                const unsigned char* unit = units + i * unitSize;
                if (unit[0] == 0 && (unitSize == 1 || unit[1] == 0)) {
                    return false;
                }
                lone = lone || (unitSize == 2 && isLoneSurrogate(units, count, i));
            }
            if (lone && unpaired && position + count * 2 <= frame.tableOffset) {
                unpaired->push_back(index);
            }
            object.text = true;
            object.cost += 2 * count;
            return true;
        }
        // Each item takes a value at least, each entry a value and its node.
        const std::uint64_t least = type == 0xD ? valueCost + entryCost : valueCost;
        const std::uint64_t refCount = type == 0xD ? count * 2 : count;
        if (count > budget / least || refCount > (objectsEnd - position) / frame.refSize) {
            return false;
        }
        object.refsBegin = position;
        object.refCount = refCount;
        object.keyCount = type == 0xD ? count : 0;
        object.container = true;
        return true;
    };

    // The containers and texts reached: a container's cost and the
    // containers nested in it (itself included) once it is done.
    struct Known {
        std::uint64_t cost = 0;
        int height = 0;
        bool active = false;
    };
    std::unordered_map<std::uint64_t, Known> known;
    const auto remember = [&](std::uint64_t index, Known entry) {
        known.emplace(index, entry);
        return known.size() <= budget / std::min(valueCost, entryCost);
    };
    struct Frame {
        std::uint64_t index;
        Object object;
        std::uint64_t next;
    };
    std::vector<Frame> stack;  // as deep as the nesting, at most maxDepth
    const auto reference = [&](const Frame& at, std::uint64_t item) {
        return readBigEndian(bytes + at.object.refsBegin + item * frame.refSize, frame.refSize);
    };

    Object top;
    if (!readObject(frame.topObject, top)) {
        return false;
    }
    if (!top.container) {
        return top.cost <= budget;
    }
    remember(frame.topObject, Known{0, 0, true});
    stack.push_back({frame.topObject, top, 0});
    while (!stack.empty()) {
        Frame& current = stack.back();
        const int level = static_cast<int>(stack.size());  // containers down to this one
        if (current.next < current.object.refCount) {
            const std::uint64_t child = reference(current, current.next++);
            if (child >= frame.objectCount) {
                return false;
            }
            if (const auto found = known.find(child); found != known.end()) {
                if (found->second.active ||
                    level + found->second.height > PropertyListSerialization::maxDepth) {
                    return false;  // a cycle, or nested too deep where it is used again
                }
                continue;
            }
            Object object;
            if (!readObject(child, object)) {
                return false;
            }
            if (object.container) {
                if (level + 1 > PropertyListSerialization::maxDepth ||
                    !remember(child, Known{0, 0, true})) {
                    return false;
                }
                stack.push_back({child, object, 0});
            } else if (object.text && !remember(child, Known{object.cost, 0, false})) {
                return false;
            }
            continue;
        }
        // All children are done: fold their cost and nesting into this object.
        std::uint64_t total = valueCost;
        int height = 0;
        for (std::uint64_t i = 0; i < current.object.refCount; ++i) {
            const std::uint64_t child = reference(current, i);
            std::uint64_t cost = valueCost;
            if (const auto found = known.find(child); found != known.end()) {
                cost = found->second.cost;
                height = std::max(height, found->second.height);
            } else {
                Object object;
                readObject(child, object);
                cost = object.cost;
            }
            if (i >= current.object.keyCount) {
                total += cost + (current.object.keyCount ? entryCost : 0);
                if (total > budget) {
                    return false;
                }
            }
        }
        known[current.index] = Known{total, height + 1, false};
        stack.pop_back();
    }
    return true;
}

// The bytes for libplist with the listed UTF-16 texts read as BinaryReader
// reads them: libplist pairs a lead surrogate with a trail surrogate beyond
// other units and drops two leads in a row, so each of these texts is copied,
// its lone surrogates made U+FFFD, in front of the objects, which move up by
// as much; the offset table is written anew with 8-byte offsets. Objects keep
// their bytes and their distance to the table (objects may overlap in a
// damaged list), and offsets that did not point before the table still do
// not.
QByteArray withPairedSurrogates(const unsigned char* bytes, size_t size,
                                const std::vector<std::uint64_t>& unpaired) {
    const BinaryTrailer trailer = *readTrailer(bytes, size);
    const auto offsetOf = [&](std::uint64_t index) {
        return readBigEndian(bytes + trailer.tableOffset + index * trailer.offsetSize,
                             trailer.offsetSize);
    };
    QByteArray copies;
    std::map<std::uint64_t, std::uint64_t> moved;  // object index to offset in `copies`
    for (const std::uint64_t index : unpaired) {
        if (moved.count(index)) {
            continue;
        }
        const size_t start = offsetOf(index);
        size_t position = start + 1;
        std::uint64_t count = bytes[start] & 0x0f;
        if (count == 0x0f) {
            const size_t countSize = size_t{1} << (bytes[position] & 0x0f);
            count = readBigEndian(bytes + position + 1, countSize);
            position += 1 + countSize;
        }
        moved.emplace(index, copies.size());
        const qsizetype textStart = copies.size() + qsizetype(position - start);
        copies.append(reinterpret_cast<const char*>(bytes + start),
                      qsizetype(position - start + 2 * count));
        auto* units = reinterpret_cast<unsigned char*>(copies.data()) + textStart;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (isLoneSurrogate(bytes + position, count, i)) {
                writeBigEndian(0xFFFD, units + 2 * i, 2);
            }
        }
    }
    const std::uint64_t shift = static_cast<std::uint64_t>(copies.size());
    QByteArray result(reinterpret_cast<const char*>(bytes), binaryMagicSize);
    result.append(copies);
    result.append(reinterpret_cast<const char*>(bytes) + binaryMagicSize,
                  qsizetype(trailer.tableOffset - binaryMagicSize));
    const std::uint64_t tableOffset = static_cast<std::uint64_t>(result.size());
    unsigned char entry[8];
    for (std::uint64_t index = 0; index < trailer.objectCount; ++index) {
        const auto found = moved.find(index);
        const std::uint64_t offset = offsetOf(index);
        writeBigEndian(found != moved.end()           ? binaryMagicSize + found->second
                       : offset < binaryMagicSize     ? offset
                       : offset < trailer.tableOffset ? offset + shift
                                                      : tableOffset,
                       entry, 8);
        result.append(reinterpret_cast<const char*>(entry), 8);
    }
    unsigned char end[trailerSize];
    std::memcpy(end, bytes + size - trailerSize, trailerSize);
    end[6] = 8;
    writeBigEndian(tableOffset, end + 24, 8);
    result.append(reinterpret_cast<const char*>(end), trailerSize);
    return result;
}

// --- the binary format read directly ----------------------------------
//
// Reads a binary plist that binaryStructureIsSound accepted into values, by
// the rules of libplist's reader (which rejects the same inputs and answers
// the same values: see the tests), without building libplist's tree of
// nodes first. That tree cost several times the values themselves: a payload
// of 10,000 events took a third of a second to read. The reader checks
// bounds, depth and the budget again as it goes, charging each value before
// it is made.
class BinaryReader {
public:
    BinaryReader(const unsigned char* bytes, const BinaryTrailer& trailer, std::uint64_t budget)
        : m_bytes(bytes),
          m_offsetSize(trailer.offsetSize),
          m_refSize(trailer.refSize),
          m_objectCount(trailer.objectCount),
          m_topObject(trailer.topObject),
          m_tableOffset(trailer.tableOffset),
          m_budget(budget) {}

    std::optional<PlistValue> read() {
        if (!charge(1, valueCost)) {
            return std::nullopt;
        }
        return object(m_topObject, 0);
    }

private:
    // Takes count * each from what is left; false when it does not suffice.
    bool charge(std::uint64_t count, std::uint64_t each) {
        if (count > m_budget / each) {
            return false;
        }
        m_budget -= count * each;
        return true;
    }

    // Where the object's bytes start, or none when that lies outside the
    // objects (before the header's end or from the offset table on).
    std::optional<size_t> objectStart(std::uint64_t index) const {
        if (index >= m_objectCount) {
            return std::nullopt;
        }
        const std::uint64_t offset =
            readBigEndian(m_bytes + m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (offset < binaryMagicSize || offset >= m_tableOffset) {
            return std::nullopt;
        }
        return size_t(offset);
    }

    // Whether `count` bytes from `position` end before the offset table.
    bool fits(size_t position, std::uint64_t count) const {
        return count <= m_tableOffset && position <= m_tableOffset - count;
    }

    std::optional<std::uint64_t> reference(size_t position, std::uint64_t item) const {
        if (item > (m_tableOffset - position) / m_refSize ||
            !fits(position + item * m_refSize, m_refSize)) {
            return std::nullopt;
        }
        const std::uint64_t index = readBigEndian(m_bytes + position + item * m_refSize, m_refSize);
        if (index >= m_objectCount) {
            return std::nullopt;
        }
        return index;
    }

    // A text object (ASCII or UTF-16), as a key or a value; none when it
    // holds U+0000 (libplist aborts on such texts).
    std::optional<QString> text(unsigned type, size_t position, std::uint64_t count) const {
        if (type == 0x5) {
            if (!fits(position, count) || std::memchr(m_bytes + position, 0, size_t(count))) {
                return std::nullopt;
            }
            return QString::fromUtf8(reinterpret_cast<const char*>(m_bytes + position),
                                     qsizetype(count));
        }
        if (count == 0 || count > m_tableOffset / 2 || !fits(position, count * 2)) {
            return std::nullopt;
        }
        // UTF-16 big-endian; a surrogate without its partner reads as U+FFFD.
        const unsigned char* units = m_bytes + position;
        QString result(qsizetype(count), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(result.data());
        for (std::uint64_t i = 0; i < count; ++i) {
            const char16_t unit = utf16Unit(units, i);
            if (unit == 0) {
                return std::nullopt;
            }
            out[i] =
                isLoneSurrogate(units, count, i) ? char16_t(QChar::ReplacementCharacter) : unit;
        }
        return result;
    }

    std::optional<QString> key(std::uint64_t index) {
        if (const auto found = m_keys.find(index); found != m_keys.end()) {
            return found->second;
        }
        const std::optional<size_t> start = objectStart(index);
        if (!start) {
            return std::nullopt;
        }
        const unsigned type = m_bytes[*start] >> 4;
        if (type != 0x5 && type != 0x6) {
            return std::nullopt;
        }
        size_t position = *start + 1;
        const std::optional<std::uint64_t> count = length(position);
        if (!count) {
            return std::nullopt;
        }
        std::optional<QString> result = text(type, position, *count);
        if (result) {
            m_keys.emplace(index, *result);
        }
        return result;
    }

    // The element count of a text, data or container object whose marker is
    // at position - 1; moves position past a separate count.
    std::optional<std::uint64_t> length(size_t& position) const {
        std::uint64_t count = m_bytes[position - 1] & 0x0f;
        if (count != 0x0f) {
            return count;
        }
        if (!fits(position, 1) || (m_bytes[position] >> 4) != 0x1) {
            return std::nullopt;
        }
        const size_t countSize = size_t{1} << (m_bytes[position] & 0x0f);
        if (countSize > 8 || !fits(position + 1, countSize)) {
            return std::nullopt;
        }
        count = readBigEndian(m_bytes + position + 1, countSize);
        position += 1 + countSize;
        return count;
    }

    // The object's value; its own PlistValue was charged by whoever asked
    // for it, what it holds beyond is charged here.
    std::optional<PlistValue> object(std::uint64_t index, int depth) {
        const std::optional<size_t> start = objectStart(index);
        if (!start) {
            return std::nullopt;
        }
        const unsigned char marker = m_bytes[*start];
        const unsigned type = marker >> 4;
        const unsigned low = marker & 0x0f;
        size_t position = *start + 1;
        switch (type) {
            case 0x0:
                if (low == 0x8 || low == 0x9) {
                    return PlistValue(low == 0x9);
                }
                return std::nullopt;
            case 0x1: {
                // 1, 2 and 4 bytes unsigned, 8 two's complement, 16 when the
                // value fits.
                const size_t size = size_t{1} << low;
                if (low > 4 || !fits(position, size)) {
                    return std::nullopt;
                }
                if (size == 16) {
                    const std::optional<std::int64_t> value =
                        sixteenByteInteger(m_bytes + position);
                    return value ? std::optional<PlistValue>(PlistValue(*value)) : std::nullopt;
                }
                return PlistValue(
                    static_cast<std::int64_t>(readBigEndian(m_bytes + position, size)));
            }
            case 0x2:
                if (low == 2 && fits(position, 4)) {
                    return PlistValue(static_cast<double>(std::bit_cast<float>(
                        static_cast<std::uint32_t>(readBigEndian(m_bytes + position, 4)))));
                }
                if (low == 3 && fits(position, 8)) {
                    return PlistValue(std::bit_cast<double>(readBigEndian(m_bytes + position, 8)));
                }
                return std::nullopt;
            case 0x3:
                if (low != 3 || !fits(position, 8)) {
                    return std::nullopt;
                }
                return PlistValue(
                    Date(std::bit_cast<double>(readBigEndian(m_bytes + position, 8))));
            case 0x4: {
                const std::optional<std::uint64_t> count = length(position);
                if (!count || !fits(position, *count) || !charge(*count, 1)) {
                    return std::nullopt;
                }
                return PlistValue(QByteArray(reinterpret_cast<const char*>(m_bytes + position),
                                             qsizetype(*count)));
            }
            case 0x5:
            case 0x6: {
                const std::optional<std::uint64_t> count = length(position);
                if (!count || !charge(*count, 2)) {
                    return std::nullopt;
                }
                std::optional<QString> result = text(type, position, *count);
                if (!result) {
                    return std::nullopt;
                }
                return PlistValue(std::move(*result));
            }
            case 0xA:
            case 0xC: {
                const std::optional<std::uint64_t> count = length(position);
                if (depth >= PropertyListSerialization::maxDepth || !count ||
                    !fits(position, *count) || !charge(*count, valueCost)) {
                    return std::nullopt;
                }
                PlistArray items;
                items.reserve(size_t(*count));
                for (std::uint64_t i = 0; i < *count; ++i) {
                    const std::optional<std::uint64_t> child = reference(position, i);
                    if (!child) {
                        return std::nullopt;
                    }
                    std::optional<PlistValue> item = object(*child, depth + 1);
                    if (!item) {
                        return std::nullopt;
                    }
                    items.push_back(std::move(*item));
                }
                return PlistValue(std::move(items));
            }
            case 0xD: {
                const std::optional<std::uint64_t> count = length(position);
                if (depth >= PropertyListSerialization::maxDepth || !count ||
                    !fits(position, *count) || !charge(*count, valueCost + entryCost)) {
                    return std::nullopt;
                }
                PlistDictionary entries;
                for (std::uint64_t i = 0; i < *count; ++i) {
                    const std::optional<std::uint64_t> keyIndex = reference(position, i);
                    const std::optional<std::uint64_t> valueIndex = reference(position, *count + i);
                    if (!keyIndex || !valueIndex) {
                        return std::nullopt;
                    }
                    std::optional<QString> name = key(*keyIndex);
                    if (!name) {
                        return std::nullopt;
                    }
                    std::optional<PlistValue> item = object(*valueIndex, depth + 1);
                    if (!item) {
                        return std::nullopt;
                    }
                    // Keys come sorted from our own writer: the end is the place.
                    entries.insert_or_assign(entries.end(), std::move(*name), std::move(*item));
                }
                return PlistValue(std::move(entries));
            }
            default:
                return std::nullopt;
        }
    }

    const unsigned char* m_bytes;
    size_t m_offsetSize;
    size_t m_refSize;
    std::uint64_t m_objectCount;
    std::uint64_t m_topObject;
    std::uint64_t m_tableOffset;
    std::uint64_t m_budget;
    std::unordered_map<std::uint64_t, QString> m_keys;
};

// --- the XML format as libplist reads it -----------------------------------
//
// libplist's XML reader builds its tree without a depth limit (and frees it
// recursively: a document nested a million deep overflows the stack), reads
// dates wrongly and wraps integers beyond 64 bits. So a document is walked
// here first by the same rules, without building anything: what it skips
// (comments, processing instructions, DOCTYPE declarations, double-quoted
// attribute values, comments and CDATA sections inside texts), what it stops
// at (the root's end, a scalar root, a second <plist> after the root) and what
// it fails on. The walk refuses nesting deeper than maxDepth, values beyond
// the budget, integers out of range and dates whose text it cannot map for
// sure, and notes the date texts in the order libplist's tree holds them.
class XmlScanner {
public:
    XmlScanner(const char* text, size_t size, std::uint64_t budget)
        : m_pos(text), m_begin(text), m_end(text + size), m_budget(budget) {}

    // Whether libplist reads the document into a tree that fromNode can take.
    bool scan() {
        for (;;) {
            skipSpace();
            if (m_pos >= m_end) {
                return m_haveRoot && m_path.empty();
            }
            if (*m_pos != '<' || ++m_pos >= m_end) {
                return false;
            }
            if (*m_pos == '?') {
                if (!skipTo("?>", true)) {
                    return false;
                }
                m_pos += 2;
                continue;
            }
            if (*m_pos == '!') {
                if (remaining() > 3 && startsWith("!--")) {
                    m_pos += 3;
                    if (!skipTo("-->", false)) {
                        return false;
                    }
                    m_pos += 3;
                } else if (remaining() > 8 && startsWith("!DOCTYPE")) {
                    m_pos += 8;
                    if (!skipDoctype()) {
                        return false;
                    }
                } else {
                    return false;
                }
                continue;
            }
            const Step step = element();
            if (step != Step::next) {
                return step == Step::done;
            }
        }
    }

    // The date texts, as offsets into the document, in the tree's order.
    const std::vector<std::pair<size_t, size_t>>& dates() const { return m_dates; }

private:
    enum class Step { next, done, failed };
    enum class Open : char { plist, array, dictionary };

    size_t remaining() const { return static_cast<size_t>(m_end - m_pos); }
    bool startsWith(std::string_view word) const {
        return remaining() >= word.size() && std::memcmp(m_pos, word.data(), word.size()) == 0;
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void skipSpace() {
        while (m_pos < m_end && isSpace(*m_pos)) {
            ++m_pos;
        }
    }
    // Moves to the next character of `stops`, stepping over double-quoted
    // runs when `quotes`; to the end when there is none.
    void skipToAny(std::string_view stops, bool quotes) {
        while (m_pos < m_end) {
            if (quotes && *m_pos == '"') {
                const void* close = std::memchr(m_pos + 1, '"', remaining() - 1);
                if (!close) {
                    m_pos = m_end;
                    return;
                }
                m_pos = static_cast<const char*>(close);
            }
            if (stops.find(*m_pos) != std::string_view::npos) {
                return;
            }
            ++m_pos;
        }
    }
    // Moves to the next `word`, stepping over double-quoted runs when
    // `quotes`; false when none follows.
    bool skipTo(std::string_view word, bool quotes) {
        while (remaining() > word.size()) {
            if (startsWith(word)) {
                return true;
            }
            if (quotes && *m_pos == '"') {
                const void* close = std::memchr(m_pos + 1, '"', remaining() - 1);
                if (!close) {
                    m_pos = m_end;
                    return false;
                }
                m_pos = static_cast<const char*>(close);
            }
            ++m_pos;
        }
        return startsWith(word);
    }
    bool skipDoctype() {
        while (m_pos < m_end) {
            skipToAny(" \t\r\n[>", true);
            if (m_pos >= m_end) {
                return false;
            }
            if (*m_pos == '[') {
                if (!skipTo("]>", true)) {
                    return false;
                }
                m_pos += 2;
                return true;
            }
            if (*m_pos == '>') {
                ++m_pos;
                return true;
            }
            skipSpace();
        }
        return true;
    }

    struct Text {
        const char* raw = nullptr;    // right after the start tag
        const char* begin = nullptr;  // after the white space skipped
        const char* end = nullptr;    // the end tag's '<'
        bool plain = true;            // one run of text, no comment or CDATA
        size_t length = 0;            // of the text and CDATA runs
    };

    // The content of the element `name` whose start tag was just read, up to
    // and past its end tag: runs of text, comments and CDATA sections.
    bool readText(std::string_view name, bool skipLeadingSpace, Text& text) {
        text.raw = m_pos;
        if (skipLeadingSpace) {
            skipSpace();
        }
        text.begin = m_pos;
        for (;;) {
            const char* run = m_pos;
            const void* found = std::memchr(m_pos, '<', remaining());
            if (!found) {
                return false;
            }
            const char* open = static_cast<const char*>(found);
            text.length += static_cast<size_t>(open - run);
            m_pos = open + 1;
            if (m_pos >= m_end) {
                return false;
            }
            if (*m_pos == '/') {
                text.end = open;
                break;
            }
            if (*m_pos != '!' || ++m_pos >= m_end - 1) {
                return false;
            }
            text.plain = false;
            if (m_pos[0] == '-' && m_pos[1] == '-') {
                m_pos += 2;
                if (!skipTo("-->", false)) {
                    return false;
                }
                m_pos += 3;
            } else if (m_pos[0] == '[') {
                ++m_pos;
                if (remaining() <= 8 || !startsWith("CDATA[")) {
                    return false;
                }
                m_pos += 6;
                const char* section = m_pos;
                if (!skipTo("]]>", false)) {
                    return false;
                }
                text.length += static_cast<size_t>(m_pos - section);
                m_pos += 3;
            } else {
                return false;
            }
        }
        ++m_pos;  // past the '/'
        if (remaining() <= name.size() || !startsWith(name)) {
            return false;
        }
        m_pos += name.size();
        skipSpace();
        if (m_pos >= m_end || *m_pos != '>') {
            return false;
        }
        ++m_pos;
        return true;
    }

    bool charge(std::uint64_t cost) {
        if (cost > m_budget) {
            return false;
        }
        m_budget -= cost;
        return true;
    }

    // Whether libplist reads the integer text as the value it names: it
    // takes one sign, then strtoull's number (base 0), and wraps what does
    // not fit in 64 bits.
    static bool integerFits(const Text& text) {
        if (!text.plain) {
            return false;
        }
        const std::string copy(text.begin, text.end);
        const char* digits = copy.c_str();
        const bool negative = *digits == '-';
        if (*digits == '-' || *digits == '+') {
            ++digits;
        }
        const char* first = digits;
        while (std::isspace(static_cast<unsigned char>(*first))) {
            ++first;
        }
        if (*first == '-' || *first == '+') {
            return false;  // strtoull would take a second sign and wrap
        }
        errno = 0;
        const unsigned long long magnitude = std::strtoull(digits, nullptr, 0);
        if (errno == ERANGE) {
            return false;
        }
        const auto largest =
            static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
        return negative ? magnitude <= largest + 1 : magnitude <= largest;
    }

    // One element, after its '<'.
    Step element() {
        const char* nameStart = m_pos;
        skipToAny(" \r\n\t<>", false);
        if (m_pos >= m_end) {
            return Step::failed;
        }
        std::string_view name(nameStart, static_cast<size_t>(m_pos - nameStart));
        if (*m_pos != '>') {
            skipToAny("<>", true);
        }
        if (m_pos >= m_end || *m_pos != '>') {
            return Step::failed;
        }
        const bool empty = m_pos[-1] == '/';
        if (empty) {
            name =
                name.substr(0, std::min(name.size(), static_cast<size_t>(m_pos - nameStart - 1)));
        }
        ++m_pos;

        if (name == "plist") {
            if (m_path.empty() && m_haveRoot) {
                return Step::done;  // libplist reads no second list
            }
            if (empty) {
                return Step::failed;
            }
            m_path.push_back(Open::plist);
            m_hasContent = false;
            return Step::next;
        }
        if (name == "/plist") {
            if (!m_hasContent || m_path.empty() || m_path.back() != Open::plist) {
                return Step::failed;
            }
            m_path.pop_back();
            return Step::next;
        }
        m_hasContent = true;

        if (name.starts_with('/')) {
            const std::string_view closed = name.substr(1);
            if (m_path.empty() || closed != (m_path.back() == Open::array        ? "array"
                                             : m_path.back() == Open::dictionary ? "dict"
                                                                                 : "plist")) {
                return Step::failed;
            }
            m_path.pop_back();
            m_parents.pop_back();
            m_keyPending = false;
            return m_parents.empty() ? Step::done : Step::next;
        }

        const bool container = name == "array" || name == "dict";
        const bool isKey = name == "key";
        const bool isString = name == "string" || isKey;
        const bool isDate = name == "date";
        const bool isInteger = name == "integer";
        if (!container && !isString && !isDate && !isInteger && name != "data" && name != "real" &&
            name != "true" && name != "false") {
            return Step::failed;
        }
        Text text;
        if (!container && !empty && !readText(name, !isString, text)) {
            return Step::failed;
        }
        const bool inDictionary = !m_parents.empty() && m_parents.back() == Open::dictionary;
        if (isKey && inDictionary && !m_keyPending) {
            m_keyPending = true;
            return Step::next;
        }
        if (inDictionary && !m_keyPending) {
            return Step::failed;  // a value without its key
        }
        std::uint64_t cost = valueCost + (inDictionary ? entryCost : 0);
        if (isString) {
            cost += 2 * static_cast<std::uint64_t>(text.length);
        } else if (name == "data") {
            cost += text.length;
        }
        if (!charge(cost)) {
            return Step::failed;
        }
        if (isInteger && !empty && !integerFits(text)) {
            return Step::failed;
        }
        if (isDate) {
            if (empty || !text.plain) {
                return Step::failed;  // no date text of ours to map it to
            }
            m_dates.emplace_back(static_cast<size_t>(text.raw - m_begin),
                                 static_cast<size_t>(text.end - m_begin));
        }
        m_keyPending = false;
        if (!m_haveRoot) {
            m_haveRoot = true;
            if (!container) {
                return Step::done;  // libplist reads nothing after a scalar root
            }
            m_parents.push_back(name == "dict" ? Open::dictionary : Open::array);
            if (!empty) {
                m_path.push_back(m_parents.back());
            }
            return Step::next;
        }
        if (container) {
            if (m_parents.size() >= static_cast<size_t>(PropertyListSerialization::maxDepth)) {
                return Step::failed;
            }
            if (!empty) {
                m_parents.push_back(name == "dict" ? Open::dictionary : Open::array);
                m_path.push_back(m_parents.back());
            }
        }
        return Step::next;
    }

    const char* m_pos;
    const char* m_begin;
    const char* m_end;
    std::uint64_t m_budget;
    std::vector<Open> m_path;     // the open elements, as libplist matches end tags
    std::vector<Open> m_parents;  // the containers from the root to the current one
    bool m_haveRoot = false;
    bool m_hasContent = false;
    bool m_keyPending = false;
    std::vector<std::pair<size_t, size_t>> m_dates;
};

// --- XML dates -----------------------------------------------------------
//
// The XML format holds a date as "YYYY-MM-DDTHH:MM:SSZ" text. libplist writes
// any year it is given (five digits, a sign, fewer than four digits), shifts
// the early centuries by days and reads any text, garbage included, as some
// date. So the texts are made and read here: a date outside the years 1 to
// 9999 is refused when written, and a date text that is no real instant of
// those years makes reading fail. libplist's own date texts are replaced in
// document order, which is the order in which the values are walked.

// The first instants of the years 1 and 10000 (proleptic Gregorian, as ISO
// 8601 counts; the sentinel Date::distantPast lies two days before).
constexpr double firstXmlSecond = -63113904000.0;
constexpr double endOfXmlSeconds = 252423993600.0;
// Days from 1970-01-01 to the reference date.
constexpr std::int64_t referenceDay = 11323;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool xmlCanHoldDate(double seconds) {
    return std::isfinite(seconds) && seconds >= firstXmlSecond && seconds < endOfXmlSeconds;
}

// The text of the whole second that holds the instant.
std::string xmlDateText(double seconds) {
    const auto whole = static_cast<std::int64_t>(std::floor(seconds));
    const std::int64_t secondOfDay = ((whole % 86400) + 86400) % 86400;
    const CivilDate date = civilFromDays(referenceDay + (whole - secondOfDay) / 86400);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(secondOfDay / 3600),
                  static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    return text;
}

// The dates of the value in the order toNode hands them to libplist; none
// when one of them has no XML text.
bool collectXmlDates(const PlistValue& value, std::vector<double>& dates) {
    switch (value.kind()) {
    case PlistValue::Kind::date: {
        const double seconds = value.toDate()->timeIntervalSinceReferenceDate();
        dates.push_back(seconds);
        return xmlCanHoldDate(seconds);
    }
    case PlistValue::Kind::array:
        for (const PlistValue& item : *value.array()) {
            if (!collectXmlDates(item, dates)) {
                return false;
            }
        }
        return true;
    case PlistValue::Kind::dictionary:
        for (const auto& entry : *value.dictionary()) {
            if (!collectXmlDates(entry.second, dates)) {
                return false;
            }
        }
        return true;
    default:
        return true;
    }
}

// The seconds of "YYYY-MM-DDTHH:MM:SSZ" naming a real instant of the years 1
// to 9999; none for any other text.
std::optional<double> xmlDateSeconds(const char* text, size_t size) {
    constexpr char pattern[] = "dddd-dd-ddTdd:dd:ddZ";
    if (size != sizeof(pattern) - 1) {
        return std::nullopt;
    }
    for (size_t i = 0; i < size; ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) {
            return std::nullopt;
        }
    }
    const auto number = [text](size_t from, size_t length) {
        int value = 0;
        for (size_t i = from; i < from + length; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0)) {
        return std::nullopt;
    }
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return static_cast<double>((days - referenceDay) * 86400 + hour * 3600 + minute * 60 + second);
}

// The seconds of the XML text's dates in the order of libplist's tree; none
// when the document is refused or a date text is not sound.
std::optional<std::vector<double>> readXmlDates(
    const char* text, const std::vector<std::pair<size_t, size_t>>& ranges) {
    std::vector<double> dates;
    dates.reserve(ranges.size());
    for (const auto& [from, to] : ranges) {
        const std::optional<double> seconds = xmlDateSeconds(text + from, to - from);
        if (!seconds) {
            return std::nullopt;
        }
        dates.push_back(*seconds);
    }
    return dates;
}

// libplist's XML with its date texts replaced by ours, in document order;
// none when the count differs.
std::optional<QByteArray> withXmlDates(const QByteArray& xml, const std::vector<double>& dates) {
    XmlScanner scanner(xml.constData(), static_cast<size_t>(xml.size()),
                       std::numeric_limits<std::uint64_t>::max());
    if (!scanner.scan() || scanner.dates().size() != dates.size()) {
        return std::nullopt;
    }
    QByteArray result;
    result.reserve(xml.size());
    size_t copied = 0;
    for (size_t i = 0; i < dates.size(); ++i) {
        const auto [from, to] = scanner.dates()[i];
        result.append(xml.constData() + copied, static_cast<qsizetype>(from - copied));
        result.append(xmlDateText(dates[i]).c_str());
        copied = to;
    }
    result.append(xml.constData() + copied, xml.size() - static_cast<qsizetype>(copied));
    return result;
}

}  // namespace

std::optional<QByteArray> PropertyListSerialization::encode(const PlistValue& value,
                                                            PlistFormat format) {
    if (value.depth() > maxDepth) {
        return std::nullopt;
    }
    if (format == PlistFormat::binary) {
        if (std::optional<QByteArray> bytes = BinaryPropertyListWriter::write(value)) {
            return bytes;
        }
        return encodeWithLibplist(value, format);
    }
    // libplist's XML dates are wrong outside the years 1 to 9999 and early
    // in the calendar: the date texts are ours, in document order.
    std::vector<double> xmlDates;
    if (!collectXmlDates(value, xmlDates)) {
        return std::nullopt;
    }
    const std::optional<QByteArray> xml = encodeWithLibplist(value, format);
    if (!xml) {
        return std::nullopt;
    }
    return withXmlDates(*xml, xmlDates);
}

std::optional<QByteArray> PropertyListSerialization::encodeWithLibplist(const PlistValue& value,
                                                                        PlistFormat format) {
    if (value.depth() > maxDepth) {
        return std::nullopt;
    }
    PlistPtr root = toNode(value);
    if (!root) {
        return std::nullopt;
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::binary) {
        plist_to_bin(root.get(), &bytes, &length);
    } else {
        plist_to_xml(root.get(), &bytes, &length);
    }
    if (!bytes) {
        return std::nullopt;
    }
    QByteArray result(bytes, static_cast<qsizetype>(length));
    if (format == PlistFormat::binary) {
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml_free(bytes);
    }
    return result;
}

std::optional<PlistValue> PropertyListSerialization::decode(const QByteArray& bytes,
                                                            PlistFormat* format) {
    if (bytes.isEmpty() || bytes.size() > maxInputSize) {
        return std::nullopt;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<size_t>(bytes.size());
    std::optional<PlistValue> value;
    PlistFormat found = PlistFormat::binary;
    if (bytes.startsWith(binaryMagic)) {
        const std::optional<BinaryTrailer> trailer = readTrailer(raw, size);
        if (!trailer || !binaryStructureIsSound(raw, size, *trailer)) {
            return std::nullopt;
        }
        value = BinaryReader(raw, *trailer, decodingBudget(size)).read();
    } else {
        // No XML text holds U+0000, and libplist aborts on texts that do.
        if (std::memchr(bytes.constData(), '\0', size)) {
            return std::nullopt;
        }
        XmlScanner scanner(bytes.constData(), size, decodingBudget(size));
        if (!scanner.scan()) {
            return std::nullopt;
        }
        std::optional<std::vector<double>> seconds =
            readXmlDates(bytes.constData(), scanner.dates());
        if (!seconds) {
            return std::nullopt;
        }
        XmlDates xmlDates{std::move(*seconds), 0};
        found = PlistFormat::xml;
        // The XML reader walks up to the length it is given; QByteArray keeps a
        // terminating zero behind the bytes in any case.
        plist_t node = nullptr;
        plist_from_xml(bytes.constData(), static_cast<uint32_t>(size), &node);
        PlistPtr root(node);
        if (!root) {
            return std::nullopt;
        }
        value = fromNode(root.get(), 0, nullptr, &xmlDates);
        if (xmlDates.next != xmlDates.seconds.size()) {
            return std::nullopt;  // libplist dropped a date (a repeated key): no sure mapping
        }
    }
    if (value && format) {
        *format = found;
    }
    return value;
}

std::optional<PlistValue> PropertyListSerialization::decodeBinaryWithLibplist(
    const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > maxInputSize || !bytes.startsWith(binaryMagic)) {
        return std::nullopt;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::optional<BinaryTrailer> trailer =
        readTrailer(raw, static_cast<size_t>(bytes.size()));
    std::vector<std::uint64_t> unpaired;
    if (!trailer ||
        !binaryStructureIsSound(raw, static_cast<size_t>(bytes.size()), *trailer, &unpaired)) {
        return std::nullopt;
    }
    const QByteArray read =
        unpaired.empty() ? bytes
                         : withPairedSurrogates(raw, static_cast<size_t>(bytes.size()), unpaired);
    const BinaryDates dates(reinterpret_cast<const unsigned char*>(read.constData()),
                            static_cast<size_t>(read.size()));
    plist_t node = nullptr;
    plist_from_bin(read.constData(), static_cast<uint32_t>(read.size()), &node);
    PlistPtr root(node);
    if (!root) {
        return std::nullopt;
    }
    return fromNode(root.get(), 0, &dates, nullptr);
}

}  // namespace foundation
