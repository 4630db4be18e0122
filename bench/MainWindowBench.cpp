// From a save of one edited event to the repainted main window (calendar,
// status bar and toolbar), over a journal of ten years (about 20,000
// events), with the window as the application composes it. Aim: <= 16 ms.

#include "app/shell/AppDelegate.h"
#include "app/shell/CloudKitStorePassState.h"
#include "app/shell/MainCalendarViewController.h"
#include "app/shell/MainSourceListView.h"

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
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using foundation::Date;

constexpr double hour = 3600.0;
constexpr double day = 24 * hour;

CustodyPerson person(const char* identifier, CustodyPersonType type) {
    CustodyPerson person = CustodyPerson::initNew(type);
    person.identifier = QString::fromLatin1(identifier);
    person.blobContainer.parentIdentifier = person.identifier;
    person.nick = person.name = person.identifier;
    return person;
}

// Five or six events a day for ten years up to now, in the shared store.
int writeJournal(objectstore::ManagedObjectContext& context) {
    for (const CustodyPerson& p :
         {person("MUM", CustodyPersonType::caregiver), person("DAD", CustodyPersonType::caregiver),
          person("ANNA", CustodyPersonType::child), person("BEN", CustodyPersonType::child)}) {
        PersonManagedObject::insertPerson(p, context);
    }
    const double start =
        foundation::Environment::now().timeIntervalSinceReferenceDate() - 9.5 * 365 * day;
    int serial = 0;
    const auto add = [&](CustodyEventType type, double from, double length, const char* caregiver) {
        CustodyEvent event = CustodyEvent::initNew(type, QStringLiteral("E%1").arg(++serial));
        event.status = CustodyEventStatus::actual;
        event.title = QStringLiteral("Event %1").arg(serial);
        event.caregiver = QString::fromLatin1(caregiver);
        event.beneficiaries = {QStringLiteral("ANNA"), QStringLiteral("BEN")};
        event.plannedDateFrom = Date(from);
        event.plannedDateTo = Date(from + length);
        event.dateFrom = event.plannedDateFrom;
        event.dateTo = event.plannedDateTo;
        event.alignRelatedProperties();
        EventManagedObject::insertEvent(event, context);
    };
    for (int d = 0; d < 10 * 365; ++d) {
        const double morning = start + d * day + 8 * hour;
        const char* caregiver = d % 2 ? "MUM" : "DAD";
        add(CustodyEventType::care, morning, day, caregiver);
        add(CustodyEventType::call, morning + 11 * hour, 1800, "DAD");
        add(CustodyEventType::care, morning + 7 * hour, 1800, caregiver);
        add(CustodyEventType::care, morning + 9 * hour, 1800, caregiver);
        add(CustodyEventType::memo, morning + 10 * hour, 0, "MUM");
        if (d % 3 == 0) {
            add(CustodyEventType::memo, morning + 12 * hour, 0, "DAD");
        }
    }
    return serial;
}

void BM_SaveToRepaintedWindow(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    foundation::UserDefaults::resetStandardForTesting(folder.filePath(QStringLiteral("defaults")));
    CloudKitStore::resetSharedForTesting(folder.path());
    CloudKitStore& store = CloudKitStore::shared();
    store.startStoreSync();
    QCoreApplication::processEvents();
    if (!store.persistentContainer()) {
        state.SkipWithError("the journal could not be opened");
        return;
    }
    const int events = writeJournal(*store.persistentContainer()->viewContext());
    if (!store.savePersistentContentChangesPostingNotification(true)) {
        state.SkipWithError("the journal could not be written");
        return;
    }
    // Opened afresh, as at a start: nothing of the writing stays in memory.
    CloudKitStore::resetSharedForTesting(folder.path());
    CloudKitStore& opened = CloudKitStore::shared();
    opened.startStoreSync();
    QCoreApplication::processEvents();
    if (!opened.persistentContainer()) {
        state.SkipWithError("the journal could not be opened again");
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
    const QString identifier = QStringLiteral("E%1").arg(events - 40);
    std::optional<CustodyEvent> event = opened.event(identifier, false);
    if (!event) {
        state.SkipWithError("no event to edit");
        return;
    }
    int edit = 0;
    // Where the time goes: the save (with the synchronous observers of its
    // notification), the queued updates, and the paint.
    qint64 saving = 0;
    qint64 updating = 0;
    qint64 painting = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        event->title = QStringLiteral("Edited %1").arg(++edit);
        opened.updateOrInsertEvent(*event, false, 0);
        opened.savePersistentContentChangesPostingNotification(true);
        saving += timer.nsecsElapsed();
        timer.start();
        QCoreApplication::processEvents();
        updating += timer.nsecsElapsed();
        timer.start();
        window->repaint();
        painting += timer.nsecsElapsed();
    }
    const double iterations = std::max<double>(1, double(state.iterations()));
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
    if (auto* calendar = window->findChild<MainCalendarViewController*>()) {
        state.counters["calendar_reload_ms"] = average([calendar] {
            calendar->reloadCustodyContent();
            calendar->reloadCalendar();
        });
    }
    state.counters["events"] = events;
    state.counters["save_ms"] = double(saving) / iterations / 1e6;
    state.counters["update_ms"] = double(updating) / iterations / 1e6;
    state.counters["paint_ms"] = double(painting) / iterations / 1e6;
    delegate.reset();
    // The saves queued background work (report, spreadsheet, widgets): let
    // it end while the application object still exists.
    finishBackgroundOperations(BackgroundServiceStore::shared());
    foundation::UserDefaults::resetStandardForTesting();
    CloudKitStore::resetSharedForTesting();
}
BENCHMARK(BM_SaveToRepaintedWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Nothing of the user's own folders is read or written.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
