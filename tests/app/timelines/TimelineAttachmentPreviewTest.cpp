#include "app/timelines/TimelineAttachmentPreview.h"

#include "TimelineRowFixture.h"
#include "support/LogCapture.h"

#include "core/ApplicationFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

using namespace timelinefixture;

QString previewFolder() {
    return ApplicationFolders::customDirectoryURL(CustomDirectory::previewControllerItems)
        .value_or(QUrl())
        .toLocalFile();
}

QStringList previewFiles() {
    QStringList files;
    QDirIterator it(previewFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    return files;
}

class TimelineAttachmentPreviewTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        removePreviewFiles();
    }
    void TearDown() override {
        if (PreviewPanel* panel = PreviewPanel::sharedPanelControlledBy(&preview)) {
            panel->close();
        }
        removePreviewFiles();
        Fixture::TearDown();
    }

    PreviewPanel* panel() { return PreviewPanel::sharedPanelControlledBy(&preview); }

    // Two photos of one row titled alike, and a PDF of another row.
    QList<BlobItem> firstRow{photo(u"P1"_s, Qt::red, u"Same"_s),
                             photo(u"P2"_s, Qt::blue, u"Same"_s)};
    QList<BlobItem> secondRow{document(u"D1"_s), photo(u"P3"_s, Qt::green)};
    TimelineAttachmentPreview preview;
};

TEST_F(TimelineAttachmentPreviewTest, AClickCountsOnlyInTheSelectedRowBelowTheFirst) {
    LogCapture log;
    EXPECT_FALSE(preview.shouldAcceptItemClick(0, true));
    EXPECT_EQ(log.entries(),
              "Error in <TimelineViewController> timelineTableViewCell(_:shouldAcceptItemClick:) "
              "[#] No rowIndex\n\n");
    log.clear();
    EXPECT_FALSE(preview.shouldAcceptItemClick(2, false));
    EXPECT_TRUE(preview.shouldAcceptItemClick(2, true));
    EXPECT_EQ(log.text(), "");
}

TEST_F(TimelineAttachmentPreviewTest, ClicksOpenMoveOrLeaveThePanel) {
    // First click: the panel opens on the clicked photo.
    preview.didClickItem(firstRow, firstRow[1]);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->currentItemIndex(), 1);
    EXPECT_EQ(panel()->shownKind(), PreviewPanel::ShownKind::image);
    EXPECT_EQ(preview.previewBlobItems(), firstRow);
    EXPECT_EQ(preview.lastTappedBlobItem(), firstRow[1]);

    // The same photo again changes nothing (its file is not even written).
    const QUrl shown = panel()->shownURL();
    ASSERT_TRUE(QFile::remove(shown.toLocalFile()));
    preview.didClickItem(firstRow, firstRow[1]);
    EXPECT_EQ(panel()->currentItemIndex(), 1);
    EXPECT_FALSE(QFile::exists(shown.toLocalFile()));

    // The other photo of the row: the panel moves to it; two photos of the
    // same title keep two files.
    preview.didClickItem(firstRow, firstRow[0]);
    EXPECT_EQ(panel()->currentItemIndex(), 0);
    EXPECT_EQ(preview.lastTappedBlobItem(), firstRow[0]);
    EXPECT_NE(panel()->shownURL(), shown);
    EXPECT_EQ(panel()->shownURL().fileName(), shown.fileName());

    // After paging away with the arrow keys, the photo clicked last is shown
    // again when clicked.
    panel()->setCurrentItemIndex(1);
    preview.didClickItem(firstRow, firstRow[0]);
    EXPECT_EQ(panel()->currentItemIndex(), 0);

    // Another row's attachment reloads the panel with that row's list.
    preview.didClickItem(secondRow, secondRow[1]);
    EXPECT_EQ(preview.previewBlobItems(), secondRow);
    EXPECT_EQ(preview.lastTappedBlobItem(), secondRow[1]);
    EXPECT_EQ(panel()->currentItemIndex(), 1);
    panel()->setCurrentItemIndex(0);
    EXPECT_EQ(panel()->shownKind(), PreviewPanel::ShownKind::pdf);
}

TEST_F(TimelineAttachmentPreviewTest, TwoAttachmentsWithOneIdentifierShowTheFirst) {
    QList<BlobItem> items{photo(u"A"_s), photo(u"B"_s), photo(u"B"_s, Qt::yellow)};
    preview.didClickItem(items, items[0]);
    preview.didClickItem(items, items[2]);
    EXPECT_EQ(panel()->currentItemIndex(), 1);
    EXPECT_EQ(preview.lastTappedBlobItem(), items[2]);
}

TEST_F(TimelineAttachmentPreviewTest, ClosingThePanelRemovesEveryPreviewFile) {
    // A file left by an earlier preview.
    ASSERT_TRUE(QDir().mkpath(previewFolder() + u"/OLD"_s));
    QFile old(previewFolder() + u"/OLD/old.png"_s);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("x");
    old.close();

    preview.didClickItem(firstRow, firstRow[0]);
    panel()->setCurrentItemIndex(1);
    EXPECT_EQ(previewFiles().size(), 3);
    panel()->close();
    EXPECT_EQ(panel(), nullptr);
    EXPECT_TRUE(previewFiles().isEmpty());
    EXPECT_TRUE(preview.previewBlobItems().isEmpty());
    EXPECT_FALSE(preview.lastTappedBlobItem());
}

TEST_F(TimelineAttachmentPreviewTest, BrokenAttachmentsShowNothingAndNothingBreaks) {
    QList<BlobItem> items{brokenPhoto(u"B1"_s), brokenPdf(u"B2"_s)};
    LogCapture log;
    preview.didClickItem(items, items[1]);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->shownKind(), PreviewPanel::ShownKind::none);
    preview.didClickItem(items, items[0]);
    EXPECT_EQ(panel()->shownKind(), PreviewPanel::ShownKind::none);

    log.clear();
    EXPECT_EQ(preview.previewItemURL(panel(), 5), QUrl());
    EXPECT_TRUE(log.contains("previewPanel(_:previewItemAt:) [#"));
    EXPECT_TRUE(log.contains("No blobItem"));

    log.clear();
    preview.didClickItem({}, items[0]);
    EXPECT_TRUE(log.contains("No blobItems"));
}

TEST_F(TimelineAttachmentPreviewTest, NotAcceptingControlWithoutItems) {
    EXPECT_FALSE(preview.acceptsPreviewPanelControl());
    LogCapture log;
    preview.beginPreviewPanelControl(PreviewPanel::sharedPanel());
    EXPECT_TRUE(log.contains("No lastTappedBlobItem"));
    EXPECT_EQ(PreviewPanel::sharedPanel()->currentItemIndex(), -1);
}

}  // namespace
