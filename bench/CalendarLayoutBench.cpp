// Building one calendar page the way the main calendar does on a redraw:
// the span and its days, the entries (journal events fetched from a store
// holding ten years of daily care, and the region's built-in holidays), and
// the bar layout for the screen preset. Also a busy six-week page of 300
// entries, and a repeated layout of an unchanged page (which must be free).
// Layout and painting together must stay within a quarter of a 60 Hz frame
// (4 ms); the journal's month page painted at pixel ratio 2 within 2 ms
// ("aim_ms" beside its figure).

#include "calendar/CalendarContainer.h"
#include "calendar/CalendarLayout.h"
#include "calendar/CalendarPainter.h"
#include "calendar/CalendarSpan.h"
#include "calendar/InternalHolidayStore.h"
#include "core/CustodyEvent.h"
#include "core/DateHelpers.h"
#include "database/EventManagedObject.h"
#include "database/ObjectPayload.h"
#include "database/StoreModel.h"
#include "devicecalendars/DeviceEvent.h"

#include "platform/foundation/Environment.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include "TemporaryStore.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

using foundation::Date;
using foundation::DateInterval;

constexpr int journalDays = 3650;
constexpr double hour = 3600.0;
constexpr double day = 24 * hour;
const Date firstDay(536'457'600.0 + 8 * hour);  // 2018-01-01 08:00 UTC

CustodyEvent dailyCare(int n) {
    CustodyEvent event =
        CustodyEvent::initNew(CustodyEventType::care, QStringLiteral("DAY-%1").arg(n));
    event.status = n % 7 == 0 ? CustodyEventStatus::planned : CustodyEventStatus::actual;
    event.title = QStringLiteral("Care %1").arg(n % 40);
    event.caregiver = QStringLiteral("CAREGIVER-%1").arg(n % 2);
    event.beneficiaries = {QStringLiteral("CHILD-1")};
    event.dateFrom = event.plannedDateFrom = firstDay + n * day;
    event.dateTo = event.plannedDateTo = event.dateFrom + 10 * hour;
    event.blobContainer.reset();
    return event;
}

struct Journal : TemporaryStore {
    Journal() {
        for (int n = 0; n < journalDays; ++n) {
            EventManagedObject::insertEvent(dailyCare(n), *context);
        }
        if (!saveHandlingError(*context)) {
            std::abort();
        }
    }
};

Journal& sharedJournal() {
    static Journal journal;
    return journal;
}

// The six-week page of the month that holds the date, as the main calendar makes it.
CalendarSpan monthPage(Date date) {
    const foundation::Calendar calendar = foundation::Calendar::current();
    const Date start = *startOfMonth(date, calendar);
    return CalendarSpan(calendar, CalendarSpanMode::fixed6Weeks,
                        DateInterval(start, *startOfNextMonth(start, calendar)), true);
}

const QList<QColor> colors{QColor(0x2F, 0x6D, 0xB5), QColor(0xF0, 0xA0, 0x3C)};

// The month page of the journal with its entries, not yet laid out.
std::shared_ptr<CalendarContainer> journalPage(Journal& journal,
                                               const InternalHolidayStore& holidays) {
    const CalendarSpan span = monthPage(firstDay + 1800 * day);
    const auto page = CalendarContainer::initFromSpan(span);
    for (const CustodyEvent& event :
         EventManagedObject::custodyEvents(EventScope::all, span.contentDateInterval, std::nullopt,
                                           std::nullopt, std::nullopt, *journal.context)) {
        page->calendarEntries.push_back(CalendarEntry::initFromCustodyEvent(
            event, colors, CalendarEntry::SelectionStyle::none, BarLabelStyle::title, 1));
    }
    for (CalendarEntryPtr& holiday :
         holidays.holidayEntries(span.contentDateInterval, span.calendar)) {
        page->calendarEntries.push_back(std::move(holiday));
    }
    return page;
}

void JournalMonthPage(benchmark::State& state) {
    Journal& journal = sharedJournal();
    const auto holidays = InternalHolidayStore::initForRegionCode(QStringLiteral("DE"));
    const CalendarLayout layout = CalendarLayout::initForPreset(CalendarLayoutPreset::preset0);
    size_t entries = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto page = journalPage(journal, *holidays);
        page->finalizeLayout(layout);
        entries = page->calendarEntries.size();
        rows = page->barIndexesCount;
        benchmark::DoNotOptimize(page.get());
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["rows"] = rows;
}

std::vector<CalendarEntryPtr> busyEntries(const CalendarSpan& span);

