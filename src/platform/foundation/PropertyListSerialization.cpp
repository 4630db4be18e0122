#include "platform/foundation/PropertyListSerialization.h"

#include "platform/foundation/BinaryPropertyListWriter.h"

#include <plist/plist.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>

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

// --- libplist to values -----------------------------------------------

QString takeString(char* text) {
    QString result = QString::fromUtf8(text ? text : "");
    free(text);
    return result;
}

std::optional<PlistValue> fromNode(plist_t node, int depth, const BinaryDates* dates) {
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
        PlistArray items;
        const uint32_t count = plist_array_get_size(node);
        items.reserve(count);
        // Walked with an iterator: libplist finds an item by its index by
        // walking the items before it, for arrays it has read.
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        if (!iterator) {
            return std::nullopt;
        }
        for (uint32_t i = 0; i < count; ++i) {
            plist_t child = nullptr;
            plist_array_next_item(node, iterator, &child);
            std::optional<PlistValue> item = fromNode(child, depth + 1, dates);
            if (!item) {
                free(iterator);
                return std::nullopt;
            }
            items.push_back(std::move(*item));
        }
        free(iterator);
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
            std::optional<PlistValue> converted = fromNode(item, depth + 1, dates);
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
    }
    return encodeWithLibplist(value, format);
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
    plist_t node = nullptr;
    PlistFormat found = PlistFormat::binary;
    std::optional<BinaryDates> dates;
    if (bytes.startsWith(binaryMagic)) {
        if (!binaryStructureIsSound(raw, size)) {
            return std::nullopt;
        }
        dates.emplace(raw, size);
        plist_from_bin(bytes.constData(), static_cast<uint32_t>(size), &node);
    } else {
        // The XML reader walks up to the length it is given; QByteArray keeps a
        // terminating zero behind the bytes in any case.
        if (!xmlNestingIsShallow(bytes.constData(), size)) {
            return std::nullopt;
        }
        found = PlistFormat::xml;
        plist_from_xml(bytes.constData(), static_cast<uint32_t>(size), &node);
    }
    PlistPtr root(node);
    if (!root) {
        return std::nullopt;
    }
    std::optional<PlistValue> value = fromNode(root.get(), 0, dates ? &*dates : nullptr);
    if (value && format) {
        *format = found;
    }
    return value;
}

}  // namespace foundation
