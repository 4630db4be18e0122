/*
 * Checks the serial operation queue: one worker thread, separate from the caller, runs named
 * operations one at a time in the order added. Waiting operations can be cancelled by name or all
 * together. A running operation sees cancellation through its flag. Exceptions, and waits called
 * from inside an operation, do not stop the queue. The quality of service sets the worker thread's
 * priority, and destroying the queue drops the operations still waiting. Gate holds the worker in
 * one operation so tests can look at and cancel the queue while it is busy.
 */
#include "platform/foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using foundation::CancellationFlag;
using foundation::OperationQueue;
using foundation::QualityOfService;

namespace {

// Holds the queue's worker inside one operation until released.
class Gate {
public:
    // Returns only once the operation has started, so everything added afterwards queues behind
    // it.
    void addTo(OperationQueue& queue, const QString& name = "gate") {
        queue.addOperation(name, [this] {
            m_entered.set_value();
            m_release.get_future().wait();
        });
        m_entered.get_future().wait();
    }
    // Each promise can be set only once, so a Gate holds one operation; tests that need a second
    // hold use a second Gate.
    void open() { m_release.set_value(); }

private:
    std::promise<void> m_entered;
    std::promise<void> m_release;
};

}  // namespace

TEST(OperationQueue, RunsOperationsOneAtATimeInOrderOnItsOwnThread) {
    OperationQueue queue("serial");
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 20; ++i) {
        queue.addOperation("op", [&, i] {
            order.push_back(i);  // no lock: serial execution is what is tested
            threads.push_back(std::this_thread::get_id());
            EXPECT_TRUE(queue.isCurrentQueue());
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
        EXPECT_EQ(threads[static_cast<size_t>(i)], threads[0]);
    }
    // The worker thread is not the thread that added the operations.
    EXPECT_NE(threads[0], std::this_thread::get_id());
    // Once the wait returns, no operations remain.
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, CancelsWaitingOperationsByNameOrAll) {
    OperationQueue queue;
    std::mutex mutex;
    QStringList ran;
    auto record = [&](const QString& name) {
        queue.addOperation(name, [&, name] {
            std::lock_guard lock(mutex);
            ran.append(name);
        });
    };
    Gate gate;
    // With the worker held, the four recorded operations all stay waiting.
    gate.addTo(queue);
    for (const char* name : {"report", "badge", "report", "payload"}) {
        record(name);
    }
    // operationNames lists only the waiting operations, in order; the running one is reported by
    // currentOperationName.
    EXPECT_EQ(queue.operationNames(), (QStringList{"report", "badge", "report", "payload"}));
    EXPECT_EQ(queue.currentOperationName(), QStringLiteral("gate"));
    // Cancelling by name removes every waiting operation with that name, here both "report"
    // entries.
    queue.cancelOperations("report");
    EXPECT_EQ(queue.operationNames(), (QStringList{"badge", "payload"}));
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, (QStringList{"badge", "payload"}));

    Gate second;
    second.addTo(queue);
    record("late");
    // Cancelling everything empties the waiting list, while the held operation keeps running until
    // the gate opens.
    queue.cancelAllOperations();
    EXPECT_TRUE(queue.operationNames().isEmpty());
    second.open();
    queue.waitUntilAllOperationsAreFinished();
    // "late" never ran, so the list is unchanged.
    EXPECT_EQ(ran, (QStringList{"badge", "payload"}));
}

TEST(OperationQueue, RunningOperationSeesItsCancellation) {
    for (bool byName : {true, false}) {
        OperationQueue queue;
        std::promise<void> started;
        bool sawCancel = false;
        // This overload receives the cancellation flag, so a running operation can stop itself.
        queue.addOperation("long", [&](const CancellationFlag& cancellation) {
            started.set_value();
            while (!cancellation.isCancelled()) {
                std::this_thread::yield();
            }
            sawCancel = true;
        });
        started.get_future().wait();
        // Cancelling another name leaves this operation running; if it stopped it, the loop would
        // never end and the wait would hang.
        queue.cancelOperations("other");
        if (byName) {
            queue.cancelOperations("long");
        } else {
            queue.cancelAllOperations();
        }
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_TRUE(sawCancel);
    }
}

TEST(OperationQueue, SurvivesWaitsAndExceptionsFromInsideOperations) {
    OperationQueue queue;
    bool after = false;
    // An operation that waits on its own queue does not stop the queue, since "after" still runs.
    queue.addOperation("waits", [&] { queue.waitUntilAllOperationsAreFinished(); });
    // The exception does not stop the worker from running the next operation.
    queue.addOperation("throws", [] { throw std::runtime_error("boom"); });
    queue.addOperation("after", [&] { after = true; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(after);
}

TEST(OperationQueue, QualityOfServiceSetsThreadPriority) {
    struct Case {
        QualityOfService quality;
        QThread::Priority priority;
    };
    // userInteractive → highest, userInitiated → high, utility → low, background → lowest thread
    // priority.
    const Case cases[] = {
        {QualityOfService::userInteractive, QThread::HighestPriority},
        {QualityOfService::userInitiated, QThread::HighPriority},
        {QualityOfService::utility, QThread::LowPriority},
        {QualityOfService::background, QThread::LowestPriority},
    };
    for (const Case& c : cases) {
        OperationQueue queue("q", c.quality);
        QThread::Priority seen = QThread::InheritPriority;
        queue.addOperation("probe", [&] { seen = QThread::currentThread()->priority(); });
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(seen, c.priority);
        EXPECT_EQ(queue.qualityOfService(), c.quality);
    }
    OperationQueue queue("q", QualityOfService::background);
    // Changing the quality of service after construction applies to later operations.
    queue.setQualityOfService(QualityOfService::userInitiated);
    QThread::Priority seen = QThread::InheritPriority;
    queue.addOperation("probe", [&] { seen = QThread::currentThread()->priority(); });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(seen, QThread::HighPriority);
}

TEST(OperationQueue, DestructionDropsWaitingOperations) {
    // The running operation holds the queue until the destructor cancels it,
    // so the waiting one is still waiting when the queue goes away.
    std::atomic<bool> ran = false;
    std::promise<void> entered;
    {
        OperationQueue queue;
        queue.addOperation("holder", [&](const CancellationFlag& flag) {
            entered.set_value();
            while (!flag.isCancelled()) {
                std::this_thread::yield();
            }
        });
        entered.get_future().wait();
        // Added while the holder is running, so this operation is still waiting when the queue is
        // destroyed.
        queue.addOperation("never", [&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}
