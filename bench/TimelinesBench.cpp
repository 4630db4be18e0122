// The diary over the ten-year journal (about 20,000 events, a year of them
// with a photo), offscreen:
// - rebuilding after a store change: a save of one edited event, from the
//   change notification to the rebuilt rows; aim <= 50 ms (the rebuild
//   after a change that names no events, which fetches every concluded
//   event, is kept beside it);
// - one search keystroke: the rows filtered and rebuilt from the fetched
//   events; aim <= 16 ms;
// - one frame while scrolling through a year of rows, the thumbnails cached
//   after the first pass; aim <= 8 ms.
// Each figure is printed beside its aim (counter aim_ms). Run with
// --benchmark_format=json: the figures are the only output on stdout (the
// application's own lines go to stderr).

#include "app/timelines/DiaryViewController.h"

#include "TenYearJournal.h"
#include "WidgetBenchMain.h"

#include "database/CloudKitStore.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

using foundation::Date;

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QByteArray photoData(int seed) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 120, 220));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return data;
}

class DiaryJournal {
public:
    DiaryJournal() {
        current = this;
        foundation::UserDefaults::resetStandardForTesting(
            m_folder.filePath(QStringLiteral("defaults")));
        events = tenyearjournal::writeJournal(m_folder.path());
        if (events == 0) {
            failure = "the journal could not be written";
            return;
        }
        CloudKitStore::resetSharedForTesting(m_folder.path());
        CloudKitStore& store = CloudKitStore::shared();
        store.startStoreSync();
        QCoreApplication::processEvents();
        if (!store.persistentContainer()) {
            failure = "the journal could not be opened";
            return;
        }
        // A photo on each day's care of the first year.
        for (const CustodyEvent& listed : store.events(EventScope::actual, std::nullopt,
                                                       std::nullopt, std::nullopt, std::nullopt)) {
            if (listed.type != CustodyEventType::care ||
                listed.dateFrom.timeIntervalSinceReferenceDate() >
                    tenyearjournal::firstDay.timeIntervalSinceReferenceDate() +
                        365 * tenyearjournal::day ||
                listed.dateTo.timeIntervalSinceReferenceDate() -
                        listed.dateFrom.timeIntervalSinceReferenceDate() <
                    tenyearjournal::day) {
                continue;
            }
            std::optional<CustodyEvent> event = store.event(listed.identifier, true);
            BlobItem photo;
            photo.identifier = BlobItem::newIdentifier();
            photo.data = photoData(++photos);
            photo.uniformTypeIdentifier = QStringLiteral("public.jpeg");
            photo.purpose = BlobItem::Purpose::image;
            event->blobContainer = BlobContainer();
            event->blobContainer->parentIdentifier = event->identifier;
            event->blobContainer->items = {photo};
            store.updateOrInsertEvent(*event, false, 0);
        }
        store.savePersistentContentChangesPostingNotification(true);
        settle();
        // Observes the change before the diary does: when it is posted, the
        // save has been written.
        m_saveObserver = foundation::NotificationCenter::defaultCenter().addObserver(
            CloudKitStore::didChangeNotification(),
            [this](const foundation::Notification&) { notified.start(); });
        TimelineServices services;
        services.beep = [] {};
        diary = std::make_unique<DiaryViewController>(std::move(services));
        diary->resize(420, 900);
        diary->show();
        settle();
    }
    ~DiaryJournal() {
        foundation::NotificationCenter::defaultCenter().removeObserver(m_saveObserver);
        diary.reset();
        settle();
        CloudKitStore::resetSharedForTesting();
        foundation::UserDefaults::resetStandardForTesting();
        current = nullptr;
    }

    static inline DiaryJournal* current = nullptr;
    foundation::ScopedEnvironment environment;
    int events = 0;
    int photos = 0;
    const char* failure = nullptr;
    std::unique_ptr<DiaryViewController> diary;
    // Started when the store posts its change.
    QElapsedTimer notified;

private:
    QTemporaryDir m_folder;
    std::uint64_t m_saveObserver = 0;
};

