#include "app/timelines/TimelineRowDelegate.h"

#include "TimelineRowFixture.h"
#include "support/LogCapture.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>

#include <map>
#include <set>

namespace {

using namespace timelinefixture;
using Style = TimelineCellStyle;

class TimelineRowDelegateTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        CustodyEvent first = event(CustodyEventType::care, berlin(2026, 12, 12, 10),
                                   berlin(2026, 12, 12, 18), CustodyEventStatus::canceled, u"E1"_s);
        first.urlString = u"https://example.org/first"_s;
        first.blobContainer->items = {photo(u"P1"_s, Qt::red), brokenPhoto(u"BAD"_s),
                                      brokenPdf(u"BADPDF"_s), photo(u"P2"_s, Qt::blue)};
        CustodyEvent second = event(CustodyEventType::expense, berlin(2026, 12, 13, 9),
                                    berlin(2026, 12, 13, 9), CustodyEventStatus::actual, u"E2"_s);
        second.amount = second.plannedAmount = foundation::Decimal(1250, -2);
        second.blobContainer->items = {photo(u"P3"_s, Qt::green)};
        CustodyEvent gone = event(CustodyEventType::memo, berlin(2026, 12, 13, 11),
                                  berlin(2026, 12, 13, 11), CustodyEventStatus::actual, u"GONE"_s);
        host.stored = {{first.identifier, first}, {second.identifier, second}};

        auto* header = new QStandardItem(u"December 2026"_s);
        header->setData(true, TimelineRole::isHeader);
        model.appendRow(header);
        for (const auto& [shown, dayStyle] : {std::pair{first, CalendarDayStyle::weekday},
                                              std::pair{second, CalendarDayStyle::weekday},
                                              std::pair{gone, CalendarDayStyle::none}}) {
            auto* item = new QStandardItem;
            item->setData(false, TimelineRole::isHeader);
            // The list holds its events without attachments.
            CustodyEvent listed = shown;
            listed.blobContainer.reset();
            item->setData(QVariant::fromValue(std::make_shared<const TimelineRowContext>(
                              context(listed, Style::singleDayEvent))),
                          TimelineRole::rowContext);
            item->setData(static_cast<int>(dayStyle), TimelineRole::calendarDayStyle);
            model.appendRow(item);
        }
    }

    QStyleOptionViewItem option(int row, int top) {
        QStyleOptionViewItem result;
        result.initFrom(&view);
        result.widget = &view;
        result.font = QApplication::font();
        // Asked at the width it is painted with, as a list does.
        result.rect = QRect(0, top, 480, 0);
        result.rect.setHeight(delegate.sizeHint(result, model.index(row, 0)).height());
        if (row == host.selectedRow) {
            result.state |= QStyle::State_Selected | QStyle::State_Active;
        }
        return result;
    }

    // Paints every row under the other into one picture.
    QImage paintRows(const QPalette& palette) {
        view.setPalette(palette);
        int height = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            height += option(row, 0).rect.height();
        }
        QImage image(480, height, QImage::Format_ARGB32);
        image.fill(palette.color(QPalette::Base));
        QPainter painter(&image);
        int top = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStyleOptionViewItem opt = option(row, top);
            opt.palette = palette;
            delegate.paint(&painter, opt, model.index(row, 0));
            rowRects.push_back(opt.rect);
            top += opt.rect.height();
        }
        painter.end();
        return image;
    }

    QPoint centerOfThumbnail(int row, int thumbnail) {
        const QStyleOptionViewItem opt = option(row, 0);
        const std::optional<TimelineRowLayout> layout =
            delegate.rowLayout(opt.rect, model.index(row, 0), opt.font);
        if (!layout || thumbnail >= layout->thumbnails.size()) {
            return QPoint(-1, -1);
        }
        return layout->thumbnails[thumbnail].center();
    }

    FakeHost host;
    QStandardItemModel model;
    QListView view;
    TimelineRowDelegate delegate{&host};
    std::vector<QRect> rowRects;
};

QColor pixel(const QImage& image, const QPoint& point) { return image.pixelColor(point); }

