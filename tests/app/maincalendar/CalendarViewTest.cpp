#include "app/maincalendar/CalendarView.h"

#include "app/common/ShellInterfaces.h"

#include "calendar/CalendarPainter.h"

#include "support/LogCapture.h"

#include "core/BerlinTime.h"
#include "devicecalendars/DeviceEvent.h"
#include "platform/foundation/Environment.h"
#include "services/BackgroundServiceStore.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

using berlintime::berlin;
using foundation::Date;
using foundation::ScopedEnvironment;

class RecordingDelegate : public QObject, public CalendarViewDelegate {
public:
    bool consumes = false;
    bool givesMenu = true;
    int commits = 0;
    std::vector<DrawingElement> lastElements;
    int pointedDateWrites = 0;
    std::optional<Date> lastPointedDate;
    int menuRequests = 0;
    std::optional<Date> menuDate;

    bool calendarViewCommitSelection(CalendarView*,
                                     const std::vector<DrawingElement>& elements) override {
        ++commits;
        lastElements = elements;
        return consumes;
    }
    QMenu* calendarViewMenu(CalendarView* view, const std::vector<DrawingElement>&,
                            std::optional<Date> pointedDate) override {
        ++menuRequests;
        menuDate = pointedDate;
        if (!givesMenu) {
            return nullptr;
        }
        auto* menu = new QMenu(view);
        menu->addAction(QStringLiteral("Item"));
        return menu;
    }
    void setLastPointedDate(std::optional<Date> date) override {
        ++pointedDateWrites;
        lastPointedDate = date;
    }
};

CalendarEntryPtr entry(const QString& title, std::optional<QString> tooltip,
                       std::optional<QString> barLabel) {
    DeviceEvent event;
    event.title = title;
    event.dateInterval = foundation::DateInterval(berlin(2024, 9, 10, 9), berlin(2024, 9, 10, 10));
    CalendarEntryPtr result = CalendarEntry::initFromDeviceEvent(
        event, CalendarEntry::SelectionStyle::none, BarLabelStyle::titleAndPrimaryValue, 0);
    result->setTooltip(std::move(tooltip));
    result->setBarLabelTitle(std::move(barLabel));
    return result;
}

// A page whose map is made by hand: the cells of 10 September 2024 and of
// 31 March 2024 (23 hours in Berlin), 140 points wide, and overlapping
// entries in the first cell.
class CalendarViewTest : public ::testing::Test {
protected:
    ScopedEnvironment environment;
    CalendarView view;
    RecordingDelegate delegate;
    const QRectF cell{100, 100, 140, 80};
    const QRectF shortCell{300, 100, 140, 80};
    CalendarEntryPtr first = entry("First", std::nullopt, QStringLiteral("First label"));
    CalendarEntryPtr second = entry("Second", QStringLiteral("Second tip"), std::nullopt);

    void SetUp() override {
        view.resize(600, 400);
        view.setDelegate(&delegate, &delegate);
        setPage({});
    }

    static CalendarDayPtr dayStarting(const std::shared_ptr<CalendarContainer>& page, Date start) {
        for (const CalendarDayPtr& day : page->calendarDays) {
            if (day->dateInterval.start() == start) {
                return day;
            }
        }
        return nullptr;
    }

    void setPage(std::vector<DrawingElement> extra) {
        const foundation::Calendar calendar = foundation::Environment::calendar();
        auto september = CalendarContainer::initFromSpan(
            CalendarSpan(calendar, CalendarSpanMode::fixed6Weeks,
                         foundation::DateInterval(berlin(2024, 9, 1), berlin(2024, 10, 1)), true));
        auto march = CalendarContainer::initFromSpan(
            CalendarSpan(calendar, CalendarSpanMode::fixed6Weeks,
                         foundation::DateInterval(berlin(2024, 3, 1), berlin(2024, 4, 1)), true));
        auto page = CalendarContainer::initFromSpan(september->span);
        page->drawingMap.elements = {
            {cell, dayStarting(september, berlin(2024, 9, 10))},
            {shortCell, dayStarting(march, berlin(2024, 3, 31))},
            {QRectF(110, 120, 60, 16), first},
            {QRectF(110, 120, 100, 16), second},
        };
        for (DrawingElement& element : extra) {
            page->drawingMap.elements.push_back(std::move(element));
        }
        // Keep the page's map: it is only redrawn when the view paints.
        view.setCalendarContainer(page);
    }

