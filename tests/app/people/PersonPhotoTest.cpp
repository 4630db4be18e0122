// The photo menu and the portrait a picture becomes, in the person sheet.

#include "support/PeopleFixture.h"

#include "app/people/CustodyPersonViewController.h"
#include "app/people/PersonPhotoCamera.h"

#include "support/HostilePictures.h"
#include "support/LogCapture.h"
#include "support/RecordingSounds.h"
#include "ui/SoundPlayer.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A camera that is there and returns a fixed picture.
class FakeCamera : public PersonPhotoCamera {
public:
    // Tests the person sheet's photo handling: the photo menu, which follows the camera, the
    // clipboard and whether a portrait exists; turning a picture from a file, the clipboard or the
    // camera into a 120 by 120 JPEG portrait cut from the centre; and refusing damaged, oversized
    // or unreadable files. FakeCamera is made the current camera and hands its picture back at
    // once, while played sounds are recorded and the clipboard is cleared before and after each
    // test. File reads finish asynchronously and report through the photoFileRead signal, which
    // addPhotoFromFile waits on for up to 30 seconds.
    bool available = true;
    QImage picture;
    int captures = 0;
    bool isAvailable() const override { return available; }
    // The completion runs before the window is returned, so the picture is applied inside
    // beginCapture; the window is then left for deferred deletion.
    QWidget* beginCapture(QWidget* parent, Completion completion) override {
        ++captures;
        auto* window = new QWidget(parent, Qt::Dialog);
        completion(picture);
        window->deleteLater();
        return window;
    }
};

// A picture of three vertical stripes: red, green, blue (1 : 2 : 1).
QImage stripes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // With width 400 the stripes cover columns 0 to 99, 100 to 299 and 300 to 399, so a centred
    // 200-wide square holds only green.
    painter.fillRect(0, 0, width / 4, height, Qt::red);
    painter.fillRect(width / 4, 0, width / 2, height, Qt::green);
    painter.fillRect(width * 3 / 4, 0, width / 4, height, Qt::blue);
    return image;
}

QImage filled(const QColor& color) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Each channel may differ by under 40, which leaves room for JPEG compression and colour
// conversion.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// Separators read as "-" so a menu's layout can be compared as one list.
QStringList titles(const MenuModel& menu) {
    QStringList result;
    for (const MenuItem& item : menu.items) {
        result << (item.isSeparator() ? QStringLiteral("-") : item.title);
    }
    return result;
}

// The identifier doubles as the data, so items can be told apart after the portrait is replaced.
BlobItem attachment(const QString& identifier, BlobItem::Purpose purpose) {
    BlobItem item;
    item.identifier = identifier;
    item.data = identifier.toUtf8();
    item.uniformTypeIdentifier = QStringLiteral("public.data");
    item.purpose = purpose;
    return item;
}

class PersonPhotoTest : public PeopleFixture {
protected:
    void SetUp() override {
        PeopleFixture::SetUp();
        // Sounds are recorded into playedSounds and the fake camera made current before the sheet
        // is built, for a new child with no parent window.
        SoundPlayer::shared().setService(std::make_unique<RecordingSounds>(&playedSounds));
        PersonPhotoCamera::setCurrent(&camera);
        QGuiApplication::clipboard()->clear();
        sheet = CustodyPersonViewController::instantiate(
            CustodyPerson::initNew(CustodyPersonType::child), false, nullptr);
    }
    void TearDown() override {
        // Deleting through the QPointer is a no-op if the sheet is already gone; the camera and
        // sound service are reset after it.
        delete sheet.data();
        QGuiApplication::clipboard()->clear();
        PersonPhotoCamera::setCurrent(nullptr);
        SoundPlayer::shared().reset();
        PeopleFixture::TearDown();
    }

