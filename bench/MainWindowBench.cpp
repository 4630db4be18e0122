// From a save of one edited event to the repainted main window (calendar,
// sidebar, status bar and toolbar), over the ten-year journal (about 20,000
// events), with the window as the application composes it, on the month
// of the edited event. Aim: <= 10 ms ("aim_ms" beside the figure).
//
// The figure is the save (with the synchronous observers of its
// notification) and the event-loop turn after it, which runs the queued
// updates and paints what they marked; the benchmark checks that the
// calendar was painted in that turn ("calendar_paints_per_save"). A forced
// repaint of the whole window, chrome included, which a save never causes,
// is measured apart ("full_repaint_ms").

#include "app/common/UserActionsCoordinator.h"
#include "app/maincalendar/MainCalendarPane.h"
#include "app/maincalendar/MainCalendarViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CloudKitStorePassState.h"
#include "app/sidebar/MainSourceListView.h"

#include "MeasuredSection.h"
#include "TenYearJournal.h"
#include "WidgetBenchMain.h"

#include "database/CloudKitStore.h"
#include "services/BackgroundServiceStore.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

// The identifier of the day's care in the journal, for the day that holds
// the date.
QString careOfDay(foundation::Date date) {
    using namespace tenyearjournal;
    const int days = int(
        (date.timeIntervalSinceReferenceDate() - firstDay.timeIntervalSinceReferenceDate()) / day);
    int serial = 0;
    for (int d = 0; d < days; ++d) {
        serial += 5 + (d % 3 == 0 ? 1 : 0) + (d % 7 == 2 ? 1 : 0);
    }
    return QStringLiteral("E%1").arg(serial + 1);
}

void BM_SaveToRepaintedWindow(benchmark::State& state) {
    // A day in the journal's second year.
    foundation::ScopedEnvironment environment(
        {.now = foundation::Date(tenyearjournal::firstDay.timeIntervalSinceReferenceDate() +
                                 700.5 * tenyearjournal::day)});
    QTemporaryDir folder;
    foundation::UserDefaults::resetStandardForTesting(folder.filePath(QStringLiteral("defaults")));
    const int events = tenyearjournal::writeJournal(folder.path());
    if (events == 0) {
        state.SkipWithError("the journal could not be written");
        return;
    }
    // Opened afresh, as at a start.
    CloudKitStore::resetSharedForTesting(folder.path());
    CloudKitStore& opened = CloudKitStore::shared();
    opened.startStoreSync();
    QCoreApplication::processEvents();
    if (!opened.persistentContainer()) {
        state.SkipWithError("the journal could not be opened");
        return;
    }

    AppDelegateServices services;
    auto delegate = std::make_unique<AppDelegate>(std::move(services));
    delegate->applicationDidFinishLaunching(false);
    delegate->storeDidLoad();
    QMainWindow* window = delegate->mainWindow();
    while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // An event of the month on screen.
    const QString identifier = careOfDay(foundation::Environment::now());
    std::optional<CustodyEvent> event = opened.event(identifier, false);
    if (!event) {
        state.SkipWithError("no event to edit");
        return;
    }
    auto* split = qobject_cast<MainSplitViewController*>(
        UserActionsCoordinator::shared().mainSplitViewController());
    auto* calendar = dynamic_cast<MainCalendarViewController*>(
        split ? split->mainCalendarViewController() : nullptr);
    auto* calendarPane =
        calendar ? dynamic_cast<MainCalendarPane*>(calendar->calendarPane()) : nullptr;
    if (!calendarPane || !calendarPane->calendarView()) {
        state.SkipWithError("the window has no calendar");
        return;
    }
    PaintCounter calendarPaints(calendarPane->calendarView());
    int edit = 0;
    // Where the time goes: the save (with the synchronous observers of its
    // notification), then the queued updates with the painting they cause.
    qint64 saving = 0;
    qint64 updating = 0;
    qint64 repainting = 0;
    QElapsedTimer timer;
    beginMeasuredSection();
    for (auto _ : state) {
        timer.start();
        event->title = QStringLiteral("Edited %1").arg(++edit);
        // Saved as the editor saves: the new token comes from the change.
        opened.updateOrInsertEvent(*event, false, 0);
        opened.savePersistentContentChangesPostingNotification(false);
        const qint64 saved = timer.nsecsElapsed();
        timer.start();
        QCoreApplication::processEvents();
        const qint64 updated = timer.nsecsElapsed();
        saving += saved;
        updating += updated;
        state.SetIterationTime(double(saved + updated) / 1e9);
        state.PauseTiming();
        timer.start();
        window->repaint();
        repainting += timer.nsecsElapsed();
        state.ResumeTiming();
    }
    endMeasuredSection();
    const double iterations = std::max<double>(1, double(state.iterations()));
    state.counters["calendar_paints_per_save"] = calendarPaints.count / iterations;
    // The two panes that read the journal again after a save, alone.
    const auto average = [&timer](const std::function<void()>& work) {
        constexpr int rounds = 10;
        timer.start();
        for (int round = 0; round < rounds; ++round) {
            work();
        }
        return double(timer.nsecsElapsed()) / rounds / 1e6;
    };
    if (auto* sidebar = window->findChild<MainSourceListView*>()) {
        state.counters["sidebar_reload_ms"] = average([sidebar] {
            sidebar->controller()->fetchCustodyContent();
            sidebar->controller()->rebuildContent();
        });
    }
    state.counters["calendar_reload_ms"] = average([calendar] {
        calendar->reloadCustodyContent();
        calendar->reloadCalendar();
    });
    state.counters["events"] = events;
    state.counters["save_ms"] = double(saving) / iterations / 1e6;
    state.counters["update_and_paint_ms"] = double(updating) / iterations / 1e6;
    state.counters["full_repaint_ms"] = double(repainting) / iterations / 1e6;
    state.counters["aim_ms"] = 10;
    delegate.reset();
    // The saves queued background work (report, spreadsheet, widgets): let
    // it end while the application object still exists.
    finishBackgroundOperations(BackgroundServiceStore::shared());
    foundation::UserDefaults::resetStandardForTesting();
    CloudKitStore::resetSharedForTesting();
}
BENCHMARK(BM_SaveToRepaintedWindow)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
