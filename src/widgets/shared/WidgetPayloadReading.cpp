#include "widgets/shared/WidgetPayloadReading.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace widgetpayloads {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maximumSize) {
    const QByteArray encoded = QFile::encodeName(path);
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    FileDescriptor file(::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > maximumSize) {
        return std::nullopt;
    }
    // Read up to one byte past the limit: a file that grew since fstat is
    // refused as well.
    QByteArray bytes;
    bytes.resize(qsizetype(std::min<qint64>(qint64(status.st_size), maximumSize) + 1));
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t count =
            ::read(file.get(), bytes.data() + total, size_t(bytes.size() - total));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        total += count;
        if (total > maximumSize) {
            return std::nullopt;
        }
        if (total == bytes.size()) {
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, qsizetype(maximumSize) + 1));
        }
    }
    bytes.resize(qsizetype(total));
    return bytes;
}

void printReadingFailure(const char* typeName, const QString& message) {
    printLine(QStringLiteral("Error in ") + QString::fromUtf8(typeName) +
              QStringLiteral(".Type.payloadReadingAppGroup()") + message);
}

}  // namespace widgetpayloads