    // Chooses the file and waits until it is read; whether it became the
    // portrait.
    bool addPhotoFromFile(const QString& path) {
        std::optional<bool> added;
        // The lambda captures the local result by reference, so the connection is removed before
        // returning; a missing result after 30 seconds counts as false.
        const auto connection =
            QObject::connect(sheet.data(), &CustodyPersonViewController::photoFileRead,
                             [&](bool result) { added = result; });
        sheet->addPhotoFromFile(path);
        EXPECT_TRUE(QTest::qWaitFor([&] { return added.has_value(); }, 30000));
        QObject::disconnect(connection);
        return added.value_or(false);
    }

    const CustodyPerson& person() { return sheet->session().custodyPerson(); }

    // Returns an empty array when there is no portrait, so QImage::fromData gives a null image.
    QByteArray portraitData() {
        const std::optional<BlobItem> portrait = portraitPhoto(person());
        return portrait ? portrait->data : QByteArray();
    }

    QString writeFile(const QString& name, const QByteArray& data) {
        const QString path = QDir(folder.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    QString writeImage(const QString& name, const QImage& image) {
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    FakeCamera camera;
    QPointer<CustodyPersonViewController> sheet;
    QStringList playedSounds;
};

// The file panel opens on one filter of every readable picture type, so a
// folder of PNG or JPEG files shows them.
TEST_F(PersonPhotoTest, TheFilePanelOffersEveryPictureTypeFirst) {
    // The file panel is kept as the sheet's managed modal window; abortManagedModalRun closes it
    // at the end.
    sheet->handlePickPhotoFromFile();
    auto* panel = qobject_cast<QFileDialog*>(sheet->managedModalWindow.data());
    ASSERT_NE(panel, nullptr);
    const QStringList filters = panel->nameFilters();
    ASSERT_GT(filters.size(), 1);
    EXPECT_EQ(panel->selectedNameFilter(), filters.first());
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp"}) {
        EXPECT_TRUE(filters.first().contains(QLatin1String(pattern)))
            << pattern << " in " << filters.first().toStdString();
    }
    sheet->abortManagedModalRun();
}

TEST_F(PersonPhotoTest, TheMenuFollowsThePhotoTheCameraAndTheClipboard) {
    // With no portrait and an empty clipboard only take and choose are listed.
    EXPECT_EQ(titles(sheet->photoMenuModel()), QStringList({"TAKE PHOTO", "CHOOSE FILE"}));
    camera.available = false;
    // Take Photo stays listed but disabled while the camera is unavailable.
    EXPECT_FALSE(sheet->photoMenuModel().items[0].enabled);
    camera.available = true;
    EXPECT_TRUE(sheet->photoMenuModel().items[0].enabled);

    // An image on the clipboard adds Paste; the clipboard takes ownership of the mime data.
    auto* contents = new QMimeData;
    contents->setImageData(filled(Qt::yellow));
    QGuiApplication::clipboard()->setMimeData(contents);
    EXPECT_EQ(titles(sheet->photoMenuModel()),
              QStringList({"TAKE PHOTO", "CHOOSE FILE", "PASTE FROM CLIPBOARD"}));

    camera.picture = filled(Qt::magenta);
    // Triggering item 0 captures once and sets a portrait, which adds a separator and Delete Photo
    // at index 4; triggering that removes the portrait.
    ASSERT_TRUE(sheet->photoMenuModel().trigger(0));
    EXPECT_EQ(camera.captures, 1);
    EXPECT_EQ(
        titles(sheet->photoMenuModel()),
        QStringList({"TAKE PHOTO", "CHOOSE FILE", "PASTE FROM CLIPBOARD", "-", "DELETE PHOTO"}));
    ASSERT_TRUE(sheet->photoMenuModel().trigger(4));
    EXPECT_FALSE(portraitPhoto(person()).has_value());
    // Photo changes are not undoable.
    EXPECT_EQ(sheet->session().undoStack().count(), 0);
}

TEST_F(PersonPhotoTest, AWidePictureIsCutFromItsCentreIntoA120PixelJpeg) {
    // The 400 by 200 picture is cut to its centre 200 by 200, the green stripe, and scaled to 120
    // by 120, so pixels near both edges and the middle are green.
    ASSERT_TRUE(addPhotoFromFile(writeImage("wide.png", stripes(400, 200))));
    const std::optional<BlobItem> portrait = portraitPhoto(person());
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->uniformTypeIdentifier, "public.jpeg");
    EXPECT_TRUE(portrait->title.isEmpty());
    const QImage stored = QImage::fromData(portrait->data, "JPEG");
    ASSERT_EQ(stored.size(), QSize(120, 120));
    // The left and right 100 columns (red and blue) are gone.
    for (const QPoint point : {QPoint(2, 60), QPoint(60, 60), QPoint(117, 60)}) {
        EXPECT_TRUE(near(stored.pixelColor(point), Qt::green)) << point.x();
    }
    const QString path = writeFile("portrait.jpg", portrait->data);
    QProcess identify;
    // ImageMagick's identify reads the stored bytes outside Qt and must report the JPEG format at
    // 120 by 120.
    identify.start(QStringLiteral("identify"),
                   {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), path});
    ASSERT_TRUE(identify.waitForFinished(30000));
    EXPECT_EQ(identify.readAllStandardOutput().trimmed(), "JPEG 120x120");
}