TEST_F(TimelineRowDelegateTest, PaintsRowsInLightAndDarkAndSkipsWhatDoesNotDecode) {
    LogCapture log;
    const QImage light = paintRows(QPalette(QColor(0xEE, 0xEE, 0xEE)));
    // Not a single colour, and the rows are taller than the header.
    std::set<QRgb> colors;
    for (int y = 0; y < light.height(); y += 3) {
        for (int x = 0; x < light.width(); x += 3) {
            colors.insert(light.pixel(x, y));
        }
    }
    EXPECT_GT(colors.size(), 20u);
    EXPECT_EQ(rowRects[0].height(), TimelineRowDelegate::headerHeight);
    EXPECT_GE(rowRects[1].height(), TimelineRowLayout::minimumHeight);
    // The gone event logs as the list's configuration does, and stays empty.
    EXPECT_TRUE(log.contains("Error in <TimelineViewController> configureCell(_:withItem:)"))
        << log.text();
    EXPECT_TRUE(log.contains("No custodyEvent"));

    // The photos decode, the broken photo and the broken PDF are skipped.
    const TimelineRowDelegate::Hit hit =
        delegate.hitTest(QRect(0, 0, 480, rowRects[1].height()), model.index(1, 0),
                         centerOfThumbnail(1, 1), QApplication::font());
    ASSERT_EQ(hit.part, TimelineRowDelegate::Hit::Part::thumbnail);
    ASSERT_EQ(hit.rowItems.size(), 2);
    EXPECT_EQ(hit.rowItems[0].identifier, u"P1"_s);
    EXPECT_EQ(hit.item->identifier, u"P2"_s);

    const QImage dark = paintRows(testscreenshots::darkPalette());
    EXPECT_NE(light, dark);
}

TEST_F(TimelineRowDelegateTest, SelectionKeepsTheBadgeColour) {
    (void)paintRows(QPalette(QColor(0xEE, 0xEE, 0xEE)));
    rowRects.clear();
    const QImage before = paintRows(QPalette(QColor(0xEE, 0xEE, 0xEE)));
    host.selectedRow = 1;
    rowRects.clear();
    const QImage after = paintRows(QPalette(QColor(0xEE, 0xEE, 0xEE)));
    ASSERT_EQ(before.size(), after.size());
    // The caregiver badge begins after the day column on the second line.
    const auto presentation = delegate.presentation(model.index(1, 0), true);
    ASSERT_TRUE(presentation);
    const TimelineRowLayout layout =
        layoutTimelineRow(*presentation, {QSize(58, 44), QSize(58, 44)}, 480,
                          TimelineRowFonts::fromBase(QApplication::font()));
    const QPoint badge = layout.caregiverBadge.topLeft() +
                         QPoint(2, layout.caregiverBadge.height() / 2) + rowRects[1].topLeft();
    EXPECT_EQ(pixel(before, badge), pixel(after, badge));
    // The background behind the title is the selection's.
    const QPoint background = rowRects[1].topLeft() + QPoint(470, 3);
    EXPECT_NE(pixel(before, background), pixel(after, background));
}

TEST_F(TimelineRowDelegateTest, ClicksAreOfferedAndTakenOnlyInTheSelectedRow) {
    QListView list;
    list.setModel(&model);
    list.setItemDelegate(&delegate);
    list.resize(480, 900);
    list.show();
    // The first paint finds the photos and asks for taller rows.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        list.doItemsLayout();
    }
    const QModelIndex first = model.index(1, 0);
    const QRect rowRect = list.visualRect(first);
    const std::optional<TimelineRowLayout> layout = delegate.rowLayout(rowRect, first, list.font());
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->thumbnails.size(), 2);
    ASSERT_EQ(layout->url.rects.size(), 1);
    const auto click = [&list](const QPoint& point) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(
                type, QPointF(point), list.viewport()->mapToGlobal(QPointF(point)), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list.viewport(), &event);
        }
    };
    const QPoint thumbnail = rowRect.topLeft() + layout->thumbnails[0].center();

    // Unselected: offered, refused, and the press selects the row.
    click(thumbnail);
    EXPECT_EQ(host.offered, std::vector<int>{1});
    EXPECT_FALSE(host.clickedRow);
    EXPECT_TRUE(list.selectionModel()->isSelected(first));

    // Selected (and emphasized, as the host says): taken.
    host.selectedRow = 1;
    click(thumbnail);
    ASSERT_TRUE(host.clickedRow);
    EXPECT_EQ(*host.clickedRow, 1);
    EXPECT_EQ(host.clickedItem->identifier, u"P1"_s);
    ASSERT_EQ(host.clickedItems.size(), 2);
    // The items come with their data, for the preview files.
    EXPECT_EQ(host.clickedItems[1].data, host.stored[u"E1"_s].blobContainer->items[3].data);

    click(rowRect.topLeft() + layout->url.rects[0].center());
    EXPECT_EQ(host.clickedURL, u"https://example.org/first"_s);

    // The keyboard's way: the row's attachments that show.
    EXPECT_EQ(delegate.previewItems(first), host.clickedItems);
    EXPECT_TRUE(delegate.previewItems(model.index(0, 0)).isEmpty());
    EXPECT_TRUE(delegate.previewItems(model.index(3, 0)).isEmpty());

    // Elsewhere in the row nothing is offered, and a click on another row
    // moves the selection as usual.
    host.offered.clear();
    click(rowRect.topLeft() + QPoint(rowRect.width() - 10, 4));
    EXPECT_TRUE(host.offered.empty());
    const QModelIndex second = model.index(2, 0);
    click(list.visualRect(second).center());
    EXPECT_TRUE(list.selectionModel()->isSelected(second));

    // Without a view, a press given to the delegate is offered the same way.
    QStyleOptionViewItem opt;
    opt.rect = QRect(0, 0, 480, 200);
    opt.font = list.font();
    const std::optional<TimelineRowLayout> bare = delegate.rowLayout(opt.rect, first, opt.font);
    ASSERT_TRUE(bare);
    host.clickedRow.reset();
    const QPointF point = bare->thumbnails[1].center();
    QMouseEvent press(QEvent::MouseButtonPress, point, point, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_TRUE(delegate.editorEvent(&press, &model, opt, first));
    EXPECT_EQ(host.clickedItem->identifier, u"P2"_s);
}

