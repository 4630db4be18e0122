#pragma once

// The binary property-list writer: a value tree to "bplist00" bytes, the same
// bytes libplist's binary writer gives for the same tree, without building
// libplist's node tree and hash tables for each call. (libplist shares equal
// data only when their nodes' addresses happen to meet in its table, so its
// bytes for a tree holding equal data twice vary from call to call; here
// each is written.)
//
// The layout it keeps: objects numbered in pre-order (a dictionary's key
// before its value), equal scalars written once (texts and keys apart, each
// by its text; Booleans, integers, reals and dates by kind and bits), data
// and containers never shared; a dictionary's key references before its
// value references; counts of 15 and more as an integer object; reals that a
// float holds exactly as floats; texts in ASCII as bytes, others as UTF-16
// big-endian; references and offsets in the fewest of 1, 2, 3, 4 or 8 bytes.

#include "platform/foundation/PlistValue.h"

#include <QByteArray>

#include <optional>

namespace foundation {

class BinaryPropertyListWriter {
public:
    // Absent when a text or key holds U+0000 or a lone surrogate: the first
    // cannot be written at all, the second is for libplist's own conversion
    // of the text to UTF-8 and back.
    static std::optional<QByteArray> write(const PlistValue& value);
};

}  // namespace foundation