TEST_F(PersonPhotoTest, OnlyTheFirstPastedPictureIsUsedAndOnePortraitRemains) {
    CustodyPerson many = person();
    // Two portraits and two other attachments are loaded; after pasting, both old portraits give
    // way to one new portrait at the end, while the document and image keep their order.
    many.blobContainer.items = {attachment("P1", BlobItem::Purpose::portraitPhoto),
                                attachment("D1", BlobItem::Purpose::document),
                                attachment("P2", BlobItem::Purpose::portraitPhoto),
                                attachment("I1", BlobItem::Purpose::image)};
    sheet->session().resetContent(many);

    // Twenty copied picture files: the first one (red) is taken.
    QList<QUrl> files;
    // Only the first of the twenty files is red and the rest blue, so a red centre shows that the
    // first was taken.
    for (int index = 0; index < 20; ++index) {
        files << QUrl::fromLocalFile(writeImage(QStringLiteral("copied%1.png").arg(index),
                                                filled(index == 0 ? Qt::red : Qt::blue)));
    }
    auto* contents = new QMimeData;
    contents->setUrls(files);
    QGuiApplication::clipboard()->setMimeData(contents);
    sheet->handlePickPhotoFromClipboard();

    QStringList kept;
    int portraits = 0;
    for (const BlobItem& item : person().blobContainer.items) {
        if (item.purpose == BlobItem::Purpose::portraitPhoto) {
            ++portraits;
        } else {
            kept << item.identifier;
        }
    }
    EXPECT_EQ(portraits, 1);
    EXPECT_EQ(kept, QStringList({"D1", "I1"}));
    EXPECT_EQ(person().blobContainer.items.back().purpose, BlobItem::Purpose::portraitPhoto);
    const QImage stored = QImage::fromData(portraitData(), "JPEG");
    EXPECT_TRUE(near(stored.pixelColor(60, 60), Qt::red));
}

