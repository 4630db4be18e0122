#include "platform/cloud/CloudLimits.h"

#include <QFile>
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

        const auto read = CloudLimits::readAssetFile(cloud::Asset{path});
        if (size > CloudLimits::maxAssetBytes) {
            EXPECT_TRUE(std::holds_alternative<CloudError>(read)) << size;
        } else {
            ASSERT_TRUE(std::holds_alternative<QByteArray>(read)) << size;
            EXPECT_TRUE(std::get<QByteArray>(read) == bytes) << size;
        }
        QFile::remove(path);
    }
}

}  // namespace
