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
    const qint64 size = device.isSequential() ? 0 : device.size() - device.pos();
    if (size > 0) {
        bytes.reserve(qsizetype(std::min(size, limit) + 1));
    }
    while (bytes.size() <= limit) {
        const QByteArray chunk = device.read(std::min<qint64>(piece, limit + 1 - bytes.size()));
        if (chunk.isEmpty()) {
            break;
        }
        bytes.append(chunk);
    }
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
    // A regular file: reads never wait, so blocking mode is as good.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return result;
    }
    QByteArray data = readAtMost(file, limit);
    if (file.error() != QFileDevice::NoError) {
        return result;
    }
    if (data.size() > limit) {  // it grew while being read
        result.status = Status::tooLarge;
        return result;
    }
    result.status = Status::read;
    result.data = std::move(data);
    return result;
}

}  // namespace foundation
