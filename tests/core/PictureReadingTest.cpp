// Pictures read at a bounded cost: what is refused and why, and what is read
// scaled into the box it is shown in.

#include "core/PictureReading.h"

#include "support/HostilePictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace hostilepictures;

namespace {

class PictureReadingTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    // Writes the bytes under that name and hands back writeFile's returned string, which the cases
    // use directly as the path to read.
    QString file(const QString& name, const QByteArray& data) const {
        return writeFile(path(name), data);
    }
    QTemporaryDir folder;
};

// Encodes a single-colour image of the given size as JPEG in memory; the 4000 by 3000 photo case
// uses it to check scaling of a JPEG source.
QByteArray jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

}  // namespace

TEST_F(PictureReadingTest, HostileAndOddFilesAreRefusedWithTheirReason) {
    using R = PictureRefusal;
    // A named pipe given a picture's extension. Expecting notRegularFile shows that the kind of
    // file, not its name, decides the refusal, and the test only finishes if reading does not wait
    // on the pipe.
    const QString fifo = path("portrait.png");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString dangling = path("dangling.png");
    // A link whose target does not exist counts as not a regular file, like the folder and the
    // missing path below.
    ASSERT_EQ(symlink("/nonexistent/picture.png", dangling.toLocal8Bit().constData()), 0);
    QDir(folder.path()).mkdir("folder.png");
    const QString oversized = path("oversized.jpg");
    {
        // The file is one byte over maximumPictureFileSize and is closed at the end of this block,
        // before it is read. Its content is not a picture, so expecting fileTooLarge rather than
        // notPicture shows the size is checked before the content.
        QFile large(oversized);
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(maximumPictureFileSize + 1));
    }
    // A group that uses itself, so following its use never ends; the reader is expected to refuse
    // it as pictureTooLarge.
    QByteArray cyclic = drawing(100, 100, "<g id=\"loop\"><use xlink:href=\"#loop\"/></g>");
    struct Case {
        QString path;
        R refusal;
    };
    const Case cases[] = {
        {fifo, R::notRegularFile},
        {dangling, R::notRegularFile},
        {path("folder.png"), R::notRegularFile},
        {path("missing.png"), R::notRegularFile},
        {oversized, R::fileTooLarge},
        {file("empty.png", {}), R::notPicture},
        {file("text.png", "not a picture"), R::notPicture},
        {file("damaged.jpg", QByteArray("\xff\xd8\xff\xe0garbage", 12)), R::notPicture},
        {file("cut.svgz", svgzBomb(1000).left(40)), R::notPicture},
        {file("huge.png", pngDeclaring(60000, 60000, 4 * 1024 * 1024)), R::pictureTooLarge},
        {file("bomb.svgz", svgzBomb()), R::pictureTooLarge},
        {file("fanout.svg", useFanOut()), R::pictureTooLarge},
        {file("cycle.svg", cyclic), R::pictureTooLarge},
        {file("embedding.svg", drawing(100, 100,
                                       "<image width=\"9\" height=\"9\" "
                                       "xlink:href=\"data:image/png;base64,AA==\"/>")),
         R::pictureTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Every case shares a 640 by 640 box without the flag, so the refusals must hold even when
        // the result would be scaled down.
        const PictureReading reading = readPictureFile(c.path, {QSize(640, 640), false});
        EXPECT_EQ(reading.refusal, c.refusal);
        // A refused reading carries no image, keeps the path it was asked for, and names the file
        // in its message, so a caller can report which file failed.
        EXPECT_TRUE(reading.image.isNull());
        EXPECT_EQ(reading.path, c.path);
        EXPECT_TRUE(pictureRefusalText(reading).contains(QFileInfo(c.path).fileName()));
    }
    // Without a box a drawing is rendered at its own size, within the bound.
    EXPECT_EQ(readPictureFile(file("vast.svg", drawing(100000, 100000)), {}).refusal,
              R::pictureTooLarge);
}

