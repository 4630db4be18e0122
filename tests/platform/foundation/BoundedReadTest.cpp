// Reading regular files only, without ever waiting on what is not one.

#include "platform/foundation/BoundedRead.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using foundation::RegularFileRead;
using Status = RegularFileRead::Status;

TEST(BoundedRead, OnlyRegularFilesWithinTheLimitAreRead) {
    QTemporaryDir folder;
    const auto path = [&](const char* name) { return QDir(folder.path()).filePath(name); };
    const auto write = [&](const char* name, const QByteArray& data) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path(name);
    };
    // A FIFO without a writer: opening it for reading would wait for ever.
    ASSERT_EQ(mkfifo(path("fifo").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(symlink("/nonexistent/file", path("dangling").toLocal8Bit().constData()), 0);
    ASSERT_EQ(symlink(write("target", "linked").toLocal8Bit().constData(),
                      path("link").toLocal8Bit().constData()),
              0);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QDir(folder.path()).filePath("socket").toLocal8Bit();
    ASSERT_LT(static_cast<size_t>(socketPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    QDir(folder.path()).mkdir("folder");

    struct Case {
        QString path;
        Status status;
        QByteArray data;
    };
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
        const RegularFileRead read = foundation::readRegularFile(c.path, 10);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.data, c.data);
    }
    close(listening);
}
