// The main calendar stepping through a year month by month, from the action
// (the menu's next month) to the painted page: the fetch of persons and
// events from a ten-year journal (about 20,000 events, 4 persons), a weekly
// series open in an editor (its occurrences generated at every build), the
// device events answered by a fake device store, the page build, the layout
// and the painting. Aim: 6 ms per step on average, no step above 12 ms
// ("aim_mean_step_ms" and "aim_max_step_ms" beside the figures). The device
// store's answer, which rebuilds and redraws the page once more, is measured
// apart (device_refresh_ms); so is the part of a step before its painting,
// the read of the month and the page build (step_fetch_and_build_ms, aim
// 2 ms).

#include "app/maincalendar/MainCalendarPane.h"
#include "app/maincalendar/MainCalendarViewController.h"

#include "MeasuredSection.h"
#include "TenYearJournal.h"
#include "WidgetBenchMain.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace {

using foundation::Date;
using tenyearjournal::firstDay;

// Answers every request at once, from its own list of device events.
class FakeDeviceStore : public DeviceEventRequests {
public:
    std::vector<DeviceEvent> events;
    void registerRequest(const DeviceEventStoreRequest& request) override {
        std::vector<DeviceEvent> answer;
        for (const DeviceEvent& event : events) {
            if (event.dateInterval.intersects(request.dateInterval)) {
                answer.push_back(event);
            }
        }
        request.completionHandler(answer);
    }
    void unregisterRequest(const QString&) override {}
};

class OpenEditor : public UnsavedCustodyEventsSource {
public:
    QHash<QString, CustodyEvent> events;
    QHash<QString, CustodyEvent> modifiedCustodyEventsByIdentifier() const override {
        return events;
    }
};

void BM_StepMonthToPaintedPage(benchmark::State& state) {
    foundation::ScopedEnvironment environment({.now = firstDay + 3 * 365 * 86400.0});
    QTemporaryDir folder;
    foundation::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    const int events = tenyearjournal::writeJournal(folder.path());
    CloudKitStore::resetSharedForTesting(folder.path());
    CloudKitStore::shared().startStoreSync();
    QCoreApplication::processEvents();
    if (events == 0 || !CloudKitStore::shared().persistentContainer()) {
        state.SkipWithError("the journal could not be written or opened");
        return;
    }

    FakeDeviceStore deviceStore;
    for (int d = 0; d < 10 * 365; d += 3) {
        DeviceEvent event;
        event.title = QStringLiteral("Device event %1").arg(d);
        event.color = Qt::darkCyan;
        event.isBirthday = d % 90 == 0;
        event.isAllDay = event.isBirthday;
        const Date start = firstDay + d * 86400.0 + 15 * 3600.0;
        event.dateInterval = foundation::DateInterval(start, start + 3600.0);
        deviceStore.events.push_back(event);
    }
    OpenEditor editor;
    CustodyEvent series = CustodyEvent::initNew(CustodyEventType::call, QStringLiteral("SERIES"));
    series.status = CustodyEventStatus::planned;
    series.caregiver = QStringLiteral("MUM");
    series.beneficiaries = {QStringLiteral("ANNA")};
    series.plannedDateFrom = series.dateFrom = firstDay + 17 * 3600.0;
    series.plannedDateTo = series.dateTo = firstDay + 18 * 3600.0;
    series.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    series.recurrenceRule.step = 1;
    series.recurrenceRule.repeatUntilDate = firstDay + 5 * 365 * 86400.0;
    editor.events.insert(series.identifier, series);

    MainCalendarServices services;
    services.deviceEvents = &deviceStore;
    services.unsavedEvents = &editor;
    services.settings = SettingsStore(defaults);
    services.beep = [] {};
    MainCalendarViewController controller(std::move(services));
    auto* pane = static_cast<MainCalendarPane*>(controller.calendarPane());
    pane->resize(1100, 800);
    pane->show();
    QCoreApplication::processEvents();

    std::vector<double> steps;
    double deviceRefresh = 0;
    double fetchAndBuild = 0;  // the step's read of the month and its page build
    beginMeasuredSection();
    for (auto _ : state) {
        controller.setKeyDate(firstDay + 2 * 365 * 86400.0);
        QCoreApplication::processEvents();
        double total = 0;
        for (int month = 0; month < 12; ++month) {
            const auto start = std::chrono::steady_clock::now();
            controller.handleAppMenuShowNextMonth();
            fetchAndBuild += std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
            pane->calendarView()->repaint();
            const auto painted = std::chrono::steady_clock::now();
            // The device store's answer comes later and redraws once more.
            QCoreApplication::processEvents();
            const std::chrono::duration<double> elapsed = painted - start;
            deviceRefresh += std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - painted)
                                 .count();
            steps.push_back(elapsed.count() * 1000);
            total += elapsed.count();
        }
        state.SetIterationTime(total / 12);
    }
    endMeasuredSection();
    state.counters["device_refresh_ms"] = deviceRefresh / double(steps.size());
    state.counters["step_fetch_and_build_ms"] = fetchAndBuild / double(steps.size());
    state.counters["aim_step_fetch_and_build_ms"] = 2;
    // Where a step's time goes, on the last month.
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const auto t0 = Clock::now();
    controller.reloadCustodyContent();
    const auto t1 = Clock::now();
    controller.reloadCalendar();
    const auto t2 = Clock::now();
    pane->calendarView()->repaint();
    const auto t3 = Clock::now();
    const auto t4 = Clock::now();
    (void)CloudKitStore::shared().editedOccurrences(series);
    const auto t5 = Clock::now();
    state.counters["occurrences_fetch_ms"] = ms(t4, t5);
    state.counters["fetch_ms"] = ms(t0, t1);
    state.counters["build_ms"] = ms(t1, t2);
    state.counters["paint_ms"] = ms(t2, t3);
    // The first year's steps lay out every text afresh; later years find
    // them laid out already.
    if (steps.size() >= 12) {
        double firstYear = 0;
        for (size_t i = 0; i < 12; ++i) {
            firstYear += steps[i];
        }
        state.counters["first_year_step_ms"] = firstYear / 12;
    }
    std::sort(steps.begin(), steps.end());
    state.counters["events"] = events;
    state.counters["median_step_ms"] = steps[steps.size() / 2];
    state.counters["max_step_ms"] = steps.back();
    state.counters["aim_mean_step_ms"] = 6;
    state.counters["aim_max_step_ms"] = 12;
    CloudKitStore::resetSharedForTesting();
}
BENCHMARK(BM_StepMonthToPaintedPage)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
