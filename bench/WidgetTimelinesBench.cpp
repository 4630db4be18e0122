// The desktop widgets' timelines as the host asks for them.
//
// 1. The calendar widget at the large size with display scales 1 and 2: three
//    entries, six pictures, from a payload holding a year of daily care
//    events (read and decoded from the group folder). Aim: within 150 ms in
//    all; one picture painted (without the PNG encoding) within a quarter of
//    a 60 Hz frame (4 ms).
// 2. The reminders widget's 31 entries in the large layout from a payload of
//    10,000 events, reading and decoding included. Aim: within 100 ms.
// 3. The calendar widget's reload from a payload of care events that all
//    overlap one another and the shown weeks (200, 2,000 and 20,000 of
//    them): the page's layout must grow no faster than n log n. Aim: 20,000
//    within 500 ms.

#include "calendar/CalendarPainter.h"
#include "calendar/InternalHolidayStore.h"
#include "widgets/calendar/CalendarWidgetImages.h"
#include "widgets/calendar/CalendarWidgetTimelineProvider.h"
#include "widgets/reminders/RemindersWidgetTimelineProvider.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListCoding.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using foundation::Date;

// Wednesday 15 May 2024, 10:00 in Berlin.
constexpr Date benchNow = Date(737452800.0);

std::vector<WidgetPersonPayload> persons() {
    std::vector<WidgetPersonPayload> list;
    const char* ids[] = {"C1", "C2", "B1", "B2"};
    for (int i = 0; i < 4; ++i) {
        WidgetPersonPayload person;
        person.identifier = QString::fromLatin1(ids[i]);
        person.type = i < 2 ? CustodyPersonType::caregiver : CustodyPersonType::child;
        person.nick = person.identifier;
        person.colorEncoded.index = 2 * i + 2;
        list.push_back(person);
    }
    return list;
}

WidgetEventPayload event(int index, Date from, Date to) {
    WidgetEventPayload event;
    event.identifier = QString::number(index);
    event.type = CustodyEventType::care;
    event.title = QStringLiteral("Parenting time %1").arg(index);
    event.caregiver = index % 2 ? QStringLiteral("C1") : QStringLiteral("C2");
    event.beneficiaries = {QStringLiteral("B1"), QStringLiteral("B2")};
    event.plannedDateFrom = event.dateFrom = from;
    event.plannedDateTo = event.dateTo = to;
    event.actionURL = QUrl(QStringLiteral("corvinta2://event/%1").arg(index));
    return event;
}

widgetkit::TimelineProviderContext largeContext(std::vector<qreal> scales) {
    return {widgetkit::WidgetFamily::systemLarge, QSizeF(364, 382), std::move(scales), false};
}

// Asks the calendar widget for its timeline once per iteration; the number
// of images of the last timeline.
size_t runCalendarTimelines(benchmark::State& state) {
    size_t images = 0;
    for (auto _ : state) {
        CalendarWidgetTimelineProvider().getTimeline(
            {}, largeContext({1, 2}),
            [&](widgetkit::Timeline<CalendarWidgetTimelineEntry> timeline) {
                images = 0;
                for (const auto& entry : timeline.entries) {
                    images += entry.calendarImageContainers.size();
                }
            });
    }
    return images;
}

void BM_CalendarWidgetTimeline(benchmark::State& state) {
    foundation::ScopedEnvironment environment({.now = benchNow});
    CalendarWidgetPayload payload;
    payload.calendarSettings.firstWeekday = CalendarSettings::FirstWeekday::monday;
    payload.persons = persons();
    const Date start = benchNow - 180 * 86400.0;
    for (int day = 0; day < 365; ++day) {
        const Date from = start + day * 86400.0;
        payload.events.push_back(event(day, from, from + 86400.0));
    }
    payload.dateInterval = foundation::DateInterval(start, start + 365 * 86400.0);
    payload.saveToAppGroup();
    const size_t images = runCalendarTimelines(state);
    state.counters["images"] = double(images);
    state.counters["aim_ms"] = 150;
}
BENCHMARK(BM_CalendarWidgetTimeline)->Unit(benchmark::kMillisecond);

