#pragma once

// A session bus of the test's own (`dbus-daemon --session`), made the bus of
// the desktop services for its lifetime, with recorders for what the
// application sends there: a notification server ("org.freedesktop.Notifications")
// that answers Notify with increasing identifiers, and a listener for
// signals of one interface. A bus that cannot start fails the test.

#include "platform/usernotifications/SessionBus.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) {
            ADD_FAILURE() << "dbus-daemon --session could not start";
            return;
        }
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("corvinta-test-client")));
        if (!client->isConnected()) {
            ADD_FAILURE() << "cannot connect to the private bus at " << address.toStdString();
            return;
        }
        usernotifications::setSessionBusForTesting(*client);
    }
    ~PrivateSessionBus() {
        usernotifications::setSessionBusForTesting(std::nullopt);
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("corvinta-test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("corvinta-test-service"));
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isUp() const { return client && client->isConnected(); }

    // A second connection, for the recording services.
    QDBusConnection serviceConnection() {
        return QDBusConnection::connectToBus(address, QStringLiteral("corvinta-test-service"));
    }

    // Runs the event loop until the condition holds or five seconds pass.
    static bool waitFor(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(5000);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QString address;
    std::unique_ptr<QDBusConnection> client;

private:
    QProcess m_daemon;
};

// Records every Notify call and answers with 1, 2, 3, ...; can emit the
// click of a notification.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName, summary, body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit RecordingNotificationServer(QDBusConnection bus) : m_bus(bus) {
        EXPECT_TRUE(m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                         QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(m_bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    ~RecordingNotificationServer() override {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    void click(uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        m_bus.send(signal);
    }

    std::vector<Call> calls;
    std::vector<uint> closed;

public slots:
    uint Notify(const QString& appName, uint, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        calls.push_back({appName, summary, body, actions, hints});
        return static_cast<uint>(calls.size());
    }
    void CloseNotification(uint id) { closed.push_back(id); }

private:
    QDBusConnection m_bus;
};

// Records the signals of one interface on the bus.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    SignalRecorder(QDBusConnection bus, const QString& interface, const QString& name) {
        EXPECT_TRUE(
            bus.connect(QString(), QString(), interface, name, this, SLOT(record(QDBusMessage))));
    }
    std::vector<QList<QVariant>> received;

public slots:
    void record(const QDBusMessage& message) { received.push_back(message.arguments()); }
};
