// The calendar preferences: the export rule editor and the calendars pane,
// over 300 writable device calendars.
//
// BM_OpenExportRuleEditor: from the entry point's call to the first frame of
// the editor of a stored rule, with 50 persons in the journal (10 caregivers,
// 40 children). Aim: <= 150 ms. Arg 0: the calendars handed in as a list (the
// editor's own work); arg 1: read from 300 calendar folders on disk through
// the device event store, as the application does.
//
// BM_CalendarsPaneReload: the calendars pane's reload with 300 calendars.
// Aim: <= 30 ms. Each reload is followed by the queued work it leaves
// (layouts, the old rows' deletion). Arg 0: the pane's reload over a list
// handed in; arg 1: the device event store's handling of a change of the
// calendar folders (it checks the holiday settings against the calendars,
// then posts the change that reloads the pane from the folders), as on every
// change on disk. The counter read_folders_ms is one reading of the folders.

#include "app/preferences/CalSyncExportRuleViewController.h"
#include "app/preferences/CalendarsPrefsViewController.h"
#include "app/preferences/PreferencesServices.h"

#include "LogToStandardError.h"
#include "WidgetBenchMain.h"
#include "WindowFirstFrame.h"

#include "database/CloudKitStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "services/BackgroundServiceStore.h"

#include "platform/devicecalendar/EventStore.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

constexpr int calendarCount = 300;

// A journal of 50 persons, 300 writable calendars both as a list and as
// folders of the device calendars' root, and calendar access granted.
struct CalendarJournal {
    QTemporaryDir folder;
    bool loaded = false;
    std::vector<CustodyPerson> persons;
    std::vector<DeviceCalendarPointer> calendars;

    CalendarJournal() {
        foundation::UserDefaults::resetStandardForTesting(
            folder.filePath(QStringLiteral("defaults")));
        foundation::NotificationCenter::resetDefaultForTesting();
        BackgroundServiceStore::resetSharedForTesting();
        DeviceEventStore::resetSharedForTesting();
        CloudKitStore::resetSharedForTesting(folder.filePath(QStringLiteral("store")));
        CloudKitStore& store = CloudKitStore::shared();
        store.startStoreSync();
        QCoreApplication::processEvents();
        if (!store.persistentContainer()) {
            return;
        }
        for (int index = 0; index < 50; ++index) {
            CustodyPerson person = CustodyPerson::initNew(index < 10 ? CustodyPersonType::caregiver
                                                                     : CustodyPersonType::child);
            person.nick = QStringLiteral("P%1").arg(index + 1);
            person.name = QStringLiteral("Person %1 Example").arg(index + 1);
            person.colorEncoded.index = index % 15;
            if (!store.updateOrInsertPerson(person, std::nullopt, false)) {
                return;
            }
        }
        if (!store.savePersistentContentChangesPostingNotification(true)) {
            return;
        }
        persons = store.persons(PersonScope::primary);
        // The folders: 300 calendars of the account "home", each with its
        // display name and colour.
        const QString root = folder.filePath(QStringLiteral("calendars"));
        for (int index = 0; index < calendarCount; ++index) {
            const QString name = QStringLiteral("calendar-%1").arg(index, 3, 10, QLatin1Char('0'));
            const QString path = root + QStringLiteral("/home/") + name;
            const QString title = QStringLiteral("Calendar %1").arg(index + 1);
            const QColor color = QColor::fromHsv((index * 47) % 360, 160, 200);
            if (!QDir().mkpath(path) ||
                !writeFile(path + QStringLiteral("/displayname"), title.toUtf8()) ||
                !writeFile(path + QStringLiteral("/color"), color.name().toLatin1())) {
                return;
            }
            auto calendar = std::make_shared<devicecalendar::Calendar>();
            calendar->folderPath = path;
            calendar->calendarIdentifier = QStringLiteral("home/") + name;
            calendar->title = title;
            calendar->sourceTitle = QStringLiteral("home");
            calendar->color = color;
            calendar->allowsContentModifications = true;
            calendars.push_back(calendar);
        }
        foundation::UserDefaults::standard().set(foundation::PlistValue(root),
                                                 QStringLiteral("tovquel.deviceCalendarsRootPath"));
        devicecalendar::EventStore::setAuthorizationStatus(
            devicecalendar::AuthorizationStatus::fullAccess);
        DeviceEventStore::shared().validateUserSettingsInitializingEventStoreIfRequired();
        loaded = DeviceEventStore::shared().calendars().size() == std::size_t(calendarCount);
    }
    ~CalendarJournal() {
        ClosableWhenMainWindowCloses::closeAll();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DeviceEventStore::resetSharedForTesting();
        BackgroundServiceStore::resetSharedForTesting();
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
        foundation::UserDefaults::resetStandardForTesting();
    }

