#include "sync/NetworkMonitor.h"

#include "support/LogCapture.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using foundation::Date;
using foundation::NotificationCenter;
using Status = NetworkMonitor::PathStatus;

namespace {

TEST(NetworkMonitor, PostsOnlyWhenTheStatusChanges) {
    struct Case {
        const char* name;
        std::vector<Status> reports;
        int posts;
    };
    const std::vector<Case> cases{
        {"first report, even unsatisfied", {Status::unsatisfied}, 1},
        {"same status twice", {Status::satisfied, Status::satisfied}, 1},
        {"each change",
         {Status::satisfied, Status::requiresConnection, Status::unsatisfied, Status::satisfied},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkMonitor monitor;
        int posts = 0;
        const auto token = NotificationCenter::defaultCenter().addObserver(
            NetworkMonitor::networkStatusDidChangeNotification(),
            [&](const foundation::Notification&) { ++posts; });
        for (const Status status : c.reports) monitor.handlePathUpdate(status);
        NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_EQ(posts, c.posts);
        EXPECT_EQ(monitor.lastKnownStatus(), c.reports.back());
    }
}

TEST(NetworkMonitor, OnlyAnUnsatisfiedPathCountsAsOffline) {
    NetworkMonitor monitor;
    {
        LogCapture log;
        EXPECT_TRUE(monitor.isConnectedToNetwork());
        EXPECT_TRUE(log.contains("Error in <NetworkMonitor.cpp> isConnectedToNetwork"));
        EXPECT_TRUE(log.contains("Call startMonitoringNetwork before checking network status"));
    }
    for (const auto& [status, connected] : {std::pair{Status::satisfied, true},
                                            {Status::requiresConnection, true},
                                            {Status::unsatisfied, false}}) {
        monitor.handlePathUpdate(status);
        EXPECT_EQ(monitor.isConnectedToNetwork(), connected);
    }
}

TEST(NetworkMonitor, APassFollowsANetworkChangeOnlyWhenItIsDue) {
    const Date now(800000000.0);
    struct Case {
        const char* name;
        NetworkSyncFacts facts;
        bool sync;
    };
    const auto facts = [&](bool connected, bool idle, bool networkError,
                           std::optional<double> secondsAgo) {
        return NetworkSyncFacts{connected, idle, networkError,
                                secondsAgo ? std::optional(now - *secondsAgo) : std::nullopt, now};
    };
    const std::vector<Case> cases{
        {"after a network error, whatever the date", facts(true, true, true, 5), true},
        {"after a network error, never synced", facts(true, true, true, std::nullopt), true},
        {"59 seconds after the last pass", facts(true, true, false, 59), false},
        {"exactly 60 seconds", facts(true, true, false, 60), false},
        {"61 seconds", facts(true, true, false, 61), true},
        {"never synced, no network error", facts(true, true, false, std::nullopt), false},
        {"store busy", facts(true, false, true, 3600), false},
        {"network gone", facts(false, true, true, 3600), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shouldSyncAfterNetworkStatusChange(c.facts), c.sync);
    }
    // A request left over from a pass that ended in another error is served
    // by the next network change, not by some unrelated later trigger.
    for (const auto& [base, sync] : {std::pair{facts(true, true, false, 5), true},
                                     {facts(true, false, false, 5), false},
                                     {facts(false, true, false, 5), false}}) {
        NetworkSyncFacts pending = base;
        pending.hasPendingSyncRequest = true;
        EXPECT_EQ(shouldSyncAfterNetworkStatusChange(pending), sync);
    }
}

}  // namespace
