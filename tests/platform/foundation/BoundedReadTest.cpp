// Reading regular files only, without ever waiting on what is not one.

#include "platform/foundation/BoundedRead.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using foundation::RegularFileRead;
using Status = RegularFileRead::Status;

// Builds one entry of each kind in a temporary folder and reads each with a 10-byte limit. The
// expectation is that readRegularFile reads only regular files, following symbolic links, and
// reports anything else as notRegularFile with no data. That includes a missing path and an empty
// string.
TEST(BoundedRead, OnlyRegularFilesWithinTheLimitAreRead) {
    QTemporaryDir folder;
    // Paths are built inside the temporary folder, which is removed with its entries when folder
    // goes out of scope.
    const auto path = [&](const char* name) { return QDir(folder.path()).filePath(name); };
    // Returns the path it wrote to, so a call can stand directly in the case list. A failed open
    // is reported but does not stop the test.
    const auto write = [&](const char* name, const QByteArray& data) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path(name);
    };
    // A FIFO without a writer: opening it for reading would wait for ever.
    ASSERT_EQ(mkfifo(path("fifo").toLocal8Bit().constData(), 0600), 0);
    // The link's target does not exist, so following it finds nothing and the case expects the
    // same answer as a missing file.
    ASSERT_EQ(symlink("/nonexistent/file", path("dangling").toLocal8Bit().constData()), 0);
    // The link points at a six-byte regular file, so reading through it must give "linked".
    ASSERT_EQ(symlink(write("target", "linked").toLocal8Bit().constData(),
                      path("link").toLocal8Bit().constData()),
              0);
    // Binding a Unix socket leaves a socket entry in the folder; only that entry's file type
    // matters to the cases.
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QDir(folder.path()).filePath("socket").toLocal8Bit();
    // sun_path is a fixed array and must keep a terminating zero from the zero-initialised
    // address. A longer temporary path would be cut, so the test stops instead.
    ASSERT_LT(static_cast<size_t>(socketPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    QDir(folder.path()).mkdir("folder");

    struct Case {
        QString path;
        Status status;
        QByteArray data;
    };
    // With a limit of 10 the 10-byte file is read whole, while the 11-byte file is tooLarge.
    // /dev/zero is a character device with no end, and an empty path counts as missing.
    const Case cases[] = {
        {write("small", "0123456789"), Status::read, "0123456789"},
        {write("empty", {}), Status::read, {}},
        {path("link"), Status::read, "linked"},
        {write("large", QByteArray(11, 'x')), Status::tooLarge, {}},
        {path("fifo"), Status::notRegularFile, {}},
        {QString::fromLocal8Bit(socketPath), Status::notRegularFile, {}},
        {path("folder"), Status::notRegularFile, {}},
        {path("dangling"), Status::notRegularFile, {}},
        {path("missing"), Status::notRegularFile, {}},
        {QStringLiteral("/dev/zero"), Status::notRegularFile, {}},
        {QString(), Status::notRegularFile, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Every case uses the same 10-byte limit; data must stay empty for every status but read.
        const RegularFileRead read = foundation::readRegularFile(c.path, 10);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.data, c.data);
    }
    close(listening);
}

namespace {

// A device read as a stream: no size known in advance.
class StreamDevice : public QIODevice {
public:
    // Only a pointer is kept, so data must outlive the device.
    explicit StreamDevice(const QByteArray* data) : m_data(data) {}
    // Being sequential makes the device a stream: its size says nothing of what remains, and a
    // reader must read until nothing more comes.
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        // Counts what is still unread in data plus what QIODevice itself has already buffered.
        return m_data->size() - m_offset + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* into, qint64 most) override {
        // count is zero or less once the offset reaches the end, and returning 0 then ends the
        // stream for the reader.
        const qint64 count = std::min(most, qint64(m_data->size()) - m_offset);
        if (count <= 0) {
            return 0;
        }
        std::memcpy(into, m_data->constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }
    // The device is read-only, so every write fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray* m_data;
    qint64 m_offset = 0;
};

}  // namespace

// Devices of known size and streams alike give what they hold up to the
// limit, and one byte more when they hold more; a device already partly
// read gives the rest.
TEST(BoundedRead, ReadAtMostStopsOneByteOverTheLimit) {
    // A piece of one mebibyte lets cases reach several mebibytes, well past a single small read.
    const qint64 piece = 1024 * 1024;
    struct Case {
        qint64 size;
        qint64 limit;
        qint64 skipped;  // read before
    };
    // Example: size 100, limit 50, skipped 40 leaves 60 bytes, so 51 are expected; size 100, limit
    // 200, skipped 99 leaves one byte, read whole. With limit 0 a 10-byte device still gives one
    // byte.
    const Case cases[] = {
        {0, 10, 0},
        {1, 10, 0},
        {10, 10, 0},
        {11, 10, 0},
        {5000, 10, 0},
        {10, 0, 0},
        {0, 0, 0},
        {piece + 7, 3 * piece, 0},
        {3 * piece, 3 * piece, 0},
        {3 * piece + 1, 3 * piece, 0},
        {100, 50, 40},
        {100, 200, 99},
    };
    for (const Case& c : cases) {
        QByteArray data(c.size, '\0');
        for (qint64 i = 0; i < c.size; ++i) {
            // Bytes vary with their position, so data read from a wrong offset differs. Adding i /
            // 251 keeps the pattern from simply repeating every 256 bytes.
            data[i] = static_cast<char>(i * 7 + i / 251);
        }
        const QByteArray rest = data.mid(c.skipped);
        // At most limit + 1 bytes of what follows the skipped part; the extra byte shows that the
        // device held more than the limit.
        const QByteArray expected = rest.left(c.limit + 1);
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "size " << c.size << ", limit " << c.limit << ", skipped " << c.skipped
                         << (stream ? ", stream" : ""));
            // Both devices read the same data: the buffer knows its size, the stream device does
            // not, and each case runs on both.
            QBuffer buffer(&data);
            StreamDevice streamDevice(&data);
            QIODevice& device = stream ? static_cast<QIODevice&>(streamDevice) : buffer;
            ASSERT_TRUE(device.open(QIODevice::ReadOnly));
            // Skipping goes through the device itself, so readAtMost starts on a device already
            // part-way through.
            ASSERT_EQ(device.read(c.skipped).size(), c.skipped);
            const QByteArray read = foundation::readAtMost(device, c.limit);
            EXPECT_EQ(read.size(), expected.size());
            EXPECT_TRUE(read == expected);
        }
    }
}