// Care events of 40 days each, their starts an hour apart from 20 days
// before the date on (500 distinct starts): every one overlaps every other
// and the four weeks shown.
void BM_CalendarWidgetOverlappingEvents(benchmark::State& state) {
    foundation::ScopedEnvironment environment({.now = benchNow});
    CalendarWidgetPayload payload;
    payload.calendarSettings.firstWeekday = CalendarSettings::FirstWeekday::monday;
    payload.persons = persons();
    const int count = int(state.range(0));
    const Date first = benchNow - 20 * 86400.0;
    for (int i = 0; i < count; ++i) {
        const Date from = first + (i % 500) * 3600.0;
        payload.events.push_back(event(i, from, from + 40 * 86400.0));
    }
    payload.dateInterval = foundation::DateInterval(first, first + 60 * 86400.0);
    payload.saveToAppGroup();
    const size_t images = runCalendarTimelines(state);
    state.counters["events"] = double(count);
    state.counters["images"] = double(images);
    if (count == 20000) {
        state.counters["aim_ms"] = 500;
    }
}
BENCHMARK(BM_CalendarWidgetOverlappingEvents)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

void BM_CalendarWidgetPaintOneImage(benchmark::State& state) {
    foundation::ScopedEnvironment environment({.now = benchNow});
    CalendarWidgetPayload payload;
    payload.calendarSettings.firstWeekday = CalendarSettings::FirstWeekday::monday;
    payload.persons = persons();
    const Date start = benchNow - 30 * 86400.0;
    for (int day = 0; day < 60; ++day) {
        const Date from = start + day * 86400.0;
        payload.events.push_back(event(day, from, from + 86400.0));
    }
    const auto container = calendarwidget::calendarContainer(
        benchNow, payload.calendarSettings.gregorianCalendar(), 0);
    for (const WidgetEventPayload& care : payload.events) {
        if (auto entry = calendarwidget::careEntry(care, *container, payload, {})) {
            container->calendarEntries.push_back(entry);
        }
    }
    CalendarLayout layout = calendarwidget::widgetPreset();
    layout.fixedCurrentDate = benchNow;
    container->finalizeLayout(layout);
    const qreal scale = state.range(0);
    QImage image(int(332 * scale), int(350 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        const QRectF rect(0, 0, 332, 350);
        CalendarPainter::draw(*container, layout,
                              DrawingDestination{rect, rect, &painter, scale, 1});
    }
}
BENCHMARK(BM_CalendarWidgetPaintOneImage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RemindersWidgetTimeline(benchmark::State& state) {
    foundation::ScopedEnvironment environment({.now = benchNow});
    RemindersWidgetPayload payload;
    payload.persons = persons();
    for (int i = 0; i < 10000; ++i) {
        const Date from = benchNow - 5000 * 600.0 + i * 600.0;
        payload.events.push_back(event(i, from, from + 3600));
    }
    payload.saveToAppGroup();
    size_t entries = 0;
    for (auto _ : state) {
        RemindersWidgetTimelineProvider().getTimeline(
            largeContext({1}), [&](widgetkit::Timeline<RemindersWidgetTimelineEntry> timeline) {
                entries = timeline.entries.size();
            });
    }
    state.counters["entries"] = double(entries);
    state.counters["aim_ms"] = 100;
}
BENCHMARK(BM_RemindersWidgetTimeline)->Unit(benchmark::kMillisecond);

// The parts of the reminders timeline: the property-list reading, the
// decoding into records, and the 31 entries from decoded records.
void BM_RemindersWidgetTimelineParts(benchmark::State& state) {
    foundation::ScopedEnvironment environment({.now = benchNow});
    RemindersWidgetPayload payload;
    payload.persons = persons();
    for (int i = 0; i < 10000; ++i) {
        const Date from = benchNow - 5000 * 600.0 + i * 600.0;
        payload.events.push_back(event(i, from, from + 3600));
    }
    const QByteArray bytes = *foundation::PropertyListEncoder::encode(payload);
    const foundation::PlistValue tree = *foundation::PropertyListSerialization::decode(bytes);
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
                benchmark::DoNotOptimize(foundation::PropertyListSerialization::decode(bytes));
                break;
            case 1:
                benchmark::DoNotOptimize(RemindersWidgetPayload::fromPropertyList(tree));
                break;
            default:
                for (int day = 0; day < 31; ++day) {
                    benchmark::DoNotOptimize(RemindersWidgetTimelineProvider::timelineEntry(
                        benchNow + day * 86400.0, payload.events, payload.persons,
                        largeContext({1})));
                }
        }
    }
}
BENCHMARK(BM_RemindersWidgetTimelineParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The parts of one calendar entry: the built-in holidays, and the PNG
// encoding of a picture at scale 2.
void BM_CalendarWidgetEntryParts(benchmark::State& state) {
    foundation::ScopedEnvironment environment({.now = benchNow});
    QImage image(664, 700, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 30, 60, 200));
    for (auto _ : state) {
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(InternalHolidayStore::initForRegionCode(QStringLiteral("US")));
        } else {
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter(&buffer, "png").write(image);
            benchmark::DoNotOptimize(data);
        }
    }
}
BENCHMARK(BM_CalendarWidgetEntryParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
