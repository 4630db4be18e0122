#include "ui/PreviewPanel.h"

#include "core/ApplicationFolders.h"
#include "support/LogCapture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray pdfData() {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(100, 100, u"Report"_s);
    painter.end();
    return data;
}

QByteArray jpegData() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return data;
}

BlobItem item(const QString& identifier, const QString& title, bool pdf) {
    return BlobItem{identifier, pdf ? pdfData() : jpegData(),
                    pdf ? u"com.adobe.pdf"_s : u"public.jpeg"_s,
                    pdf ? BlobItem::Purpose::document : BlobItem::Purpose::image, title};
}

// Serves a list of attachments the way an editor does, counting how often
// its control ends.
class ItemsSource : public QObject, public PreviewPanelDataSource {
public:
    std::vector<BlobItem> items;
    int ended = 0;
    int numberOfPreviewItems(PreviewPanel*) override { return static_cast<int>(items.size()); }
    QUrl previewItemURL(PreviewPanel*, int index) override {
        return writePreviewFile(items.at(static_cast<size_t>(index))).value_or(QUrl());
    }
    void endPreviewPanelControl(PreviewPanel*) override {
        ++ended;
        removePreviewFiles();
    }
};

class PreviewPanelTest : public ::testing::Test {
protected:
    void SetUp() override { removePreviewFiles(); }
    void TearDown() override { delete PreviewPanel::sharedPanel(); }
};

TEST_F(PreviewPanelTest, ArrowKeysPageAndSpaceOrEscapeCloseAndEndTheControl) {
    ItemsSource source;
    source.items = {item(u"A"_s, u"Lease"_s, true), item(u"B"_s, u""_s, false),
                    item(u"C"_s, u""_s, false)};
    PreviewPanel* panel = PreviewPanel::sharedPanel();
    panel->beginControl(&source, &source, 1);
    panel->present();
    EXPECT_EQ(PreviewPanel::sharedPanelControlledBy(&source), panel);
    EXPECT_EQ(panel->currentItemIndex(), 1);
    EXPECT_EQ(panel->shownKind(), PreviewPanel::ShownKind::image);

    QTest::keyClick(panel, Qt::Key_Left);
    EXPECT_EQ(panel->currentItemIndex(), 0);
    EXPECT_EQ(panel->shownKind(), PreviewPanel::ShownKind::pdf);
    QTest::keyClick(panel, Qt::Key_Up);  // no item before the first
    EXPECT_EQ(panel->currentItemIndex(), 0);
    QTest::keyClick(panel, Qt::Key_Right);
    QTest::keyClick(panel, Qt::Key_Down);
    QTest::keyClick(panel, Qt::Key_Right);  // no item after the last
    EXPECT_EQ(panel->currentItemIndex(), 2);

    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Escape}) {
        panel->beginControl(&source, &source, 0);
        panel->present();
        const int ended = source.ended;
        QTest::keyClick(panel, key);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(source.ended, ended + 1);
        EXPECT_EQ(PreviewPanel::sharedPanelControlledBy(&source), nullptr);
    }
    // Ending the control removed the files.
    const QString folder =
        ApplicationFolders::customDirectoryURL(CustomDirectory::previewControllerItems)
            ->toLocalFile();
    EXPECT_TRUE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(PreviewPanelTest, AnotherControllerTakingThePanelEndsTheFirstOnesControl) {
    ItemsSource first;
    ItemsSource second;
    first.items = {item(u"A"_s, u"One"_s, false)};
    second.items = {item(u"B"_s, u"Two"_s, false)};
    PreviewPanel* panel = PreviewPanel::sharedPanel();
    panel->beginControl(&first, &first, 0);
    panel->beginControl(&second, &second, 0);
    EXPECT_EQ(first.ended, 1);
    EXPECT_EQ(second.ended, 0);
    EXPECT_EQ(PreviewPanel::sharedPanelControlledBy(&second), panel);
}

