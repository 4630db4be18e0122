#pragma once

// Reading a file or stream that has a size limit.

#include <QByteArray>
#include <QIODevice>

namespace foundation {

// Reads from an open device until its end or until more than `limit` bytes
// have come, in pieces, so the buffer grows with what is there instead of
// being made the limit's size for every read. A result longer than `limit`
// (by one byte at most) tells the caller the source is over the limit.
QByteArray readAtMost(QIODevice& device, qint64 limit);

}  // namespace foundation
