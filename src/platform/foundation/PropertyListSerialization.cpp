#include "platform/foundation/PropertyListSerialization.h"

#include "platform/foundation/BinaryPropertyListWriter.h"

#include <plist/plist.h>

#include <algorithm>
#include <array>
#include <bit>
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

// --- guards against hostile input --------------------------------------

// Walks the object graph of a binary plist without recursion and checks what
// libplist's recursive reader relies on: the trailer and offset table fit the
// bytes, references are in range, there is no cycle, nesting stays within
// maxDepth and the expanded tree is no larger than the input (shared objects
// could otherwise multiply into an exponentially large tree), and no text or
// key holds U+0000.
bool binaryStructureIsSound(const unsigned char* bytes, size_t size) {
    if (size < binaryMagicSize + 1 + 1 + trailerSize ||
        std::memcmp(bytes, binaryMagic, binaryMagicSize) != 0) {
        return false;
    }
    const unsigned char* trailer = bytes + size - trailerSize;
    const size_t offsetSize = trailer[6];
    const size_t refSize = trailer[7];
    const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const std::uint64_t topObject = readBigEndian(trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const size_t objectsEnd = size - trailerSize;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objectCount == 0 ||
        topObject >= objectCount || tableOffset < binaryMagicSize || tableOffset >= objectsEnd ||
        objectCount > (objectsEnd - tableOffset) / offsetSize) {
        return false;
    }

    struct Object {
        size_t refsBegin = 0;  // position of the first reference
        std::uint64_t refCount = 0;
        bool container = false;
    };
    auto readObject = [&](std::uint64_t index, Object& object) {
        const std::uint64_t offset =
            readBigEndian(bytes + tableOffset + index * offsetSize, offsetSize);
        if (offset < binaryMagicSize || offset >= objectsEnd) {
            return false;
        }
        const unsigned char marker = bytes[offset];
        const unsigned type = marker >> 4;
        const bool container = type == 0xA || type == 0xC || type == 0xD;
        const bool text = type == 0x5 || type == 0x6;
        if (!container && !text) {
            object = Object{};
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
        if (text) {
            // libplist asserts (and aborts) on a text or key holding U+0000.
            const std::uint64_t unitSize = type == 0x6 ? 2 : 1;
            if (count > (objectsEnd - position) / unitSize) {
                return false;
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                const unsigned char* unit = bytes + position + i * unitSize;
                if (unit[0] == 0 && (unitSize == 1 || unit[1] == 0)) {
                    return false;
                }
            }
            object = Object{};
            return true;
        }
        const std::uint64_t refCount = type == 0xD ? count * 2 : count;
        if (count > objectsEnd || refCount > (objectsEnd - position) / refSize) {
            return false;
        }
        object = Object{position, refCount, true};
        return true;
    };

    enum : unsigned char { unvisited, active, done };
    std::vector<unsigned char> state(objectCount, unvisited);
    std::vector<int> depth(objectCount, 0);
    std::vector<std::uint64_t> expanded(objectCount, 1);
    struct Frame {
        std::uint64_t index;
        Object object;
        std::uint64_t next;
    };
    std::vector<Frame> stack;
    Object top;
    if (!readObject(topObject, top)) {
        return false;
    }
    stack.push_back({topObject, top, 0});
    state[topObject] = active;
    const std::uint64_t expandedLimit = std::max<std::uint64_t>(size, 1024);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.object.refCount) {
            const std::uint64_t child =
                readBigEndian(bytes + frame.object.refsBegin + frame.next * refSize, refSize);
            ++frame.next;
            if (child >= objectCount || state[child] == active) {
                return false;
            }
            if (state[child] == unvisited) {
                Object object;
                if (!readObject(child, object)) {
                    return false;
                }
                state[child] = active;
                stack.push_back({child, object, 0});
            }
            continue;
        }
        // All children are done: fold their depth and size into this object.
        int deepest = 0;
        std::uint64_t total = 1;
        for (std::uint64_t i = 0; i < frame.object.refCount; ++i) {
            const std::uint64_t child =
                readBigEndian(bytes + frame.object.refsBegin + i * refSize, refSize);
            deepest = std::max(deepest, depth[child]);
            total += expanded[child];
            if (total > expandedLimit) {
                return false;
            }
        }
        const int own = deepest + (frame.object.container ? 1 : 0);
        if (own > PropertyListSerialization::maxDepth) {
            return false;
        }
        depth[frame.index] = own;
        expanded[frame.index] = total;
        state[frame.index] = done;
        stack.pop_back();
    }
    return true;
}