    void send(QEvent::Type type, const QPointF& point, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent event(type, point, view.mapToGlobal(point), button, button, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    void rightClick(const QPointF& point) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point.toPoint(),
                                view.mapToGlobal(point.toPoint()));
        QApplication::sendEvent(&view, &event);
    }
};

TEST_F(CalendarViewTest, PointedDateMapsTheCellWidthOntoTheDay) {
    struct Case {
        const char* name;
        QPointF point;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {"middle of a 24-hour day", {170, 150}, berlin(2024, 9, 10, 12)},
        {"left edge", {100, 150}, berlin(2024, 9, 10)},
        {"middle of 31 March in Berlin (23 hours)", {370, 150}, berlin(2024, 3, 31, 12, 30)},
        {"outside every cell", {50, 50}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.pointedDate(c.point), c.expected) << c.name;
    }
}

TEST_F(CalendarViewTest, EveryLeftPressIsOneDecision) {
    struct Case {
        const char* name;
        bool consumes;
        QPointF point;
        int menuRequests;
        int pointedDateWrites;
    };
    const Case cases[] = {
        {"consumed: no menu", true, {170, 150}, 0, 0},
        {"declined on a day: the day's menu at the time", false, {170, 150}, 1, 1},
        {"declined outside every cell: nothing", false, {50, 50}, 0, 0},
    };
    for (const Case& c : cases) {
        RecordingDelegate fresh;
        fresh.consumes = c.consumes;
        view.setDelegate(&fresh, &fresh);
        send(QEvent::MouseButtonPress, c.point);
        EXPECT_EQ(fresh.commits, 1) << c.name;
        EXPECT_EQ(fresh.menuRequests, c.menuRequests) << c.name;
        EXPECT_EQ(fresh.pointedDateWrites, c.pointedDateWrites) << c.name;
        EXPECT_EQ(view.lastActionMenu() != nullptr, c.menuRequests == 1) << c.name;
        view.cancelActionMenuTracking();
    }
    view.setDelegate(&delegate, &delegate);
    send(QEvent::MouseButtonPress, {170, 150});
    EXPECT_EQ(delegate.lastPointedDate, berlin(2024, 9, 10, 12));
    EXPECT_EQ(delegate.menuDate, berlin(2024, 9, 10, 12));
}

TEST_F(CalendarViewTest, ADoubleClickIsTwoPressesAndElementsComeInMapOrder) {
    delegate.consumes = true;
    send(QEvent::MouseButtonPress, {140, 125});
    send(QEvent::MouseButtonRelease, {140, 125});
    send(QEvent::MouseButtonDblClick, {140, 125});
    EXPECT_EQ(delegate.commits, 2);
    ASSERT_EQ(delegate.lastElements.size(), 3u);
    EXPECT_TRUE(std::any_cast<CalendarDayPtr>(&delegate.lastElements[0].representedObject));
    EXPECT_EQ(std::any_cast<CalendarEntryPtr>(delegate.lastElements[1].representedObject), first);
    EXPECT_EQ(std::any_cast<CalendarEntryPtr>(delegate.lastElements[2].representedObject), second);
}

TEST_F(CalendarViewTest, RightClickOutsideEveryCellClearsThePointedDateAndTheMenu) {
    rightClick({170, 150});
    QPointer<QMenu> menu = view.lastActionMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(delegate.lastPointedDate, berlin(2024, 9, 10, 12));

    delegate.givesMenu = false;
    rightClick({50, 50});
    EXPECT_EQ(delegate.pointedDateWrites, 2);
    EXPECT_EQ(delegate.lastPointedDate, std::nullopt);
    EXPECT_EQ(delegate.menuDate, std::nullopt);
    EXPECT_EQ(view.lastActionMenu(), nullptr);
    EXPECT_EQ(delegate.commits, 0) << "a right click is no selection";
}

