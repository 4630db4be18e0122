#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>

namespace foundation {

namespace {

bool haveApplication() {
    if (QCoreApplication::instance()) {
        return true;
    }
    std::fputs("MainQueue: no application object; the block is dropped\n", stderr);
    return false;
}

int delayMilliseconds(double seconds) {
    if (!(seconds > 0)) {
        return 0;
    }
    const double milliseconds = std::ceil(seconds * 1000.0);
    return milliseconds >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                           : static_cast<int>(milliseconds);
}

}  // namespace

bool MainQueue::isMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void MainQueue::async(std::function<void()> block) {
    if (!haveApplication() || !block) {
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}

void MainQueue::async(const std::shared_ptr<DispatchWorkItem>& item) {
    if (item) {
        async([item] { item->perform(); });
    }
}

void MainQueue::asyncAfter(double seconds, const std::shared_ptr<DispatchWorkItem>& item) {
    if (!item) {
        return;
    }
    if (DelayClock* clock = DelayClock::current()) {
        async([clock, seconds, item] { clock->schedule(seconds, item); });
        return;
    }
    const int milliseconds = delayMilliseconds(seconds);
    // Timers belong to the thread that starts them, so start it on the main thread.
    async([item, milliseconds] {
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(),
                           [item] { item->perform(); });
    });
}

void MainQueue::asyncAfter(double seconds, std::function<void()> block) {
    asyncAfter(seconds, DispatchWorkItem::create(std::move(block)));
}

namespace {
std::atomic<DelayClock*> currentClock{nullptr};
}  // namespace

void DelayClock::setCurrent(DelayClock* clock) { currentClock.store(clock); }

DelayClock* DelayClock::current() { return currentClock.load(); }

void ManualDelayClock::schedule(double seconds, std::shared_ptr<DispatchWorkItem> item) {
    m_entries.push_back({m_now + std::max(0.0, seconds), m_next++, std::move(item)});
}

void ManualDelayClock::advance(double seconds) {
    m_now += std::max(0.0, seconds);
    std::vector<Entry> due;
    std::vector<Entry> later;
    for (auto& entry : m_entries) {
        (entry.due <= m_now ? due : later).push_back(std::move(entry));
    }
    m_entries = std::move(later);
    std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.due, a.order) < std::tie(b.due, b.order);
    });
    for (auto& entry : due) {
        MainQueue::async(entry.item);
    }
}

std::size_t ManualDelayClock::pendingCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(),
                      [](const Entry& entry) { return !entry.item->isCancelled(); }));
}

}  // namespace foundation
