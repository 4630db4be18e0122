// The preferences window and its cloud sync pane.
//
// BM_CloudSyncPaneRefresh: the cloud sync pane's refresh on a store
// notification, as during a first upload (sync on, a pass running, every
// record waiting for upload). Aim: <= 1 ms. Arg 0: a journal of four persons
// and no events; arg 1: the ten-year journal (about 20,000 events), whose
// waiting records the pane counts on every refresh.
//
// BM_OpenPreferencesOnCloudSync: from the shell's presenter call (as the
// status bar's "FIX ISSUE" makes it) to the first frame of the preferences
// window on the cloud sync tab; the other panes are made when first
// selected. Aim: <= 200 ms. Args as above.

#include "app/preferences/CloudSyncViewController.h"
#include "app/preferences/PreferencesServices.h"
#include "app/preferences/PreferencesViewController.h"

#include "LogToStandardError.h"
#include "TenYearJournal.h"
#include "WidgetBenchMain.h"
#include "WindowFirstFrame.h"

#include "database/CloudKitStore.h"
#include "services/BackgroundServiceStore.h"
#include "sync/CloudKitStoreSync.h"
#include "sync/NetworkMonitor.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>

namespace {

// The shared store over a journal, with sync on and a first upload running.
struct UploadingJournal {
    QTemporaryDir folder;
    bool loaded = false;
    int events = 0;

    explicit UploadingJournal(bool tenYears) {
        foundation::UserDefaults::resetStandardForTesting(
            folder.filePath(QStringLiteral("defaults")));
        foundation::NotificationCenter::resetDefaultForTesting();
        BackgroundServiceStore::resetSharedForTesting();
        if (tenYears) {
            events = tenyearjournal::writeJournal(folder.path());
            if (events == 0) {
                return;
            }
        }
        // Opened afresh, as at a start.
        CloudKitStore::resetSharedForTesting(folder.path());
        CloudKitStore::shared().startStoreSync();
        QCoreApplication::processEvents();
        if (!CloudKitStore::shared().persistentContainer()) {
            return;
        }
        if (!tenYears) {
            using tenyearjournal::person;
            for (const CustodyPerson& p : {person("MUM", CustodyPersonType::caregiver),
                                           person("DAD", CustodyPersonType::caregiver),
                                           person("ANNA", CustodyPersonType::child),
                                           person("BEN", CustodyPersonType::child)}) {
                if (!CloudKitStore::shared().updateOrInsertPerson(p, std::nullopt, false)) {
                    return;
                }
            }
            if (!CloudKitStore::shared().savePersistentContentChangesPostingNotification(true)) {
                return;
            }
        }
        CloudKitStore& store = CloudKitStore::shared();
        CloudKitStoreSync sync(store);
        sync.setSynchronizationTurnedOff(false);
        sync.setLinkedUserName(QStringLiteral("alex_doe_1984"));
        sync.setLastCorrectSyncDate(foundation::now() + (-3600.0));
        store.setStoreStatus(CloudKitStore::StoreStatus::busy);
        store.setLockedForSyncLoop(true);
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        loaded = true;
    }
    ~UploadingJournal() {
        ClosableWhenMainWindowCloses::closeAll();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloudKitStore::shared().setLockedForSyncLoop(false);
        BackgroundServiceStore::resetSharedForTesting();
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
        foundation::UserDefaults::resetStandardForTesting();
    }

    static PreferencesServices services() {
        PreferencesServices result;
        result.beep = [] {};
        result.openURL = [](const QUrl&) { return true; };
        result.presentAccountDialog = [](QWidget*) {};
        result.presentSharing = [](QWidget*, QWidget*) { return false; };
        result.fullUserName = [] { return QStringLiteral("Alex Doe"); };
        return result.completed();
    }
};

void BM_CloudSyncPaneRefresh(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    UploadingJournal journal(state.range(0) != 0);
    if (!journal.loaded) {
        state.SkipWithError("the journal could not be written");
        return;
    }
    {
        CloudSyncViewController pane(UploadingJournal::services());
        pane.resize(pane.sizeHint());
        pane.show();
        QCoreApplication::processEvents();
        for (auto _ : state) {
            pane.handleCloudKitStoreDidChange();
        }
        state.counters["events"] = journal.events;
        // The count of the records waiting for upload, alone: the query the
        // refresh makes.
        const CloudKitStoreSync sync(CloudKitStore::shared());
        constexpr int rounds = 20;
        std::int64_t waiting = 0;
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < rounds; ++round) {
            waiting = sync.uploadableObjectsCount();
        }
        state.counters["count_us"] = double(timer.nsecsElapsed()) / rounds / 1e3;
        state.counters["waiting"] = double(waiting);
        if (pane.syncProgressIndicator()->isHidden()) {
            state.SkipWithError("the pane does not show the running pass");
        }
    }
}
BENCHMARK(BM_CloudSyncPaneRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OpenPreferencesOnCloudSync(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    UploadingJournal journal(state.range(0) != 0);
    if (!journal.loaded) {
        state.SkipWithError("the journal could not be written");
        return;
    }
    PreferencesWindowPresenter presenter(UploadingJournal::services());
    qint64 making = 0;
    int panesMade = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        FirstFrameWatcher watcher([](QWidget* window) {
            return qobject_cast<PreferencesViewController*>(window) != nullptr;
        });
        timer.start();
        const bool shown = presenter.beginPresentingInWindow(nullptr, QStringLiteral("cloudSync"));
        making += timer.nsecsElapsed();
        if (!shown || !watcher.waitForFirstFrame()) {
            state.SkipWithError("the preferences window showed no frame");
            break;
        }
        state.PauseTiming();
        for (PreferencesViewController* window : PreferencesViewController::openControllers()) {
            panesMade = 0;
            for (const auto tab : PreferencesViewController::allTabs) {
                panesMade += window->existingPane(tab) ? 1 : 0;
            }
            window->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["events"] = journal.events;
    state.counters["panes_made"] = panesMade;
    state.counters["make_and_show_ms"] =
        double(making) / std::max<double>(1, double(state.iterations())) / 1e6;
}
BENCHMARK(BM_OpenPreferencesOnCloudSync)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    logToStandardError();
    return runWidgetBenchmarks(argc, argv);
}
