// Timeline rows of every kind (a multi-day event's start and end, an
// expense, reminders overdue, today and later, a selected row), painted by
// the row delegate in a list in the light and the dark palette, left in
// <build>/test-output/timelines for a reviewer (also run under Xvfb).

#include "app/timelines/TimelineRowDelegate.h"

#include "TimelineRowFixture.h"
#include "support/Screenshots.h"

#include "core/StringTable.h"
#include "ui/InterfaceAppearance.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QStandardItemModel>

#include <iostream>

namespace {

using namespace timelinefixture;
using Style = TimelineCellStyle;

CustodyLocation place(const QString& title) {
    CustodyLocation location = CustodyLocation::defaultLocation(foundation::now());
    location.type = CustodyLocation::LocationType::userSpecified;
    location.title = title;
    return location;
}

class TimelineRowScreenshots : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        Localization::reset();  // the English texts
        addHeader(u"December 2026"_s);
        CustodyEvent weekend = event(CustodyEventType::care, berlin(2026, 12, 11, 17),
                                     berlin(2026, 12, 13, 18), CustodyEventStatus::actual, u"W"_s);
        weekend.plannedDateFrom = berlin(2026, 12, 11, 16);
        weekend.title = u"Weekend with Mum"_s;
        weekend.beneficiaries = {u"ANNA"_s, u"ANNA-S"_s, u"BEN"_s};
        weekend.locationFrom = weekend.plannedLocationFrom = place(u"Primary school"_s);
        weekend.locationTo = weekend.plannedLocationTo = place(u"Main station"_s);
        weekend.notes = u"Ben forgot his jacket.\nAnna had a cold on Sunday."_s;
        weekend.urlString = u"https://photos.example.org/albums/weekend-december"_s;
        weekend.blobContainer->items = {photo(u"P1"_s, QColor(0x6A, 0xA8, 0xD8)),
                                        photo(u"P2"_s, QColor(0xE8, 0xB0, 0x5A)), document(u"D1"_s),
                                        brokenPhoto(u"X"_s)};
        addRow(weekend, Style::multidayEventEnd, CalendarDayStyle::weekday);
        CustodyEvent books = event(CustodyEventType::expense, berlin(2026, 12, 10, 9),
                                   berlin(2026, 12, 10, 9), CustodyEventStatus::actual, u"B"_s);
        books.title = u"School books"_s;
        books.amount = books.plannedAmount = foundation::Decimal(4990, -2);
        addRow(books, Style::singleDayEvent, CalendarDayStyle::weekday);
        CustodyEvent canceled =
            event(CustodyEventType::care, berlin(2026, 12, 9, 15), berlin(2026, 12, 9, 19),
                  CustodyEventStatus::canceled, u"C"_s);
        canceled.title = u"Swimming"_s;
        canceled.deviationReason = CustodyDeviationReason::disagreement;
        addRow(canceled, Style::singleDayEvent, CalendarDayStyle::weekday);
        addRow(weekend, Style::multidayEventStart, CalendarDayStyle::weekday);

        addHeader(u"OVERDUE"_s);
        CustodyEvent overdue =
            event(CustodyEventType::call, berlin(2026, 12, 12, 19), berlin(2026, 12, 12, 19, 20),
                  CustodyEventStatus::planned, u"O"_s);
        overdue.title = u"Call grandma"_s;
        overdue.caregiver = u"SOMEONE"_s;
        addRow(overdue, Style::reminder, CalendarDayStyle::weekday);
        addHeader(u"TODAY"_s);
        CustodyEvent today = event(CustodyEventType::care, berlin(2026, 12, 13, 16),
                                   berlin(2026, 12, 13, 19), CustodyEventStatus::planned, u"T"_s);
        today.title = u"Football training"_s;
        addRow(today, Style::reminder, CalendarDayStyle::weekday);
        addHeader(u"NEXT 7 DAYS"_s);
        CustodyEvent later = event(CustodyEventType::memo, berlin(2026, 12, 17, 8),
                                   berlin(2026, 12, 17, 8), CustodyEventStatus::planned, u"L"_s);
        later.title = u"Parents' evening"_s;
        addRow(later, Style::reminder, CalendarDayStyle::weekday);
    }

    void addHeader(const QString& text) {
        auto* item = new QStandardItem(text);
        item->setData(true, TimelineRole::isHeader);
        model.appendRow(item);
    }

    void addRow(const CustodyEvent& shown, Style style, CalendarDayStyle dayStyle) {
        host.stored[shown.identifier] = shown;
        auto* item = new QStandardItem;
        CustodyEvent listed = shown;
        listed.blobContainer.reset();
        item->setData(
            QVariant::fromValue(std::make_shared<const TimelineRowContext>(context(listed, style))),
            TimelineRole::rowContext);
        item->setData(static_cast<int>(dayStyle), TimelineRole::calendarDayStyle);
        model.appendRow(item);
    }

    void shoot(const QPalette& palette, const QString& name) {
        QListView view;
        view.setPalette(palette);
        syncAppearanceWithPalette(palette);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.resize(520, 980);
        view.show();
        view.setFocus();
        host.selectedRow = 2;
        view.setCurrentIndex(model.index(2, 0));
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        const QImage image = view.grab().toImage();
        const QString folder = testscreenshots::outputFolder(u"timelines"_s);
        EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
        std::set<QRgb> colors;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                colors.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colors.size(), 20u);
        view.setItemDelegate(nullptr);
    }

    FakeHost host;
    QStandardItemModel model;
    TimelineRowDelegate delegate{&host};
};

TEST_F(TimelineRowScreenshots, RowsInLightAndDark) {
    shoot(QApplication::palette(), u"timeline-rows-light.png"_s);
    delegate.clearCaches();
    shoot(testscreenshots::darkPalette(), u"timeline-rows-dark.png"_s);
    NamedColors::setCurrentAppearance(Appearance::light);
    std::cout << "Screenshots (" << QGuiApplication::platformName().toStdString() << ")"
              << std::endl;
}

}  // namespace