    static bool writeFile(const QString& path, const QByteArray& content) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    // The services of the preference panes: the calendars as a list, or
    // (fromFolders) the device event store's.
    PreferencesServices services(bool fromFolders) const {
        PreferencesServices result;
        result.beep = [] {};
        result.openURL = [](const QUrl&) { return true; };
        result.presentAccountDialog = [](QWidget*) {};
        result.presentSharing = [](QWidget*, QWidget*) { return false; };
        result.fullUserName = [] { return QStringLiteral("Alex Doe"); };
        if (!fromFolders) {
            const std::vector<DeviceCalendarPointer> list = calendars;
            result.calendars = [list] { return list; };
            result.calendarAccessGranted = [] { return true; };
            result.requestCalendarAccess = [] {};
        }
        return result.completed();
    }

    // A complete stored rule into the 150th calendar, for a caregiver and
    // two children.
    CalSyncExportRule rule() const {
        CalSyncExportRule result;
        result.identifier = QStringLiteral("rule-1");
        result.dateInterval = CalSyncExportRule::defaultDateInterval(foundation::now());
        result.calendarIdentifier = calendars[calendarCount / 2]->calendarIdentifier;
        result.caregiver = persons.front().identifier;
        QStringList children;
        for (const CustodyPerson& person : persons) {
            if (person.type == CustodyPersonType::child && children.size() < 2) {
                children << person.identifier;
            }
        }
        result.beneficiaries = children;
        result.custodyEventTypes = std::vector{CustodyEventType::care};
        result.titleComponents = std::vector{CalSyncExportRule::TitleComponent::title};
        return result;
    }
};

void BM_OpenExportRuleEditor(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    CalendarJournal journal;
    if (!journal.loaded) {
        state.SkipWithError("the journal or the calendar folders could not be written");
        return;
    }
    const PreferencesServices services = journal.services(state.range(0) != 0);
    const CalSyncExportRule rule = journal.rule();
    // The calling window (the preferences window's calendar export pane).
    QWidget caller;
    caller.resize(600, 400);
    caller.show();
    QCoreApplication::processEvents();
    qint64 making = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        FirstFrameWatcher watcher([](QWidget* window) {
            return qobject_cast<CalSyncExportRuleWindow*>(window) != nullptr;
        });
        timer.start();
        const bool shown = CalSyncExportRuleViewController::beginPresentingInWindow(
            rule, false, &caller, services);
        making += timer.nsecsElapsed();
        if (!shown || !watcher.waitForFirstFrame()) {
            state.SkipWithError("the editor showed no frame");
            break;
        }
        state.PauseTiming();
        for (CalSyncExportRuleViewController* editor :
             CalSyncExportRuleViewController::openControllers()) {
            if (auto* window = qobject_cast<CalSyncExportRuleWindow*>(editor->view()->window())) {
                window->closeFromCode();
            }
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["persons"] = double(journal.persons.size());
    state.counters["calendars"] = double(services.calendars().size());
    state.counters["make_and_show_ms"] =
        double(making) / std::max<double>(1, double(state.iterations())) / 1e6;
}
BENCHMARK(BM_OpenExportRuleEditor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CalendarsPaneReload(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    CalendarJournal journal;
    if (!journal.loaded) {
        state.SkipWithError("the journal or the calendar folders could not be written");
        return;
    }
    const bool fromFolders = state.range(0) != 0;
    auto* controller = new CalendarsPrefsViewController(journal.services(fromFolders));
    std::unique_ptr<QWidget> view(controller->view());
    view->resize(640, 360);
    view->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (fromFolders) {
            DeviceEventStore::shared().handleEventStoreChange();
        } else {
            controller->reloadContent(false);
        }
        // What the reload left queued (layouts, the old rows' deletion), as
        // the event loop runs it before the next change.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rows"] = double(controller->contentArray.size());
    // One reading of the 300 calendar folders, alone.
    QElapsedTimer timer;
    constexpr int rounds = 10;
    timer.start();
    for (int round = 0; round < rounds; ++round) {
        benchmark::DoNotOptimize(DeviceEventStore::shared().calendars());
    }
    state.counters["read_folders_ms"] = double(timer.nsecsElapsed()) / rounds / 1e6;
    if (controller->contentArray.size() != std::size_t(calendarCount)) {
        state.SkipWithError("the pane does not show the 300 calendars");
    }
    view.reset();
}
BENCHMARK(BM_CalendarsPaneReload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    logToStandardError();
    return runWidgetBenchmarks(argc, argv);
}
