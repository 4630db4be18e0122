/*
 * Checks the notification center: post calls the observers of a name synchronously, on the posting
 * thread, in the order they were added. An observer with a sender filter is called only for posts
 * from that sender. Observers may be removed or added during a post. A removal from another thread
 * waits for a call already running. The tests also run many threads adding, posting and removing
 * at once, and reset the shared default center.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using foundation::Notification;
using foundation::NotificationCenter;

TEST(NotificationCenter, PostsSynchronouslyToTheObserversOfTheNameInOrder) {
    NotificationCenter center;
    // Only the two addresses matter as senders; the equal values play no part.
    const int senderA = 0;
    const int senderB = 0;
    std::vector<QString> calls;
    const auto self = std::this_thread::get_id();
    // An observer without a sender filter gets every post of its name, whoever sends it.
    center.addObserver("changed", [&](const Notification& n) {
        EXPECT_EQ(std::this_thread::get_id(), self);
        calls.push_back("first:" + n.userInfo.value("k").toString());
    });
    center.addObserver("changed", [&](const Notification&) { calls.push_back("second"); });
    center.addObserver("changed", [&](const Notification&) { calls.push_back("only A"); },
                       &senderA);
    center.addObserver("other", [&](const Notification&) { calls.push_back("other"); });

    // A post from senderB skips the observer filtered to senderA and passes userInfo to the
    // others.
    center.post("changed", &senderB, {{"k", "v"}});
    EXPECT_EQ(calls, (std::vector<QString>{"first:v", "second"}));
    calls.clear();
    center.post("changed", &senderA);
    // With no userInfo the lookup of "k" gives an empty string, hence "first:".
    EXPECT_EQ(calls, (std::vector<QString>{"first:", "second", "only A"}));
}

TEST(NotificationCenter, ObserversRemovedOrAddedInsideACallback) {
    NotificationCenter center;
    std::vector<QString> calls;
    NotificationCenter::ObserverToken second = 0;
    NotificationCenter::ObserverToken self = 0;
    // During a post, this callback removes itself and the next observer and adds a new one.
    self = center.addObserver("n", [&](const Notification&) {
        calls.push_back("self");
        center.removeObserver(self);
        center.removeObserver(second);
        center.addObserver("n", [&](const Notification&) { calls.push_back("late"); });
    });
    second = center.addObserver("n", [&](const Notification&) { calls.push_back("second"); });

    center.post("n");
    // The removed observer is not called later in the same post, and the one just added is not
    // called until the next post.
    EXPECT_EQ(calls, (std::vector<QString>{"self"}));
    calls.clear();
    center.post("n");
    EXPECT_EQ(calls, (std::vector<QString>{"late"}));
    // Only the observer added inside the callback remains.
    EXPECT_EQ(center.observerCount(), 1);
}

TEST(NotificationCenter, RemovalWaitsForACallInProgressOnAnotherThread) {
    NotificationCenter center;
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    const auto token = center.addObserver("n", [&](const Notification&) {
        // Only the first call blocks, so a later call cannot deadlock the test.
        if (calls++ == 0) {
            entered.set_value();
            release.get_future().wait();
            finished = true;
        }
    });
    std::thread poster([&] { center.post("n"); });
    // Waits until the callback is running on the poster thread before starting the removal.
    entered.get_future().wait();
    bool finishedWhenRemoved = false;
    std::thread remover([&] {
        center.removeObserver(token);
        // Read right after removeObserver returns: true shows the removal waited for the running
        // callback to finish.
        finishedWhenRemoved = finished;
    });
    release.set_value();
    poster.join();
    remover.join();
    EXPECT_TRUE(finishedWhenRemoved);
    // After removal the observer gets no more posts, so the count stays 1.
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ManyThreadsPostAddAndRemoveAtOnce) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const auto token =
                    center.addObserver("n", [&](const Notification&) { ++calls; });
                center.post("n");
                center.removeObserver(token);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Other threads' observers may also see a post, so 800 is a lower bound.
    EXPECT_GE(calls, 800);  // each post reaches at least its own observer
    EXPECT_EQ(center.observerCount(), 0);
}

TEST(NotificationCenter, DefaultCenterResetsForTests) {
    auto& center = NotificationCenter::defaultCenter();
    int calls = 0;
    center.addObserver("n", [&](const Notification&) { ++calls; });
    // The reference stays usable after the reset, but the observer added before it is gone.
    NotificationCenter::resetDefaultForTesting();
    center.post("n");
    EXPECT_EQ(calls, 0);
}