// --- the binary format read directly ----------------------------------
//
// Reads a binary plist that binaryStructureIsSound accepted into values, by
// the rules of libplist's reader (which rejects the same inputs and answers
// the same values: see the tests), without building libplist's tree of
// nodes first. That tree cost several times the values themselves: a
// payload of 10,000 events took a third of a second to read.
class BinaryReader {
public:
    BinaryReader(const unsigned char* bytes, size_t size) : m_bytes(bytes) {
        const unsigned char* trailer = bytes + size - trailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_objectCount = readBigEndian(trailer + 8, 8);
        m_topObject = readBigEndian(trailer + 16, 8);
        m_tableOffset = readBigEndian(trailer + 24, 8);
    }

    std::optional<PlistValue> read() { return object(m_topObject, 0); }

private:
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

    // A text object (ASCII or UTF-16), as a key or a value.
    std::optional<QString> text(unsigned type, size_t position, std::uint64_t count) const {
        if (type == 0x5) {
            if (!fits(position, count)) {
                return std::nullopt;
            }
            return QString::fromUtf8(reinterpret_cast<const char*>(m_bytes + position),
                                     qsizetype(count));
        }
        if (count == 0 || count > m_tableOffset / 2 || !fits(position, count * 2)) {
            return std::nullopt;
        }
        // UTF-16 big-endian; a surrogate without its partner is left out.
        QString result;
        result.reserve(qsizetype(count));
        char16_t lead = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const char16_t unit = char16_t(readBigEndian(m_bytes + position + 2 * i, 2));
            if (QChar::isHighSurrogate(unit)) {
                lead = lead ? 0 : unit;
            } else if (QChar::isLowSurrogate(unit)) {
                if (lead) {
                    result.append(QChar(lead));
                    result.append(QChar(unit));
                    lead = 0;
                }
            } else {
                result.append(QChar(unit));
            }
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

    std::optional<PlistValue> object(std::uint64_t index, int depth) {
        if (depth > PropertyListSerialization::maxDepth) {
            return std::nullopt;
        }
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
                // 1, 2, 4 or 8 bytes; of 16, the lower 8.
                const size_t size = size_t{1} << low;
                if (low > 4 || !fits(position, size)) {
                    return std::nullopt;
                }
                const size_t used = std::min<size_t>(size, 8);
                return PlistValue(static_cast<std::int64_t>(
                    readBigEndian(m_bytes + position + (size - used), used)));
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
                if (!count || !fits(position, *count)) {
                    return std::nullopt;
                }
                return PlistValue(QByteArray(reinterpret_cast<const char*>(m_bytes + position),
                                             qsizetype(*count)));
            }
            case 0x5:
            case 0x6: {
                const std::optional<std::uint64_t> count = length(position);
                if (!count) {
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
                if (!count || !fits(position, *count)) {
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
                if (!count || !fits(position, *count)) {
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
    size_t m_offsetSize = 1;
    size_t m_refSize = 1;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_tableOffset = 0;
    std::unordered_map<std::uint64_t, QString> m_keys;
};

bool startsWith(const char* position, const char* end, const char* word) {
    const size_t length = std::strlen(word);
    return static_cast<size_t>(end - position) >= length &&
           std::memcmp(position, word, length) == 0;
}

// Counts the nesting of <array> and <dict> elements; anything deeper than
// maxDepth is refused, as is a zero byte. Texts that merely look like tags (inside comments)
// can only make the count larger, never let deep input through.
bool xmlNestingIsShallow(const char* text, size_t size) {
    // No XML text holds U+0000, and libplist aborts on texts that do.
    if (std::memchr(text, '\0', size)) {
        return false;
    }
    const char* end = text + size;
    int depth = 0;
    for (const char* position = static_cast<const char*>(std::memchr(text, '<', size));
         position; position = static_cast<const char*>(
                       std::memchr(position + 1, '<', static_cast<size_t>(end - position - 1)))) {
        const char* name = position + 1;
        const bool closing = name < end && *name == '/';
        if (closing) {
            ++name;
        }
        size_t nameLength = 0;
        if (startsWith(name, end, "array")) {
            nameLength = 5;
        } else if (startsWith(name, end, "dict")) {
            nameLength = 4;
        } else {
            continue;
        }
        const char* after = name + nameLength;
        if (after >= end || !(*after == '>' || *after == '/' || *after == ' ' || *after == '\t' ||
                              *after == '\n' || *after == '\r')) {
            continue;
        }
        if (closing) {
            depth = std::max(0, depth - 1);
            continue;
        }
        const char* close = static_cast<const char*>(
            std::memchr(after, '>', static_cast<size_t>(end - after)));
        if (close && close[-1] == '/') {
            continue;  // <array/>
        }
        if (++depth > PropertyListSerialization::maxDepth) {
            return false;
        }
    }
    return true;
}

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

constexpr char dateOpen[] = "<date";
constexpr char dateClose[] = "</date>";

// Calls `each` with the content of every <date> element of the XML text, in
// document order; false when one is empty (<date/>) or unclosed, or when
// `each` answers false. Texts that merely look like elements (inside
// comments) are taken as dates too, which can only make reading refuse.
template <typename Each>
bool forEachXmlDate(const char* text, size_t size, Each each) {
    const char* end = text + size;
    for (const char* position = text;;) {
        const char* found =
            std::search(position, end, dateOpen, dateOpen + sizeof(dateOpen) - 1);
        if (found == end) {
            return true;
        }
        const char* after = found + sizeof(dateOpen) - 1;
        if (after < end && *after != '>' && *after != '/' && *after != ' ' && *after != '\t' &&
            *after != '\n' && *after != '\r') {
            position = after;  // another element whose name starts with "date"
            continue;
        }
        const char* tagEnd = std::find(after, end, '>');
        if (tagEnd == end || tagEnd[-1] == '/') {
            return false;
        }
        const char* content = tagEnd + 1;
        const char* contentEnd =
            std::search(content, end, dateClose, dateClose + sizeof(dateClose) - 1);
        if (contentEnd == end || !each(content, contentEnd)) {
            return false;
        }
        position = contentEnd + sizeof(dateClose) - 1;
    }
}

// The seconds of the XML text's dates in document order; none when a date
// text is not sound.
std::optional<std::vector<double>> readXmlDates(const char* text, size_t size) {
    std::vector<double> dates;
    const bool sound = forEachXmlDate(text, size, [&dates](const char* from, const char* to) {
        const std::optional<double> seconds = xmlDateSeconds(from, static_cast<size_t>(to - from));
        if (seconds) {
            dates.push_back(*seconds);
        }
        return seconds.has_value();
    });
    if (!sound) {
        return std::nullopt;
    }
    return dates;
}

// libplist's XML with its date texts replaced by ours, in document order;
// none when the count differs.
std::optional<QByteArray> withXmlDates(const QByteArray& xml, const std::vector<double>& dates) {
    QByteArray result;
    result.reserve(xml.size());
    size_t next = 0;
    const char* copied = xml.constData();
    const bool replaced =
        forEachXmlDate(xml.constData(), static_cast<size_t>(xml.size()),
                       [&](const char* from, const char* to) {
                           if (next == dates.size()) {
                               return false;
                           }
                           result.append(copied, from - copied);
                           result.append(xmlDateText(dates[next++]).c_str());
                           copied = to;
                           return true;
                       });
    if (!replaced || next != dates.size()) {
        return std::nullopt;
    }
    result.append(copied, xml.constData() + xml.size() - copied);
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
        if (!binaryStructureIsSound(raw, size)) {
            return std::nullopt;
        }
        value = BinaryReader(raw, size).read();
    } else {
        // The XML reader walks up to the length it is given; QByteArray keeps a
        // terminating zero behind the bytes in any case.
        if (!xmlNestingIsShallow(bytes.constData(), size)) {
            return std::nullopt;
        }
        std::optional<std::vector<double>> seconds = readXmlDates(bytes.constData(), size);
        if (!seconds) {
            return std::nullopt;
        }
        XmlDates xmlDates{std::move(*seconds), 0};
        found = PlistFormat::xml;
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
    const auto size = static_cast<size_t>(bytes.size());
    if (!binaryStructureIsSound(raw, size)) {
        return std::nullopt;
    }
    const BinaryDates dates(raw, size);
    plist_t node = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(size), &node);
    PlistPtr root(node);
    if (!root) {
        return std::nullopt;
    }
    return fromNode(root.get(), 0, &dates, nullptr);
}

}  // namespace foundation
