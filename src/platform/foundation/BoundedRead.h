#pragma once

// Reading a file or stream that has a size limit.

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace foundation {

// Reads from an open device until its end or until more than `limit` bytes
// have come, in pieces, so the buffer grows with what is there instead of
// being made the limit's size for every read. A result longer than `limit`
// (by one byte at most) tells the caller the source is over the limit.
QByteArray readAtMost(QIODevice& device, qint64 limit);

// What became of reading a regular file.
struct RegularFileRead {
    enum class Status {
        read,
        // A FIFO, a socket, a device, a folder, a dangling link or nothing.
        notRegularFile,
        // More than the limit.
        tooLarge,
        // There, but it could not be opened or read (permissions, I/O).
        unreadable,
    };
    Status status = Status::unreadable;
    QByteArray data;  // only with `read`
};

// The bytes of the regular file at the path (links followed), at most
// `limit` of them. The file is opened without blocking and checked on the
// opened descriptor, so a FIFO never waits for a writer, a device is never
// read and a file swapped for one between a check and the open is refused
// all the same.
RegularFileRead readRegularFile(const QString& path, qint64 limit);

}  // namespace foundation
