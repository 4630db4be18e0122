#include "platform/foundation/BoundedRead.h"

#include <algorithm>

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

}  // namespace foundation
