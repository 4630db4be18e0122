// From launching the application to its main window on screen, over a
// journal of ten years (about 20,000 events: a day's care, a call, two
// pick-ups and a memo each day, another memo every third day, an expense
// each week): the launch checks, opening the stored journal and showing the
// window, as the program does after its single-instance check. Aim: <= 300 ms.

#include "app/shell/AppDelegate.h"
#include "app/shell/CloudKitStorePassState.h"

#include "TenYearJournal.h"
#include "WidgetBenchMain.h"

#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"
#include "services/BackgroundServiceStore.h"

#include "core/CustodyEvent.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

namespace {

using foundation::Date;

using tenyearjournal::writeJournal;

void BM_StartToShownWindow(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    foundation::UserDefaults::resetStandardForTesting(folder.filePath(QStringLiteral("defaults")));
    const int events = writeJournal(folder.path());
    if (events == 0) {
        state.SkipWithError("the journal could not be written");
        return;
    }
    QString failure;
    for (auto _ : state) {
        state.PauseTiming();
        CloudKitStore::resetSharedForTesting(folder.path());
        CloudKitStorePassState passState;
        AppDelegateServices services;
        services.sync = &passState;
        AppDelegate* delegate = nullptr;
        services.prepareStore = [&delegate, &passState] {
            CloudKitStore::shared().launchCompletionHandler = [&delegate] {
                delegate->storeDidLoad();
            };
            passState.onLoadFailure = [&delegate](const QString& reason) {
                delegate->storeDidFailToLoad(reason);
            };
        };
        auto owned = std::make_unique<AppDelegate>(std::move(services));
        delegate = owned.get();
        state.ResumeTiming();

        delegate->applicationDidFinishLaunching(false);
        while (!delegate->mainWindow() || !delegate->mainWindow()->isVisible() ||
               !delegate->mainWindow()->windowHandle() ||
               !delegate->mainWindow()->windowHandle()->isExposed()) {
            if (delegate->storeErrorWindow()) {
                failure = QStringLiteral("the journal did not open: ") +
                          delegate->storeErrorWindow()
                              ->findChild<QLabel*>(QStringLiteral("reason"))
                              ->text();
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }

        state.PauseTiming();
        owned.reset();
        CloudKitStore::resetSharedForTesting(folder.path());
        state.ResumeTiming();
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            break;
        }
    }
    state.counters["events"] = events;
    // The window's start queues background renders; they must end while the
    // application still exists.
    finishBackgroundOperations(BackgroundServiceStore::shared());
    foundation::UserDefaults::resetStandardForTesting();
    CloudKitStore::resetSharedForTesting();
}
BENCHMARK(BM_StartToShownWindow)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
