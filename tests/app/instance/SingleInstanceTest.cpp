// One instance per user: later starts hand their arguments to the running
// instance, a crashed instance never blocks the next start, and what is not a
// message of ours is ignored.

#include "support/ForkedChild.h"

#include "app/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    std::unique_ptr<SingleInstance> make() {
        return std::make_unique<SingleInstance>(QStringLiteral("corvinta2"), m_folder.path());
    }

    // Runs the event loop until the instance has announced `count` messages
    // (or a generous bound has passed).
    void waitForMessages(const std::vector<QStringList>& received, size_t count) {
        QElapsedTimer timer;
        timer.start();
        while (received.size() < count && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }

    QTemporaryDir m_folder;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsArgumentsToTheRunningInstance) {
    auto running = make();
    ASSERT_EQ(running->start({}), SingleInstance::Role::primary);
    std::vector<QStringList> received;
    QObject::connect(running.get(), &SingleInstance::argumentsReceived,
                     [&](const QStringList& arguments) { received.push_back(arguments); });

    const QStringList link{QStringLiteral("corvinta2:event?id=E1&x=%C3%A4")};
    // A start in another process, and one in this process.
    const pid_t child = startChild([&] {
        SingleInstance later(QStringLiteral("corvinta2"), m_folder.path());
        return later.start(link) == SingleInstance::Role::secondary ? 0 : 1;
    });
    waitForMessages(received, 1);
    EXPECT_EQ(waitForChild(child).exitCode, 0);
    // In this process: arguments with an empty one, and none at all (a
    // plain second start, which only brings the running window forward).
    const std::vector<QStringList> sameProcess{{QStringLiteral("--second"), QString()}, {}};
    for (const QStringList& arguments : sameProcess) {
        EXPECT_EQ(make()->start(arguments), SingleInstance::Role::secondary) << arguments.size();
    }
    waitForMessages(received, 3);

    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], link);
    EXPECT_EQ(received[1], sameProcess[0]);
    EXPECT_EQ(received[2], sameProcess[1]);
}

TEST_F(SingleInstanceTest, TheNextStartAfterTheRunningInstanceEndsOrCrashesRuns) {
    {
        auto ended = make();
        ASSERT_EQ(ended->start({}), SingleInstance::Role::primary);
    }
    auto next = make();
    EXPECT_EQ(next->start({}), SingleInstance::Role::primary);
    next.reset();

    // A crashed instance leaves its socket file behind.
    const ChildOutcome crashed = runInChild([&] {
        SingleInstance instance(QStringLiteral("corvinta2"), m_folder.path());
        ::_exit(instance.start({}) == SingleInstance::Role::primary ? 0 : 1);  // no cleanup
        return 1;
    });
    ASSERT_EQ(crashed.exitCode, 0);
    auto afterCrash = make();
    EXPECT_TRUE(QFile::exists(afterCrash->socketPath()));
    ASSERT_EQ(afterCrash->start({}), SingleInstance::Role::primary);
    std::vector<QStringList> received;
    QObject::connect(afterCrash.get(), &SingleInstance::argumentsReceived,
                     [&](const QStringList& arguments) { received.push_back(arguments); });
    EXPECT_EQ(make()->start({QStringLiteral("x")}), SingleInstance::Role::secondary);
    waitForMessages(received, 1);
    EXPECT_EQ(received, std::vector<QStringList>{{QStringLiteral("x")}});
}

TEST_F(SingleInstanceTest, WhatIsNoMessageOfOursIsIgnored) {
    auto running = make();
    ASSERT_EQ(running->start({}), SingleInstance::Role::primary);
    std::vector<QStringList> received;
    QObject::connect(running.get(), &SingleInstance::argumentsReceived,
                     [&](const QStringList& arguments) { received.push_back(arguments); });

    const QByteArray oversized =
        QByteArray("\x00\x01\x00\x01", 4) + QByteArray(0x10001, 'x');  // one long argument
    for (const QByteArray& message : {
             QByteArray("garbage"),                       // a length beyond the message
             QByteArray("\xff\xff\xff\xf0", 4),           // a huge length, nothing after it
             QByteArray("\x00\x00\x00\x01a\x00\x00", 7),  // a cut-off second length
             QByteArray("\x00\x00\x00\x02\xc3\x28", 6),   // not UTF-8
             oversized,
         }) {
        QLocalSocket socket;
        socket.connectToServer(running->socketPath());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(message);
        socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
    }
    // A real start after them is still heard, and only it.
    EXPECT_EQ(make()->start({QStringLiteral("real")}), SingleInstance::Role::secondary);
    waitForMessages(received, 1);
    EXPECT_EQ(received, std::vector<QStringList>{{QStringLiteral("real")}});
}

}  // namespace
