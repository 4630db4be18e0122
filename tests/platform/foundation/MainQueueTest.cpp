/*
 * Checks the main-thread dispatch queue. Work posted with async, whether from a worker thread or
 * from the main thread, runs later on the main thread's event loop, never at once. Delayed items
 * posted with asyncAfter run after their delay unless cancelled first. Installing a manual delay
 * clock makes delays elapse only when the test advances it. runEventLoopUntilQuit spins the loop
 * until a callback quits it, with a timeout guard.
 */
#include "platform/foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <thread>

using foundation::DispatchWorkItem;
using foundation::MainQueue;

namespace {

// Runs the event loop until `done` quits it, or at most a few seconds.
void runEventLoopUntilQuit(QEventLoop& loop) {
    QTimer guard;
    guard.setSingleShot(true);
    // If no callback quits the loop, the guard fails the test and quits it, so a lost callback
    // cannot hang the run.
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] {
        ADD_FAILURE() << "event loop was not quit in time";
        loop.quit();
    });
    guard.start(5000);
    loop.exec();
}

}  // namespace

TEST(MainQueue, AsyncFromAWorkerRunsOnTheMainThread) {
    EXPECT_TRUE(MainQueue::isMainThread());
    QEventLoop loop;
    bool workerIsMain = true;
    bool ranOnMain = false;
    std::thread worker([&] {
        workerIsMain = MainQueue::isMainThread();
        MainQueue::async([&] {
            ranOnMain = MainQueue::isMainThread();
            loop.quit();
        });
    });
    // The worker is joined before the loop runs, so the callback is queued and waits until exec
    // delivers it.
    worker.join();
    runEventLoopUntilQuit(loop);
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(ranOnMain);
}

TEST(MainQueue, AsyncOnTheMainThreadIsQueuedNotRunAtOnce) {
    bool ran = false;
    MainQueue::async([&] { ran = true; });
    // Posting from the main thread does not run the work inline; one processEvents call delivers
    // it.
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST(MainQueue, DelayedWorkItemsRunUnlessCancelled) {
    QEventLoop loop;
    QStringList ran;
    auto cancelled = DispatchWorkItem::create([&] { ran.append("cancelled"); });
    auto kept = DispatchWorkItem::create([&] { ran.append("kept"); });
    auto last = DispatchWorkItem::create([&] {
        ran.append("last");
        loop.quit();
    });
    // The item is posted from a worker thread; cancelling it afterwards on the main thread still
    // stops it running.
    std::thread worker([&] { MainQueue::asyncAfter(0.01, cancelled); });
    worker.join();
    MainQueue::asyncAfter(0.02, kept);
    MainQueue::asyncAfter(0.05, last);
    cancelled->cancel();
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_FALSE(kept->isCancelled());
    runEventLoopUntilQuit(loop);
    // kept fires at 20 ms, and last at 50 ms quits the loop; cancelled never runs.
    EXPECT_EQ(ran, (QStringList{"kept", "last"}));
}

TEST(MainQueue, AManualClockRunsDelayedItemsOnlyWhenAdvancedPastThem) {
    foundation::ManualDelayClock clock;
    // Delays now follow this clock and not wall time; it is set back to nullptr at the end so
    // later tests use the real clock.
    foundation::DelayClock::setCurrent(&clock);
    QStringList ran;
    MainQueue::asyncAfter(3, [&] { ran.append("3s"); });
    MainQueue::asyncAfter(1, [&] { ran.append("1s"); });
    auto cancelled = DispatchWorkItem::create([&] { ran.append("cancelled"); });
    MainQueue::asyncAfter(2, cancelled);
    QCoreApplication::processEvents();
    // After processEvents all three items are pending on the clock, including the one about to be
    // cancelled.
    EXPECT_EQ(clock.pendingCount(), 3u);
    cancelled->cancel();
    // 2.5 s passes the 1 s and 2 s items, but the 2 s one is cancelled, so only "1s" runs.
    clock.advance(2.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{"1s"}));
    // Reaching exactly 3 s counts as past the 3 s item.
    clock.advance(0.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{"1s", "3s"}));
    // The cancelled item no longer counts as pending either.
    EXPECT_EQ(clock.pendingCount(), 0u);
    foundation::DelayClock::setCurrent(nullptr);
}
