#include "services/CalendarSettingsMonitor.h"
#include "services/DayChangeMonitor.h"

#include "core/BerlinTime.h"
#include "core/PersistentUserSettings.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using berlintime::berlin;

namespace {

bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Counts the posts of one notification name.
class PostCounter {
public:
    explicit PostCounter(const QString& name)
        : m_token(foundation::NotificationCenter::defaultCenter().addObserver(
              name, [this](const foundation::Notification&) { ++count; })) {}
    ~PostCounter() { foundation::NotificationCenter::defaultCenter().removeObserver(m_token); }
    int count = 0;

private:
    foundation::NotificationCenter::ObserverToken m_token;
};

// A private message bus standing in for the system bus, with one connection
// that owns logind's and timedated's names and sends their signals.
class DayChangeMonitorTest : public ::testing::Test {
public:
    void SetUp() override {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon.waitForStarted(10000)) << "dbus-daemon could not start";
        ASSERT_TRUE(daemon.waitForReadyRead(10000)) << "dbus-daemon printed no address";
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        monitorBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("monitor")));
        serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("services")));
        otherBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("other")));
        ASSERT_TRUE(monitorBus->isConnected() && serviceBus->isConnected() &&
                    otherBus->isConnected());
        ASSERT_TRUE(serviceBus->registerService("org.freedesktop.login1"));
        ASSERT_TRUE(serviceBus->registerService("org.freedesktop.timedate1"));
    }
    void TearDown() override {
        monitor.reset();
        monitorBus.reset();
        serviceBus.reset();
        otherBus.reset();
        for (const char* name : {"monitor", "services", "other"}) {
            QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
        }
        daemon.kill();
        daemon.waitForFinished();
    }

    static QDBusMessage prepareForSleep(bool start) {
        QDBusMessage message = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        message << start;
        return message;
    }
    static QDBusMessage propertiesChanged(const QString& property) {
        QDBusMessage message = QDBusMessage::createSignal(
            "/org/freedesktop/timedate1", "org.freedesktop.DBus.Properties", "PropertiesChanged");
        message << QString("org.freedesktop.timedate1")
                << QVariantMap{{property, QVariant(QString("Europe/Lisbon"))}} << QStringList();
        return message;
    }
    // Sends, then waits until the bus has routed it (a call behind it in the
    // same connection has been answered).
    static void send(QDBusConnection& bus, const QDBusMessage& message) {
        ASSERT_TRUE(bus.send(message));
        bus.interface()->isServiceRegistered("org.freedesktop.DBus");
    }

    foundation::ScopedEnvironment environment;
    QProcess daemon;
    std::unique_ptr<QDBusConnection> monitorBus, serviceBus, otherBus;
    std::unique_ptr<DayChangeMonitor> monitor;
    PostCounter posts{DayChangeMonitor::notificationName()};
};

TEST_F(DayChangeMonitorTest, TheTimerWaitsForTheNextLocalMidnight) {
    environment.setNow(berlin(2026, 12, 13, 23, 59, 59));
    monitor = std::make_unique<DayChangeMonitor>(*monitorBus);
    EXPECT_EQ(monitor->nextMidnight(), berlin(2026, 12, 14));

    monitor->checkDay();
    EXPECT_EQ(posts.count, 0);
    environment.setNow(berlin(2026, 12, 14, 0, 0, 0));
    monitor->checkDay();
    EXPECT_EQ(posts.count, 1);
    EXPECT_EQ(monitor->nextMidnight(), berlin(2026, 12, 15));
    // Across the change to summer time the day still ends at midnight.
    environment.setNow(berlin(2027, 3, 28, 1, 30));
    monitor->checkDay();
    EXPECT_EQ(monitor->nextMidnight(), berlin(2027, 3, 29));
}

TEST_F(DayChangeMonitorTest, WakingOnAnotherDayAndZoneChangesCount) {
    monitor = std::make_unique<DayChangeMonitor>(*monitorBus);
    ASSERT_TRUE(monitor->isWatchingBus());

    // Going to sleep, and waking on the same day, change nothing.
    send(*serviceBus, prepareForSleep(true));
    send(*serviceBus, prepareForSleep(false));
    // Only logind may announce a wake-up.
    send(*otherBus, prepareForSleep(false));
    // Properties other than the zone do not count.
    send(*serviceBus, propertiesChanged("NTP"));
    environment.advance(86400);
    send(*serviceBus, prepareForSleep(false));
    ASSERT_TRUE(waitFor([&] { return posts.count >= 1; }));

    send(*serviceBus, propertiesChanged("Timezone"));
    ASSERT_TRUE(waitFor([&] { return posts.count >= 2; }));
    EXPECT_EQ(posts.count, 2);
}

TEST(CalendarSettingsMonitorTest, AChangedRecordFromOutsidePostsTheFirstWeekdayChangeOnce) {
    QTemporaryDir folder;
    const QString file = folder.filePath("defaults.plist");
    foundation::UserDefaults::resetStandardForTesting(file);
    PostCounter posts(CalendarSettings::changeNotificationName());
    CalendarSettingsMonitor monitor;

    // Another process writes the file.
    foundation::UserDefaults other(file);
    SettingsStore(other).setCodableValue(CalendarSettings{CalendarSettings::FirstWeekday::sunday},
                                         CalendarSettings::userDefaultsKey());
    EXPECT_TRUE(waitFor([&] { return posts.count == 1; }));
    // A write that leaves the record as it was posts nothing.
    other.set(foundation::PlistValue(true), "unrelated");
    monitor.check();
    EXPECT_EQ(posts.count, 1);
    // A change made here is posted by its writer only.
    saveUserSettings(CalendarSettings{CalendarSettings::FirstWeekday::monday});
    monitor.check();
    EXPECT_EQ(posts.count, 2);
    foundation::UserDefaults::resetStandardForTesting();
}

}  // namespace
