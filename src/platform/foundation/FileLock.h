#pragma once

// An exclusive advisory lock (flock) on a file, held while the object lives
// and released by the system when the process ends, however it ends. Locks
// of two FileLock objects exclude each other, also within one process.

#include <QString>

#include <memory>

namespace foundation {

class FileLock {
public:
    // Waits for the lock on the file (created, with its folder, when
    // missing); none when the file cannot be opened.
    static std::unique_ptr<FileLock> acquire(const QString& path);
    // The lock if no one else holds it now; none otherwise.
    static std::unique_ptr<FileLock> tryAcquire(const QString& path);

    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    explicit FileLock(int descriptor) : m_descriptor(descriptor) {}
    static std::unique_ptr<FileLock> lock(const QString& path, bool wait);

    int m_descriptor = -1;
};

}  // namespace foundation