TEST_F(CalendarViewTest, ANewPageClosesTheOpenMenu) {
    send(QEvent::MouseButtonPress, {170, 150});
    QPointer<QMenu> menu = view.lastActionMenu();
    ASSERT_TRUE(menu && menu->isVisible());
    setPage({});
    EXPECT_EQ(view.lastActionMenu(), nullptr);
    EXPECT_TRUE(!menu || !menu->isVisible());
}

TEST_F(CalendarViewTest, WithoutADelegateClicksDoNothing) {
    {
        RecordingDelegate gone;
        view.setDelegate(&gone, &gone);
    }
    send(QEvent::MouseButtonPress, {170, 150});
    rightClick({170, 150});
    EXPECT_EQ(view.lastActionMenu(), nullptr);
}

TEST_F(CalendarViewTest, ToolTipsShowOnlyInsideEntriesThatHaveOne) {
    CalendarEntryPtr html = entry("Html", QStringLiteral("<b>Bold</b> & <i>x</i>"), std::nullopt);
    CalendarEntryPtr empty = entry("Empty", QString(), QStringLiteral("label"));
    CalendarEntryPtr under = entry("Under", QStringLiteral("Under tip"), std::nullopt);
    setPage({{QRectF(300, 300, 50, 16), html},
             {QRectF(400, 300, 50, 16), empty},
             {QRectF(400, 320, 50, 16), empty},
             {QRectF(400, 320, 50, 16), under}});
    struct Case {
        const char* name;
        QPointF point;
        QString expected;
    };
    const Case cases[] = {
        {"first entry has no tip: its bar label", {140, 125}, QStringLiteral("First label")},
        {"only the second entry", {190, 125}, QStringLiteral("Second tip")},
        {"a day cell without entries", {170, 160}, QString()},
        {"an entry with an empty tip", {420, 305}, QString()},
        {"an empty tip over one with text", {410, 325}, QString()},
        {"outside", {10, 10}, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.toolTipText(c.point), c.expected) << c.name;
    }
    EXPECT_EQ(plainTextToolTip(view.toolTipText({320, 305})),
              QStringLiteral("<qt>&lt;b&gt;Bold&lt;/b&gt; &amp; &lt;i&gt;x&lt;/i&gt;</qt>"));

    view.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(190, 125), view.mapToGlobal(QPoint(190, 125)));
    QApplication::sendEvent(&view, &help);
    EXPECT_EQ(QToolTip::text(), plainTextToolTip(QStringLiteral("Second tip")));
    QToolTip::hideText();
}

TEST_F(CalendarViewTest, TheMenuKeyUsesTheSelectedBarElseTodaysCell) {
    // Now is 13 December 2026, 12:00 in Berlin.
    auto december = CalendarContainer::initFromSpan(
        CalendarSpan(foundation::Environment::calendar(), CalendarSpanMode::fixed6Weeks,
                     foundation::DateInterval(berlin(2026, 12, 1), berlin(2027, 1, 1)), true));
    setPage({{QRectF(0, 300, 140, 80), dayStarting(december, berlin(2026, 12, 13))}});
    QKeyEvent shiftF10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &shiftF10);
    EXPECT_EQ(delegate.menuDate, berlin(2026, 12, 13, 12));

    second->selectionStyle = CalendarEntry::SelectionStyle::selected;
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QApplication::sendEvent(&view, &menuKey);
    EXPECT_EQ(delegate.menuDate, view.pointedDate(QRectF(110, 120, 100, 16).center()))
        << "the middle of the selected bar";
    EXPECT_TRUE(view.lastActionMenu());
}

