// From launching the application to its main window on screen, over a
// journal of ten years (about 20,000 events: a day's care, a call, two
// pick-ups and a memo each day, another memo every third day, an expense
// each week): the launch checks, opening the stored journal and showing the
// window, as the program does after its single-instance check. Aim: <= 300 ms.

#include "app/shell/AppDelegate.h"
#include "app/shell/CloudKitStorePassState.h"

#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"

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

constexpr double hour = 3600.0;
constexpr double day = 24 * hour;
const Date firstDay(788'918'400.0 - hour);  // 2026-01-01 00:00 in Berlin

CustodyPerson person(const char* identifier, CustodyPersonType type) {
    CustodyPerson person = CustodyPerson::initNew(type);
    person.identifier = QString::fromLatin1(identifier);
    person.blobContainer.parentIdentifier = person.identifier;
    person.nick = QString::fromLatin1(identifier);
    person.name = QString::fromLatin1(identifier);
    return person;
}

// Writes the ten-year journal into the store file in `folder`; answers the
// number of events.
int writeJournal(const QString& folder) {
    CloudKitStore::resetSharedForTesting(folder);
    CloudKitStore& store = CloudKitStore::shared();
    store.startStoreSync();
    QCoreApplication::processEvents();
    if (!store.persistentContainer()) {
        return 0;
    }
    objectstore::ManagedObjectContext& context = *store.persistentContainer()->viewContext();
    for (const CustodyPerson& p :
         {person("MUM", CustodyPersonType::caregiver), person("DAD", CustodyPersonType::caregiver),
          person("ANNA", CustodyPersonType::child), person("BEN", CustodyPersonType::child)}) {
        PersonManagedObject::insertPerson(p, context);
    }
    int serial = 0;
    const auto add = [&](CustodyEventType type, double from, double length, const char* caregiver,
                         std::optional<foundation::Decimal> amount = std::nullopt) {
        CustodyEvent event = CustodyEvent::initNew(type, QStringLiteral("E%1").arg(++serial));
        event.status = CustodyEventStatus::actual;
        event.title = QStringLiteral("Event %1").arg(serial);
        event.caregiver = QString::fromLatin1(caregiver);
        event.beneficiaries = {QStringLiteral("ANNA"), QStringLiteral("BEN")};
        event.plannedDateFrom = Date(from);
        event.plannedDateTo = Date(from + length);
        event.dateFrom = event.plannedDateFrom;
        event.dateTo = event.plannedDateTo;
        if (amount) {
            event.currencyCode = QStringLiteral("USD");
            event.plannedAmount = *amount;
            event.amount = *amount;
        }
        event.alignRelatedProperties();
        EventManagedObject::insertEvent(event, context);
    };
    for (int d = 0; d < 10 * 365; ++d) {
        const double morning = firstDay.timeIntervalSinceReferenceDate() + d * day + 8 * hour;
        const char* caregiver = d % 2 ? "MUM" : "DAD";
        add(CustodyEventType::care, morning, day, caregiver);
        add(CustodyEventType::call, morning + 11 * hour, 1800, "DAD");
        add(CustodyEventType::care, morning + 7 * hour, 1800, caregiver);
        add(CustodyEventType::care, morning + 9 * hour, 1800, caregiver);
        add(CustodyEventType::memo, morning + 10 * hour, 0, "MUM");
        if (d % 3 == 0) {
            add(CustodyEventType::memo, morning + 12 * hour, 0, "DAD");
        }
        if (d % 7 == 2) {
            add(CustodyEventType::expense, morning, 0, "MUM", foundation::Decimal(40 + d % 25));
        }
    }
    store.savePersistentContentChangesPostingNotification(true);
    CloudKitStore::resetSharedForTesting(folder);
    return serial;
}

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
    foundation::UserDefaults::resetStandardForTesting();
    CloudKitStore::resetSharedForTesting();
}
BENCHMARK(BM_StartToShownWindow)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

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
