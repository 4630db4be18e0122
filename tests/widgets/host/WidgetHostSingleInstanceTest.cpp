// The host program started twice: the second start hands its widget to the
// running host and ends with status 0, so each placed widget is drawn once.

#include "widgets/host/WidgetInstances.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QStringList placedKinds() {
    QStringList kinds;
    for (const WidgetInstance& instance : WidgetInstanceStore().load()) {
        kinds << instance.kind;
    }
    kinds.sort();
    return kinds;
}

// Waits (for at most a minute) until the host file lists the kinds.
bool waitForKinds(const QStringList& kinds) {
    const QDeadlineTimer deadline(60000);
    while (placedKinds() != kinds) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(20);  // between two looks
    }
    return true;
}

void startHost(QProcess& host, const QString& kind) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(QStringLiteral(CORVINTA_WIDGETS_PROGRAM),
               {QStringLiteral("--plugins"), QStringLiteral(CORVINTA_WIDGET_PLUGIN_DIR),
                QStringLiteral("--add"), kind});
}

TEST(WidgetHostSingleInstance, ASecondStartHandsItsWidgetToTheRunningHost) {
    QFile::remove(WidgetInstanceStore::defaultFilePath());
    const QString calendar = QStringLiteral("tovquel.calendar-widget");
    const QString reminders = QStringLiteral("tovquel.reminders-widget");

    QProcess first;
    startHost(first, calendar);
    ASSERT_TRUE(first.waitForStarted());
    EXPECT_TRUE(waitForKinds({calendar}));

    QProcess second;
    startHost(second, reminders);
    const bool ended = second.waitForFinished(60000);
    if (!ended) {
        second.kill();
        second.waitForFinished();
    }
    EXPECT_TRUE(ended) << "the second host kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The running host placed the second widget; the calendar is there once.
    EXPECT_TRUE(waitForKinds({calendar, reminders})) << placedKinds().join(u' ').toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(30000)) {
        first.kill();
        first.waitForFinished();
    }
}

}  // namespace