TEST_F(CalendarViewTest, PaintingFillsTheMapWithTheDaysAndTheBars) {
    DeviceEvent event;
    event.title = QStringLiteral("<b>Dentist</b>");
    event.color = Qt::blue;
    event.dateInterval =
        foundation::DateInterval(berlin(2026, 12, 14, 9), berlin(2026, 12, 14, 11));
    auto page = CalendarView::initialContainer(foundation::Environment::calendar());
    page->calendarEntries.push_back(CalendarEntry::initFromDeviceEvent(
        event, CalendarEntry::SelectionStyle::none, BarLabelStyle::titleAndPrimaryValue, 0));
    view.setCalendarContainer(page);
    view.resize(900, 700);
    (void)view.grab();
    int days = 0;
    std::optional<QRectF> bar;
    for (const DrawingElement& element : page->drawingMap.elements) {
        days += std::any_cast<CalendarDayPtr>(&element.representedObject) ? 1 : 0;
        if (std::any_cast<CalendarEntryPtr>(&element.representedObject)) {
            bar = element.rect;
        }
    }
    EXPECT_EQ(days, 42);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(view.toolTipText(bar->center()).contains(QStringLiteral("<b>Dentist</b>")));
}

// The view draws its labels again from kept pictures of their pixels: the
// first, second and third paint of a page with labels of many lengths each
// match the painter's drawing of the page into an image to one unit per
// channel, labels and all.
TEST_F(CalendarViewTest, RepaintsDrawWhatThePainterDrawsIntoAnImage) {
    auto page = CalendarView::initialContainer(foundation::Environment::calendar());
    const Date month = page->span.contentDateInterval.start();
    const QString titles[] = {
        QStringLiteral("Dentist"), QStringLiteral("Swimming with Anna and Tom"),
        QStringLiteral("Pick up \u00C9lise at school, then the long way home"),
        QStringLiteral("gjpqy")};
    for (int day = 0; day < 20; ++day) {
        DeviceEvent event;
        event.title = titles[day % std::size(titles)];
        event.color = day % 2 ? QColor(Qt::blue) : QColor(Qt::darkGreen);
        const Date start = month + (day * 86400.0 + 8 * 3600.0 + day * 1800.0);
        event.dateInterval = foundation::DateInterval(start, start + (1 + day % 5) * 3600.0);
        page->calendarEntries.push_back(CalendarEntry::initFromDeviceEvent(
            event, CalendarEntry::SelectionStyle::none, BarLabelStyle::titleAndPrimaryValue, 0));
    }
    view.setCalendarContainer(page);
    view.resize(900, 640);

    QImage expected(view.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(view.palette().color(QPalette::Base));
    {
        QPainter painter(&expected);
        const QRectF rect(QPointF(0, 0), QSizeF(view.size()));
        CalendarPainter::draw(*page, view.calendarLayout(),
                              DrawingDestination{rect, rect, &painter, 1, 1});
    }
    int inked = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            inked += expected.pixel(x, y) != expected.pixel(0, expected.height() - 1);
        }
    }
    EXPECT_GT(inked, 2000);
    for (int paint = 1; paint <= 3; ++paint) {
        const QImage actual =
            view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(actual.size(), expected.size());
        int largest = 0;
        for (int y = 0; y < actual.height(); ++y) {
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y);
                const QRgb e = expected.pixel(x, y);
                largest =
                    std::max({largest, std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                              std::abs(qBlue(a) - qBlue(e))});
            }
        }
        EXPECT_LE(largest, 1) << "paint " << paint;
    }
}

TEST_F(CalendarViewTest, RedrawNotificationsAreQueuedToTheMainThread) {
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    view.show();
    QApplication::processEvents();
    view.installEventFilter(&counter);
    for (const QString& name : {calendarViewTimeElapsedNotification(),
                                BackgroundServiceStore::calendarDayChangedNotification()}) {
        counter.paints = 0;
        std::thread([&] { foundation::NotificationCenter::defaultCenter().post(name); }).join();
        EXPECT_EQ(counter.paints, 0);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_GE(counter.paints, 1) << name.toStdString();
    }
}

}  // namespace