TEST_F(TimelineRowDelegateTest, ThumbnailsAreCachedUntilTheTokenChanges) {
    (void)paintRows(QPalette());
    const int reads = host.reads;
    EXPECT_EQ(delegate.cachedThumbnailCount(), 3);
    rowRects.clear();
    (void)paintRows(QPalette());
    EXPECT_EQ(host.reads, reads);

    // The event changed in the store: a new token reads it again.
    host.stored[u"E1"_s].blobContainer->items = {photo(u"P9"_s, Qt::yellow)};
    host.token = u"T2"_s;
    rowRects.clear();
    (void)paintRows(QPalette());
    EXPECT_GT(host.reads, reads);
    const TimelineRowDelegate::Hit hit =
        delegate.hitTest(QRect(0, 0, 480, rowRects[1].height()), model.index(1, 0),
                         centerOfThumbnail(1, 0), QApplication::font());
    ASSERT_TRUE(hit.item);
    EXPECT_EQ(hit.item->identifier, u"P9"_s);
}

TEST_F(TimelineRowDelegateTest, ARowPaintedTallerThanHintedAsksForANewLayout) {
    QStyleOptionViewItem opt;
    opt.rect = QRect(0, 0, 480, 0);
    opt.font = QApplication::font();
    // Hinted without the attachments (the list's event), painted with them.
    const int hinted = delegate.sizeHint(opt, model.index(1, 0)).height();
    int changes = 0;
    QObject::connect(&delegate, &QAbstractItemDelegate::sizeHintChanged, [&changes] { ++changes; });
    (void)paintRows(QPalette());
    QCoreApplication::processEvents();
    // The two rows with photos.
    EXPECT_EQ(changes, 2);
    EXPECT_GT(delegate.sizeHint(opt, model.index(1, 0)).height(), hinted);
    rowRects.clear();
    (void)paintRows(QPalette());
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2);
}

TEST_F(TimelineRowDelegateTest, BadInputStaysBounded) {
    CustodyEvent huge = event(CustodyEventType::care, berlin(2026, 12, 12, 10),
                              berlin(2026, 12, 12, 18), CustodyEventStatus::actual, u"E1"_s);
    huge.title = QString(100000, u'T');
    huge.notes = QString(18000, u'n');
    huge.urlString = u"https://example.org/"_s + QString(2028, u'u');
    huge.blobContainer->items = {brokenPhoto(u"B1"_s), brokenPdf(u"B2"_s)};
    host.stored[u"E1"_s] = huge;
    host.token = u"T3"_s;
    const QImage image = paintRows(QPalette());
    EXPECT_FALSE(image.isNull());
    EXPECT_LT(rowRects[1].height(), 400);
    EXPECT_EQ(delegate.cachedThumbnailCount(), 1);  // only the other row's photo
}

}  // namespace