// The main calendar's redraw of a whole month page: the page made and laid
// out as above, then painted into a 1200 x 900 device-pixel image at the
// pixel ratio of the argument (1: 1200 x 900 points, 2: 600 x 450 points).
void JournalMonthPagePainted(benchmark::State& state) {
    Journal& journal = sharedJournal();
    const auto holidays = InternalHolidayStore::initForRegionCode(QStringLiteral("DE"));
    const CalendarLayout layout = CalendarLayout::initForPreset(CalendarLayoutPreset::preset0);
    const qreal ratio = qreal(state.range(0));
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    const QRectF rect(0, 0, 1200 / ratio, 900 / ratio);
    size_t mapped = 0;
    for (auto _ : state) {
        const auto page = journalPage(journal, *holidays);
        image.fill(Qt::white);
        QPainter painter(&image);
        CalendarPainter::draw(*page, layout, DrawingDestination{rect, rect, &painter, ratio, 1});
        painter.end();
        mapped = page->drawingMap.elements.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["mapped"] = static_cast<double>(mapped);
    if (ratio == 2) {
        state.counters["aim_ms"] = 2;
    }
}

// The paint alone of the busy six-week page, laid out beforehand.
void BusySixWeekPaint(benchmark::State& state) {
    const CalendarLayout layout = CalendarLayout::initForPreset(CalendarLayoutPreset::preset0);
    const auto page = CalendarContainer::initFromSpan(monthPage(firstDay + 1800 * day));
    page->calendarEntries = busyEntries(page->span);
    page->finalizeLayout(layout);
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    const QRectF rect(0, 0, 1200, 900);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        CalendarPainter::draw(*page, layout, DrawingDestination{rect, rect, &painter, 1, 1});
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// 300 entries on one page: care, calls, memos, expenses and device events
// at staggered times, about seven a day.
std::vector<CalendarEntryPtr> busyEntries(const CalendarSpan& span) {
    const CustodyEventType types[] = {CustodyEventType::care, CustodyEventType::call,
                                      CustodyEventType::memo, CustodyEventType::expense};
    const double lengths[] = {9 * hour, hour, 0, 0};
    std::vector<CalendarEntryPtr> entries;
    for (int n = 0; n < 300; ++n) {
        const Date start =
            span.calendarDateInterval.start() + (n / 7) * day + 7 * hour + (n % 7) * 2 * hour;
        const int kind = n % 5;
        if (kind == 4) {
            DeviceEvent event;
            event.title = QStringLiteral("Appointment %1").arg(n);
            event.color = colors[0];
            event.dateInterval = DateInterval(start, start + 2 * hour);
            entries.push_back(CalendarEntry::initFromDeviceEvent(
                event, CalendarEntry::SelectionStyle::none, BarLabelStyle::title, 2));
            continue;
        }
        CustodyEvent event = CustodyEvent::initNew(types[kind], QStringLiteral("E-%1").arg(n));
        event.title = QStringLiteral("Entry %1").arg(n);
        event.dateFrom = event.plannedDateFrom = start;
        event.dateTo = event.plannedDateTo = start + lengths[kind];
        entries.push_back(CalendarEntry::initFromCustodyEvent(
            event, colors, CalendarEntry::SelectionStyle::none, BarLabelStyle::title, n % 2));
    }
    return entries;
}

void BusySixWeekPage(benchmark::State& state) {
    const CalendarLayout layout = CalendarLayout::initForPreset(CalendarLayoutPreset::preset0);
    int rows = 0;
    for (auto _ : state) {
        const CalendarSpan span = monthPage(firstDay + 1800 * day);
        const auto page = CalendarContainer::initFromSpan(span);
        page->calendarEntries = busyEntries(span);
        page->finalizeLayout(layout);
        rows = page->barIndexesCount;
        benchmark::DoNotOptimize(page.get());
    }
    state.counters["entries"] = 300;
    state.counters["rows"] = rows;
}

// A region's holiday store as the main calendar makes it (the packaged list
// read and parsed), and the holidays of one page.
void HolidayStoreOfRegion(benchmark::State& state) {
    const CalendarSpan span = monthPage(firstDay + 1800 * day);
    size_t count = 0;
    for (auto _ : state) {
        const auto store = InternalHolidayStore::initForRegionCode(QStringLiteral("DE"));
        count = store->holidayEntries(span.contentDateInterval, span.calendar).size();
        benchmark::DoNotOptimize(store.get());
    }
    state.counters["holidays"] = static_cast<double>(count);
}

// The span, days and bar layout alone, with the entries made beforehand.
void BusySixWeekLayout(benchmark::State& state) {
    const CalendarLayout layout = CalendarLayout::initForPreset(CalendarLayoutPreset::preset0);
    const CalendarSpan span = monthPage(firstDay + 1800 * day);
    const std::vector<CalendarEntryPtr> entries = busyEntries(span);
    for (auto _ : state) {
        const auto page = CalendarContainer::initFromSpan(span);
        page->calendarEntries = entries;
        page->finalizeLayout(layout);
        benchmark::DoNotOptimize(page.get());
    }
}

void UnchangedPageRelayout(benchmark::State& state) {
    const CalendarLayout layout = CalendarLayout::initForPreset(CalendarLayoutPreset::preset0);
    const auto page = CalendarContainer::initFromSpan(monthPage(firstDay + 1800 * day));
    page->calendarEntries = busyEntries(page->span);
    page->finalizeLayout(layout);
    for (auto _ : state) {
        page->finalizeLayout(layout);
        benchmark::DoNotOptimize(page->barIndexesCount);
    }
}

}  // namespace

BENCHMARK(JournalMonthPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BusySixWeekPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(HolidayStoreOfRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BusySixWeekLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnchangedPageRelayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(JournalMonthPagePainted)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BusySixWeekPaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Settings and attachment files go to a scratch home, never the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    // The same page on every machine: Berlin, English, Monday first.
    foundation::ScopedEnvironment environment;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
