/*
 * Opens a file, creating it and its folder if needed, and takes an exclusive flock on it, either
 * waiting or failing at once. The returned object owns the descriptor, and closing it in the
 * destructor releases the lock.
 */
#include "platform/foundation/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace foundation {

std::unique_ptr<FileLock> FileLock::acquire(const QString& path) { return lock(path, true); }

std::unique_ptr<FileLock> FileLock::tryAcquire(const QString& path) { return lock(path, false); }

std::unique_ptr<FileLock> FileLock::lock(const QString& path, bool wait) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return nullptr;
    }
    int result;
    // An interrupted wait is retried; with LOCK_NB, a lock held elsewhere fails immediately.
    while ((result = ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    // On failure the descriptor is closed before returning null.
    if (result != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<FileLock>(new FileLock(descriptor));
}

FileLock::~FileLock() { ::close(m_descriptor); }

}  // namespace foundation
