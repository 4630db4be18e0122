#include "platform/foundation/BoundedRead.h"

#include <QFile>

#include <algorithm>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

QByteArray readAtMost(QIODevice& device, qint64 limit) {
    constexpr qint64 piece = 1024 * 1024;
    QByteArray bytes;
    if (limit < 0) {
        return bytes;
    }
    // Reads straight into the result: the size the device tells (and one
    // byte more, which finds the end or a source over the limit), then, for
    // a device of unknown size or one that grew, a piece at a time.
    const qint64 size = device.isSequential() ? 0 : device.size() - device.pos();
    const qint64 expected = size > 0 ? std::min(size, limit) + 1 : 0;
    qsizetype filled = 0;
    while (filled <= limit) {
        const qint64 wanted =
            filled < expected ? expected - filled : std::min(piece, limit + 1 - filled);
        bytes.resize(filled + qsizetype(wanted));
        const qint64 read = device.read(bytes.data() + filled, wanted);
        if (read <= 0) {
            break;
        }
        filled += qsizetype(read);
    }
    bytes.resize(filled);
    return bytes;
}

RegularFileRead readRegularFile(const QString& path, qint64 limit) {
    using Status = RegularFileRead::Status;
    RegularFileRead result;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) {
        result.status = Status::notRegularFile;
        return result;
    }
    // O_NONBLOCK: opening a FIFO without a writer returns at once.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        // Nothing there, a link to nothing, a socket (ENXIO) or a device
        // without a driver: no file; else it is there but unreadable.
        result.status = errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENXIO ||
                                errno == ENODEV
                            ? Status::notRegularFile
                            : Status::unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        ::close(descriptor);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(descriptor);
        result.status = Status::notRegularFile;
        return result;
    }
    if (info.st_size > limit) {
        ::close(descriptor);
        result.status = Status::tooLarge;
        return result;
    }
    // A regular file: reads never wait, and one that gives less than asked
    // has reached the end. It is read straight into the result (its size and
    // one byte more, which tells that it grew), without a buffer between.
    QByteArray data;
    qsizetype filled = 0;
    qint64 wanted = info.st_size + 1;
    bool failed = false;
    while (filled <= limit) {
        data.resize(filled + qsizetype(wanted));
        const ssize_t count = ::read(descriptor, data.data() + filled, size_t(wanted));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            failed = true;
            break;
        }
        filled += qsizetype(count);
        if (count < wanted) {
            break;
        }
        wanted = std::min<qint64>(1024 * 1024, limit + 1 - filled);
    }
    ::close(descriptor);
    if (failed) {
        return result;
    }
    data.resize(filled);
    if (data.size() > limit) {  // it grew while being read
        result.status = Status::tooLarge;
        return result;
    }
    result.status = Status::read;
    result.data = std::move(data);
    return result;
}

}  // namespace foundation
