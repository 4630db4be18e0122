/*
 * Repeats write() until every byte is out, retrying calls interrupted by a signal.
 */
#include "platform/foundation/FileWriting.h"

#include <cerrno>

#include <unistd.h>

namespace foundation {

bool writeFully(int descriptor, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t count = ::write(descriptor, data, size_t(size));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write counts as failure, so the loop cannot spin without progress.
        if (count <= 0) {
            return false;
        }
        data += count;
        size -= count;
    }
    return true;
}

}  // namespace foundation