TEST_F(PictureReadingTest, PicturesAreScaledWhileReadingIntoTheirBox) {
    struct Case {
        const char* name;
        QByteArray data;
        // box is the PictureBox asked for; size is the exact image size the reading must have.
        PictureBox box;
        QSize size;
    };
    // Worked: 2000 by 1000 into 640 by 640 scales by 640/2000 to 640 by 320. With the flag set and
    // a 240 box, the result is 480 by 240, twice the 240 by 120 the box alone gives. 4000 by 3000
    // gives 640 by 480, and 300 by 200 already fits, so it is not enlarged.
    const Case cases[] = {
        {"wide.png", largePng(2000, 1000), {QSize(640, 640), false}, QSize(640, 320)},
        {"wide.png", largePng(2000, 1000), {QSize(240, 240), true}, QSize(480, 240)},
        {"photo.jpg", jpeg(4000, 3000), {QSize(640, 640), false}, QSize(640, 480)},
        {"small.png", largePng(300, 200), {QSize(640, 640), false}, QSize(300, 200)},
        // A drawing is rendered at the size it is shown, whatever it declares.
        {"poster.svgz", gzip(drawing(10000, 10000)), {QSize(640, 640), false}, QSize(640, 640)},
        {"icon.svg", drawing(64, 32), {QSize(640, 640), false}, QSize(64, 32)},
        {"tiles.svg", useFanOut(3), {QSize(100, 100), false}, QSize(100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is written to its own named file and must be read, not refused, at exactly the
        // expected size.
        const PictureReading reading = readPictureFile(file(c.name, c.data), c.box);
        ASSERT_FALSE(reading.isRefused());
        EXPECT_EQ(reading.image.size(), c.size);
    }
    // decodePicture works on bytes without a file; the box here is given only its size.
    const PictureReading drawn = decodePicture(gzip(drawing(10000, 10000)), {QSize(64, 64)});
    ASSERT_EQ(drawn.image.size(), QSize(64, 64));
    // Checking the centre pixel and one near a corner shows that the drawing's content is rendered
    // into the 64 by 64 image, not just an image of the right size.
    EXPECT_EQ(drawn.image.pixelColor(32, 32).rgb(), QColor(0, 128, 0).rgb());
    EXPECT_EQ(drawn.image.pixelColor(4, 4).rgb(), QColor(Qt::white).rgb());
}

TEST_F(PictureReadingTest, FilesAreReadOneAfterAnotherOffTheCallersThread) {
    const QStringList paths{file("a.png", largePng(1200, 600)), path("missing.png"),
                            file("b.png", largePng(600, 1200))};
    // The receiver lives on the test's thread, and the callback must run there, not on the thread
    // that did the reading.
    QObject receiver;
    std::optional<std::vector<PictureReading>> readings;
    // The three readings come back together in one vector, in the order of the paths. The missing
    // file appears in its place as a refusal rather than being dropped.
    readPictureFilesInBackground(paths, {QSize(100, 100), false}, &receiver,
                                 [&](std::vector<PictureReading> result) {
                                     EXPECT_EQ(QThread::currentThread(), receiver.thread());
                                     readings = std::move(result);
                                 });
    // The callback must not have run when the call returns; qWaitFor below spins the event loop
    // for up to 20 seconds until it does.
    EXPECT_FALSE(readings) << "answered inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readings.has_value(); }, 20000));
    ASSERT_EQ(readings->size(), 3u);
    // 1200 by 600 into 100 by 100 gives 100 by 50, and 600 by 1200 gives 50 by 100.
    EXPECT_EQ(readings->at(0).image.size(), QSize(100, 50));
    EXPECT_EQ(readings->at(1).refusal, PictureRefusal::notRegularFile);
    EXPECT_EQ(readings->at(2).image.size(), QSize(50, 100));

    // A receiver gone before the readings are done hears nothing.
    bool called = false;
    {
        // gone is destroyed at the end of this block while its reading is still pending.
        QObject gone;
        readPictureFilesInBackground(paths, {QSize(100, 100), false}, &gone,
                                     [&](std::vector<PictureReading>) { called = true; });
    }
    std::optional<std::vector<PictureReading>> after;
    // Waiting for this later call gives the earlier one time to finish; called staying false then
    // shows the callback tied to the destroyed receiver was dropped.
    readPictureFilesInBackground({paths[0]}, {QSize(10, 10), false}, &receiver,
                                 [&](std::vector<PictureReading> result) { after = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return after.has_value(); }, 20000));
    EXPECT_FALSE(called);
}
