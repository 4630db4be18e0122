#pragma once

// Property-list bytes to values and back: read by libplist, written in the
// binary format by BinaryPropertyListWriter and in XML by libplist.
//
// Reading accepts every format libplist reads (binary "bplist00" and XML); the
// binary format is read by a reader of our own, by libplist's rules.
// Damaged, truncated or hostile input answers absent: nesting deeper than
// maxDepth is refused before libplist sees it (its readers recurse without a
// limit), as is a binary object graph with cycles or references out of range,
// and a list whose values would take more memory than its own size plus
// maxDecodedExtraBytes (shared objects are copied for every reference).
// Integers that do not fit in 64 bits are refused; in binary texts, a UTF-16
// surrogate without its partner reads as U+FFFD.
//
// Dates keep their full double precision in the binary format; the XML format
// writes whole seconds only, of the years 1 to 9999: a date outside them makes
// XML encoding fail, and XML whose date texts are no real instant of those
// years is refused. Texts and keys holding U+0000 cannot be written
// (libplist's text nodes end at the first zero) and make encoding fail.

#include "platform/foundation/PlistValue.h"

#include <QByteArray>

#include <optional>

namespace foundation {

enum class PlistFormat { binary, xml };

class PropertyListSerialization {
public:
    // The deepest nesting of arrays and dictionaries written or read.
    static constexpr int maxDepth = 128;
    // What the values read from one property list may take in memory beyond
    // the size of the list itself (see the reasoning where it is charged).
    static constexpr qint64 maxDecodedExtraBytes = 64 * 1024 * 1024;

    static std::optional<QByteArray> encode(const PlistValue& value,
                                            PlistFormat format = PlistFormat::binary);
    // The bytes of libplist's own writers. The binary format is written by
    // BinaryPropertyListWriter, byte for byte as libplist writes it; this is
    // its reference and its fallback for texts with lone surrogates.
    static std::optional<QByteArray> encodeWithLibplist(const PlistValue& value,
                                                        PlistFormat format = PlistFormat::binary);
    static std::optional<PlistValue> decode(const QByteArray& bytes,
                                            PlistFormat* format = nullptr);

    // The binary format as libplist reads it, after the same checks: what
    // decode() answers for it, by a second way (tests hold the two together).
    static std::optional<PlistValue> decodeBinaryWithLibplist(const QByteArray& bytes);
};

}  // namespace foundation
