// The sidebar's rebuild after a save: the store's change notification with a
// new token reads the persons and expiring series again, builds the tree and
// reloads the outline (cells included). 40 persons, 60 device calendars in 6
// accounts, 100 expiring series. Aim: <= 3 ms, so that a save still repaints
// the whole window within one 60-Hz frame. A save that changes no row
// repaints none: the outline only compares the rows.

#include "WidgetBenchMain.h"

#include "app/sidebar/MainSourceListView.h"

#include "database/CloudKitStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/devicecalendar/EventStore.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr double day = 86400;

bool writeFixture(const QString& folder) {
    const QString root = folder + "/calendars";
    foundation::UserDefaults::resetStandardForTesting(folder + "/defaults.plist");
    foundation::UserDefaults::standard().set(foundation::PlistValue(root),
                                             "tovquel.deviceCalendarsRootPath");
    devicecalendar::EventStore::setAuthorizationStatus(
        devicecalendar::AuthorizationStatus::fullAccess);
    DeviceEventStore::resetSharedForTesting();
    for (int account = 0; account < 6; ++account) {
        for (int calendar = 0; calendar < 10; ++calendar) {
            const QString path =
                QString("%1/Account %2/calendar%3").arg(root).arg(account).arg(calendar);
            QDir().mkpath(path);
            QFile name(path + "/displayname");
            if (!name.open(QIODevice::WriteOnly)) return false;
            name.write(QString("Calendar %1").arg(calendar).toUtf8());
        }
    }
    DeviceEventStore::shared().validateUserSettingsInitializingEventStoreIfRequired();

    CloudKitStore::resetSharedForTesting(folder + "/store");
    CloudKitStore& store = CloudKitStore::shared();
    store.startStoreSync();
    QCoreApplication::processEvents();
    if (!store.persistentContainer()) return false;
    for (int index = 0; index < 40; ++index) {
        CustodyPerson person = CustodyPerson::initNew(index < 10 ? CustodyPersonType::caregiver
                                                                 : CustodyPersonType::child);
        person.nick = QString("Person %1").arg(index);
        person.colorEncoded.index = index % 15;
        if (!store.updateOrInsertPerson(person, std::nullopt, false)) return false;
    }
    for (int index = 0; index < 100; ++index) {
        CustodyEvent series =
            CustodyEvent::initNew(CustodyEventType::care, CustodyEvent::newIdentifier());
        series.title = QString("Series %1").arg(index);
        series.dateFrom = series.plannedDateFrom = foundation::now() - 100 * day;
        series.dateTo = series.plannedDateTo = series.dateFrom + 3600;
        series.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::months;
        series.recurrenceRule.step = 1;
        series.recurrenceRule.repeatUntilDate = foundation::now() + (index % 20) * day;
        if (!store.updateOrInsertEvent(series, false, 0)) return false;
    }
    return store.savePersistentContentChangesPostingNotification(true);
}

void BM_SidebarRebuildAfterSave(benchmark::State& state) {
    QTemporaryDir folder;
    if (!writeFixture(folder.path())) {
        state.SkipWithError("The fixture could not be written");
        return;
    }
    MainSourceListView sidebar;
    sidebar.resize(280, 800);
    sidebar.show();
    QCoreApplication::processEvents();
    MainSourceListViewController& controller = *sidebar.controller();
    if (controller.designatedPersons.size() != 40 || controller.expiringEvents.size() != 100 ||
        controller.calendars.size() != 60) {
        const std::string counts = std::to_string(controller.designatedPersons.size()) +
                                   " persons, " + std::to_string(controller.expiringEvents.size()) +
                                   " series, " + std::to_string(controller.calendars.size()) +
                                   " calendars";
        state.SkipWithError(("Unexpected fixture: " + counts).c_str());
        return;
    }
    for (auto _ : state) {
        controller.lastPersistentContentChangeToken.reset();
        controller.handleCloudKitStoreDidChange();
        // What the event loop does next: lays out, and deletes what the
        // build left.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rows"] = static_cast<double>(controller.reusableItemsByIdentifier.size());
}
BENCHMARK(BM_SidebarRebuildAfterSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The three steps apart: reading the store (0), building the tree (1) and
// reloading the outline with its cells (2).
void BM_SidebarRebuildSteps(benchmark::State& state) {
    QTemporaryDir folder;
    if (!writeFixture(folder.path())) {
        state.SkipWithError("The fixture could not be written");
        return;
    }
    MainSourceListView sidebar;
    sidebar.resize(280, 800);
    sidebar.show();
    QCoreApplication::processEvents();
    MainSourceListViewController& controller = *sidebar.controller();
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
                controller.fetchCustodyContent();
                break;
            case 1:
                controller.contentArray.clear();
                for (auto&& section :
                     {controller.newSetupPersonsItems(), controller.newPersonsItems(),
                      controller.newCalendarsItems(), controller.newExpiringEventsItems()}) {
                    controller.contentArray.insert(controller.contentArray.end(), section.begin(),
                                                   section.end());
                }
                controller.discardStaleItems();
                break;
            default:
                sidebar.outlineView()->reloadData();
                break;
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_SidebarRebuildSteps)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks<foundation::ScopedEnvironment>(argc, argv);
}
