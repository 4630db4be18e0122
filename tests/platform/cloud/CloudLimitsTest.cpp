#include "platform/cloud/CloudLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using cloud::CloudError;
using cloud::CloudLimits;

namespace {

// The asset reader takes files of every size up to the limit whole (it reads
// in pieces, never into a buffer of the limit's size) and refuses larger ones.
TEST(CloudLimits, AssetFilesAreReadWholeUpToTheLimit) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const qint64 megabyte = 1024 * 1024;
    const qint64 sizes[] = {0,
                            1,
                            megabyte,
                            megabyte + 3,
                            3 * megabyte + 1,
                            CloudLimits::maxAssetBytes,
                            CloudLimits::maxAssetBytes + 1};
    for (const qint64 size : sizes) {
        QByteArray bytes(size, '\0');
        for (qint64 i = 0; i < size; i += 4093) {
            bytes[i] = static_cast<char>(i / 4093);
        }
        const QString path = folder.filePath(QString::number(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), size);
        file.close();

        // An asset in a file and one handed out in memory read alike.
        for (const cloud::Asset& asset : {cloud::Asset{path}, cloud::Asset::inMemory(bytes)}) {
            const auto read = CloudLimits::readAssetFile(asset);
            if (size > CloudLimits::maxAssetBytes) {
                EXPECT_TRUE(std::holds_alternative<CloudError>(read)) << size;
            } else {
                ASSERT_TRUE(std::holds_alternative<QByteArray>(read)) << size;
                EXPECT_TRUE(std::get<QByteArray>(read) == bytes) << size;
            }
        }
        QFile::remove(path);
    }
}

// A copy of asset bytes lands under a fresh name in the folder, which is
// made when missing (again after it was removed); a folder that cannot be
// made gives no copy.
TEST(CloudLimits, AssetCopiesAreWrittenIntoTheirFolderMadeWhenMissing) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("nested/assets"));
    const QByteArray bytes("bplist00 asset bytes");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::optional<QString> first = CloudLimits::writeAssetCopy(folder, bytes);
        const std::optional<QString> second = CloudLimits::writeAssetCopy(folder, QByteArray());
        ASSERT_TRUE(first && second);
        EXPECT_NE(*first, *second);
        EXPECT_EQ(QFileInfo(*first).absolutePath(), QFileInfo(folder).absoluteFilePath());
        const auto read = CloudLimits::readAssetFile(cloud::Asset{*first});
        ASSERT_TRUE(std::holds_alternative<QByteArray>(read));
        EXPECT_TRUE(std::get<QByteArray>(read) == bytes);
        const auto empty = CloudLimits::readAssetFile(cloud::Asset{*second});
        ASSERT_TRUE(std::holds_alternative<QByteArray>(empty));
        EXPECT_TRUE(std::get<QByteArray>(empty).isEmpty());
        ASSERT_TRUE(QDir(root.filePath(QStringLiteral("nested"))).removeRecursively());
    }
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(CloudLimits::writeAssetCopy(root.filePath(QStringLiteral("file")), bytes));
    EXPECT_FALSE(CloudLimits::writeAssetCopy(root.filePath(QStringLiteral("file/sub")), bytes));
    EXPECT_FALSE(CloudLimits::writeAssetCopy(QString(), bytes));
}

}  // namespace