TEST_F(PreviewPanelTest, SameTitlesGetFilesOfTheirOwnAndOddIdentifiersStayInside) {
    const BlobItem first = item(u"ID-1"_s, u"Receipt"_s, false);
    const BlobItem second = item(u"ID-2"_s, u"Receipt"_s, false);
    const std::optional<QUrl> firstURL = writePreviewFile(first);
    const std::optional<QUrl> secondURL = writePreviewFile(second);
    ASSERT_TRUE(firstURL && secondURL);
    EXPECT_NE(*firstURL, *secondURL);
    EXPECT_EQ(firstURL->fileName(), u"Receipt.jpeg"_s);
    EXPECT_EQ(QFileInfo(firstURL->toLocalFile()).dir().dirName(), u"ID-1"_s);

    const QString root =
        ApplicationFolders::customDirectoryURL(CustomDirectory::previewControllerItems)
            ->toLocalFile();
    for (const QString& identifier : {u".."_s, u"a/b"_s, u"."_s, u""_s}) {
        const std::optional<QUrl> url = writePreviewFile(item(identifier, u"x"_s, false));
        ASSERT_TRUE(url) << identifier.toStdString();
        EXPECT_EQ(QFileInfo(QFileInfo(url->toLocalFile()).absolutePath()).absolutePath(),
                  QFileInfo(root).absoluteFilePath())
            << identifier.toStdString();
    }
}

TEST_F(PreviewPanelTest, LongTitlesAreCutToTwoHundredFiftyFiveBytesKeepingTheExtension) {
    struct Case {
        QString name;
        QString expected;
    };
    const QString a254 = QString(254, u'a');
    const QString umlauts = QString(200, QChar(0x00E4));                       // two bytes each
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(80);  // four bytes each
    const Case cases[] = {
        {u"short.pdf"_s, u"short.pdf"_s},
        {QString(251, u'a') + u".pdf"_s, QString(251, u'a') + u".pdf"_s},
        {a254 + u".pdf"_s, QString(251, u'a') + u".pdf"_s},
        {umlauts + u".pdf"_s, QString(125, QChar(0x00E4)) + u".pdf"_s},
        {emoji + u".jpeg"_s, QString::fromUtf8("\xF0\x9F\x98\x80").repeated(62) + u".jpeg"_s},
        {QString(300, u'b'), QString(255, u'b')},
    };
    for (const Case& c : cases) {
        const QString cut = fileNameFittingBytes(c.name);
        EXPECT_EQ(cut, c.expected) << c.name.toStdString();
        EXPECT_LE(cut.toUtf8().size(), 255);
    }
    // The long title is written and read back; the panel shows it.
    ItemsSource source;
    source.items = {item(u"LONG"_s, umlauts, true)};
    PreviewPanel* panel = PreviewPanel::sharedPanel();
    panel->beginControl(&source, &source, 0);
    EXPECT_EQ(panel->shownKind(), PreviewPanel::ShownKind::pdf);
    EXPECT_EQ(panel->shownURL().fileName(), QString(125, QChar(0x00E4)) + u".pdf"_s);
}

TEST_F(PreviewPanelTest, DamagedFilesShowNothingAndLogALine) {
    LogCapture log;
    ItemsSource source;
    BlobItem fake = item(u"F"_s, u"Not a PDF"_s, true);
    fake.data = QByteArrayLiteral("%PDF-this is not a document");
    BlobItem broken = item(u"G"_s, u"Broken"_s, false);
    broken.data = QByteArrayLiteral("\xFF\xD8garbage");
    source.items = {fake, broken};
    PreviewPanel* panel = PreviewPanel::sharedPanel();
    panel->beginControl(&source, &source, 0);
    EXPECT_EQ(panel->shownKind(), PreviewPanel::ShownKind::none);
    QTest::keyClick(panel, Qt::Key_Right);
    EXPECT_EQ(panel->shownKind(), PreviewPanel::ShownKind::none);
    EXPECT_TRUE(log.contains("Unable to read preview"));
}

}  // namespace
