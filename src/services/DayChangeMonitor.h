#pragma once

// Posts "NSCalendarDayChangedNotification" on the default centre, on the main
// thread, whenever the calendar day may have changed:
//
// - at the next local midnight (a precise timer, set again after each check);
// - when the machine wakes from sleep (logind's `PrepareForSleep` signal with
//   false on the system bus), if the day is another than at the last check:
//   the timer does not count the time asleep;
// - when the wall clock is set (a timerfd that the kernel cancels on a clock
//   change) or the time zone changes (timedated's `PropertiesChanged` with
//   "Timezone"): both always count.
//
// Lives on the main thread. Without a system bus only the timer and the clock
// watch work.

#include "platform/foundation/Date.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <optional>

class QSocketNotifier;

class DayChangeMonitor : public QObject {
    Q_OBJECT
public:
    // "NSCalendarDayChangedNotification"
    static QString notificationName();

    explicit DayChangeMonitor(const QDBusConnection& systemBus = QDBusConnection::systemBus(),
                              QObject* parent = nullptr);
    ~DayChangeMonitor() override;

    // Posts when the day differs from the last check's (or always when
    // forced), then sets the timer for the next midnight.
    void checkDay(bool force = false);

    // The midnight the timer waits for; none when the calendar has none.
    std::optional<foundation::Date> nextMidnight() const { return m_nextMidnight; }
    // Whether the bus signals are connected.
    bool isWatchingBus() const { return m_watchingBus; }

private slots:
    void handlePrepareForSleep(bool start);
    void handleTimeDatePropertiesChanged(const QString& interface, const QVariantMap& changed,
                                         const QStringList& invalidated);

private:
    void scheduleTimer();
    void armClockWatch();
    void handleClockChange();

    QDBusConnection m_bus;
    QTimer m_timer;
    std::optional<foundation::Date> m_dayStart;
    std::optional<foundation::Date> m_nextMidnight;
    int m_clockFd = -1;
    QSocketNotifier* m_clockNotifier = nullptr;
    bool m_watchingBus = false;
};