// A save of one edited event, as the editor saves it: the store names the
// event, and the diary reads it again and patches its rows. The figure runs
// from the change notification to the rebuilt rows; the save before it is
// counted apart (save_ms).
void BM_DiaryRebuildAfterStoreChange(benchmark::State& state) {
    DiaryJournal* journal = currentOrSkip<DiaryJournal>(state, "no journal");
    if (!journal) return;
    journal->diary->searchField()->clear();
    CloudKitStore& store = CloudKitStore::shared();
    // The newest concluded event, at the top of the list.
    std::optional<CustodyEvent> event;
    for (const CustodyEvent& listed : journal->diary->custodyEvents()) {
        if (!event || listed.dateFrom > event->dateFrom) {
            event = listed;
        }
    }
    if (!event) {
        state.SkipWithError("no event to edit");
        return;
    }
    const auto fetches = journal->diary->fetchCount();
    // Counted across the runs of the benchmark, so that every save changes
    // the event.
    static int edit = 0;
    qint64 saving = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        event->notes = QStringLiteral("Edited %1").arg(++edit);
        store.updateOrInsertEvent(*event, false, 0);
        store.savePersistentContentChangesPostingNotification(false);
        const qint64 total = timer.nsecsElapsed();
        const qint64 rebuilt = journal->notified.nsecsElapsed();
        saving += total - rebuilt;
        state.SetIterationTime(double(rebuilt) / 1e9);
    }
    if (journal->diary->fetchCount() - fetches != state.iterations()) {
        state.SkipWithError("a change did not fetch");
    }
    state.counters["save_ms"] =
        double(saving) / std::max<double>(1, double(state.iterations())) / 1e6;
    state.counters["events"] = static_cast<double>(journal->diary->custodyEvents().size());
    state.counters["rows"] = journal->diary->model()->rowCount();
    state.counters["aim_ms"] = 50;
}
BENCHMARK(BM_DiaryRebuildAfterStoreChange)->Unit(benchmark::kMillisecond)->UseManualTime();

// A change that names no events (a new token forced): the diary fetches
// every concluded event and rebuilds its rows.
void BM_DiaryRebuildAfterForcedTokenChange(benchmark::State& state) {
    DiaryJournal* journal = currentOrSkip<DiaryJournal>(state, "no journal");
    if (!journal) return;
    journal->diary->searchField()->clear();
    CloudKitStore& store = CloudKitStore::shared();
    const auto fetches = journal->diary->fetchCount();
    for (auto _ : state) {
        store.savePersistentContentChangesPostingNotification(true);
    }
    if (journal->diary->fetchCount() - fetches != state.iterations()) {
        state.SkipWithError("a change did not fetch");
    }
    // The fetch alone, for the split of the figure.
    QElapsedTimer timer;
    timer.start();
    const auto fetched =
        store.events(EventScope::actual, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const auto persons = store.persons(PersonScope::primary);
    state.counters["fetch_ms"] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    state.counters["rows"] = journal->diary->model()->rowCount();
}
BENCHMARK(BM_DiaryRebuildAfterForcedTokenChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// "mu" and "mum" in turn: half of the journal names MUM as caregiver.
void BM_SearchKeystroke(benchmark::State& state) {
    DiaryJournal* journal = currentOrSkip<DiaryJournal>(state, "no journal");
    if (!journal) return;
    QLineEdit* field = journal->diary->searchField();
    field->setText(QStringLiteral("mu"));
    bool longer = true;
    for (auto _ : state) {
        field->setText(longer ? QStringLiteral("mum") : QStringLiteral("mu"));
        longer = !longer;
    }
    state.counters["rows"] = journal->diary->model()->rowCount();
    state.counters["aim_ms"] = 16;
    field->clear();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list scrolled by a third of its height at a time through the first
// year's rows (the oldest, at the bottom), each step painted at once.
void BM_ScrollFrameThroughAYear(benchmark::State& state) {
    DiaryJournal* journal = currentOrSkip<DiaryJournal>(state, "no journal");
    if (!journal) return;
    journal->diary->searchField()->clear();
    settle();
    TimelineListView* list = journal->diary->listView();
    QScrollBar* bar = list->verticalScrollBar();
    const int yearOfRows = 365 * 7;
    const int bottom = bar->maximum();
    const int top = std::max(0, bottom - yearOfRows * 90);
    const int step = std::max(1, list->viewport()->height() / 3);
    // One pass first, so that the thumbnails are cached.
    for (int value = top; value <= bottom; value += step) {
        bar->setValue(value);
        list->viewport()->repaint();
    }
    int value = top;
    for (auto _ : state) {
        value += step;
        if (value > bottom) {
            value = top;
        }
        bar->setValue(value);
        list->viewport()->repaint();
    }
    state.counters["photos"] = journal->photos;
    state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_ScrollFrameThroughAYear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks<DiaryJournal>(argc, argv); }
