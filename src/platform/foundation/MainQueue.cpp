#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <limits>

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

}  // namespace foundation
