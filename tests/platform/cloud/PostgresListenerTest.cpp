// The push listener of the PostgreSQL container across a server restart,
// and the interface thread while the server cannot be reached.

#include "CloudConformanceFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cloudtest;
using namespace std::chrono_literals;

namespace {

using PostgresListener = CloudConformance;

// Runs the cluster script's command on the test cluster; true on success.
bool cluster(const QString& command) {
    const QString state = QFileInfo(QStringLiteral(CORVINTA_TEST_PG_ENV)).absolutePath();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("/bin/bash"),
                  {QStringLiteral(CORVINTA_TEST_PG_CLUSTER), command, state});
    return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Runs the event loop until the condition holds; false after the timeout.
bool pumpUntil(const std::function<bool()>& condition, int milliseconds = 60000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// The subscriptions named by the pushes a container received.
class Pushes {
public:
    std::function<void(const foundation::PlistDictionary&)> handler() {
        return [this](const foundation::PlistDictionary& info) {
            const auto notification = DatabaseNotification::fromUserInfo(info);
            std::lock_guard lock(m_mutex);
            m_names.push_back(notification ? notification->subscriptionID : QStringLiteral("?"));
            m_arrived.notify_all();
        };
    }
    bool waitFor(const QString& subscription, int count = 1) {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, 60s, [&] {
            return std::count(m_names.begin(), m_names.end(), subscription) >= count;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<QString> m_names;
};

TEST_P(PostgresListener, ListensAgainAfterARestartWaitingLongerAfterEachFailure) {
    auto* cloud = dynamic_cast<PostgresCloudContainer*>(aliceCloud.get());
    ASSERT_TRUE(cloud);
    cloud->setListenRetryDelays(50ms, 400ms);
    Pushes pushes;
    ASSERT_FALSE(subscribe(alicePrivate(), "Private.Sub"));
    cloud->setNotificationHandler(pushes.handler());
    ASSERT_TRUE(cloud->waitUntilListening(60s));
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    ASSERT_FALSE(modify(alicePrivate(), {content("EVE.1", "before")}).error);
    ASSERT_TRUE(pushes.waitFor("Private.Sub"));

    // While the server is down, the listener tries again after 50, 100,
    // 200 and then every 400 ms: never in a busy loop.
    const int before = cloud->listenConnectionAttempts();
    ASSERT_TRUE(cluster("down"));
    QElapsedTimer down;
    down.start();
    ASSERT_TRUE(pumpUntil([&] { return cloud->listenConnectionAttempts() >= before + 6; }));
    const qint64 elapsed = down.elapsed();
    const int attempts = cloud->listenConnectionAttempts() - before;
    EXPECT_LE(attempts, 5 + int(elapsed / 400)) << attempts << " attempts in " << elapsed << " ms";
    ASSERT_TRUE(cluster("up"));

    // Back up: it listens again and tells the subscription that changes may
    // have been missed meanwhile; new changes are pushed again.
    ASSERT_TRUE(cloud->waitUntilListening(60s));
    ASSERT_TRUE(pushes.waitFor("Private.Sub", 2));
    ModifyResult after = modify(alicePrivate(), {content("EVE.2", "after")});
    if (after.error && after.error->isNetworkError()) {
        after = modify(alicePrivate(), {content("EVE.2", "after")});  // the worker's old connection
    }
    ASSERT_FALSE(after.error) << after.error->localizedDescription().toStdString();
    EXPECT_TRUE(pushes.waitFor("Private.Sub", 3));
}

// A loopback port that takes connections and never answers; counts them.
class SilentServer {
public:
    SilentServer() {
        m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(m_descriptor, 16);
    }
    ~SilentServer() {
        for (int client : m_clients) ::close(client);
        ::close(m_descriptor);
    }
    int connections() {
        for (int client; (client = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            m_clients.push_back(client);
        }
        return int(m_clients.size());
    }
    int port = 0;

private:
    int m_descriptor = -1;
    std::vector<int> m_clients;
};

TEST_P(PostgresListener, AServerThatNeverAnswersNeverHoldsUpTheCallingThread) {
    SilentServer server;
    CloudAccount account = *m_backend->account(alice);
    account.host = QStringLiteral("127.0.0.1");
    account.port = server.port;
    account.timeoutMilliseconds = 8000;

    // The event loop's turns, and the longest time between two of them.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(10);

    // What the application does at launch and after the user saved an
    // account: a container, its push handler, a call; later it lets the
    // container go while both its connections wait for the server.
    auto cloud = std::make_unique<PostgresCloudContainer>(account);
    QElapsedTimer call;
    call.start();
    cloud->setNotificationHandler([](const foundation::PlistDictionary&) {});
    EXPECT_LT(call.elapsed(), 1000);
    std::optional<std::pair<AccountStatus, OptionalError>> answer;
    cloud->accountStatus([&](AccountStatus status, const OptionalError& error) {
        answer = std::pair(status, error);
    });
    ASSERT_TRUE(pumpUntil([&] { return server.connections() >= 2; }, 7000));
    call.restart();
    cloud.reset();
    EXPECT_LT(call.elapsed(), 1000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first, AccountStatus::couldNotDetermine);
    ASSERT_TRUE(answer->second);
    EXPECT_TRUE(answer->second->isNetworkError());
    EXPECT_LT(longest, 1000);
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresListener, ::testing::Values("postgres"));

}  // namespace