// Bad picture files are refused with a logged line; nothing changes.
TEST_F(PersonPhotoTest, DamagedAndOversizedFilesAreRefused) {
    // A PNG whose header claims 100,000 by 100,000 pixels.
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    png += QByteArray::fromHex("000186a0000186a00806000000");
    png += QByteArray::fromHex("a8520bc8");
    // A named pipe without a writer, a folder, a link to nothing, a
    // compressed drawing that inflates to 64 MiB, a PNG declaring
    // 60000 by 60000 pixels followed by zeros.
    const QString fifo = QDir(folder.path()).filePath(QStringLiteral("portrait.png"));
    // mkfifo and symlink return 0 on success; the pipe has a picture's name, so only its file type
    // sets it apart.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString dangling = QDir(folder.path()).filePath(QStringLiteral("gone.png"));
    ASSERT_EQ(symlink("/nonexistent.png", dangling.toLocal8Bit().constData()), 0);
    const QString cases[] = {
        writeFile("damaged.jpg", QByteArray("\xff\xd8\xff\xe0garbage", 12)),
        writeFile("huge.png", png),
        writeFile("empty.png", QByteArray()),
        fifo,
        folder.path(),
        dangling,
        writeFile("bomb.svgz", hostilepictures::svgzBomb()),
        writeFile("zeros.png", hostilepictures::pngDeclaring(60000, 60000, 8 * 1024 * 1024))};
    // For each path the read must report false, log the file URL, leave no portrait, play exactly
    // one sound and show a failure text containing the file name.
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        LogCapture log;
        playedSounds.clear();
        EXPECT_FALSE(addPhotoFromFile(path));
        EXPECT_TRUE(log.contains("No image at url: file://"));
        EXPECT_FALSE(portraitPhoto(person()).has_value());
        // Heard, and told which file and why.
        EXPECT_EQ(playedSounds.size(), 1);
        EXPECT_FALSE(sheet->failureTextField->isHidden());
        EXPECT_TRUE(sheet->failureTextField->text().contains(QFileInfo(path).fileName()));
    }
    // Copied, the same files are refused alike and named in the message.
    auto* copied = new QMimeData;
    // cases[6] is the compressed drawing, bomb.svgz; both names must appear in the one failure
    // text.
    copied->setUrls({QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(cases[6])});
    QGuiApplication::clipboard()->setMimeData(copied);
    sheet->handlePickPhotoFromClipboard();
    EXPECT_FALSE(portraitPhoto(person()).has_value());
    EXPECT_TRUE(sheet->failureTextField->text().contains("portrait.png"));
    EXPECT_TRUE(sheet->failureTextField->text().contains("bomb.svgz"));

    LogCapture log;
    // Adding an empty list of photos fails and logs the blob error.
    EXPECT_FALSE(sheet->session().commitAddPhotos({}, 1.0));
    EXPECT_TRUE(log.contains("Error geting image blobItem"));
}

// A large picture is read off the main thread, scaled while reading.
TEST_F(PersonPhotoTest, ALargePictureIsReadInTheBackground) {
    // The 5600 by 5600 picture is still being read when addPhotoFromFile returns, so there is no
    // portrait yet.
    const QString path = writeFile("large.png", hostilepictures::largePng(5600, 5600));
    bool read = false;
    QObject::connect(sheet.data(), &CustodyPersonViewController::photoFileRead,
                     [&](bool added) { read = added; });
    sheet->addPhotoFromFile(path);
    EXPECT_TRUE(sheet->isReadingPhotoFile());
    EXPECT_FALSE(portraitPhoto(person()).has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return read; }, 30000));
    EXPECT_FALSE(sheet->isReadingPhotoFile());
    const QImage stored = QImage::fromData(portraitData(), "JPEG");
    ASSERT_EQ(stored.size(), QSize(120, 120));
    // Filled from the centre: the red left half, then the blue right half.
    EXPECT_TRUE(near(stored.pixelColor(30, 60), Qt::red));
    EXPECT_TRUE(near(stored.pixelColor(90, 60), Qt::blue));
}

TEST_F(PersonPhotoTest, ACmykJpegBecomesAPortrait) {
    const QString path = QDir(folder.path()).filePath(QStringLiteral("cmyk.jpg"));
    QProcess convert;
    // ImageMagick's convert writes an 80 by 40 red JPEG in CMYK, which the sheet must still turn
    // into a 120 by 120 portrait.
    convert.start(QStringLiteral("convert"),
                  {QStringLiteral("-size"), QStringLiteral("80x40"), QStringLiteral("xc:red"),
                   QStringLiteral("-colorspace"), QStringLiteral("CMYK"), path});
    ASSERT_TRUE(convert.waitForFinished(30000));
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_TRUE(addPhotoFromFile(path));
    const QImage stored = QImage::fromData(portraitData(), "JPEG");
    EXPECT_EQ(stored.size(), QSize(120, 120));
}

}  // namespace
