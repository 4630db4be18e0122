/*
 * Watches for a change of calendar day and posts the day-changed notification through the default
 * centre. The constructor records today's start and arms the sources: a single-shot precise timer
 * aimed at the next midnight, a timerfd whose read fails when the wall clock is set and, on a
 * connected system bus, logind's sleep signal and timedated's property changes. Every source ends
 * in checkDay, which compares the new start of day with m_dayStart, stores it and sets the timer
 * again, whatever triggered the check.
 */
#include "services/DayChangeMonitor.h"

#include "core/DateHelpers.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

using foundation::Date;
using foundation::Environment;

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString timedate1Service = QStringLiteral("org.freedesktop.timedate1");
const QString timedate1Path = QStringLiteral("/org/freedesktop/timedate1");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

QString DayChangeMonitor::notificationName() {
    return QStringLiteral("NSCalendarDayChangedNotification");
}

DayChangeMonitor::DayChangeMonitor(const QDBusConnection& systemBus, QObject* parent)
    : QObject(parent), m_bus(systemBus) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { checkDay(); });
    if (m_bus.isConnected()) {
        const bool sleep = m_bus.connect(login1Service, login1Path, login1Manager,
                                         QStringLiteral("PrepareForSleep"), this,
                                         SLOT(handlePrepareForSleep(bool)));
        const bool zone =
            m_bus.connect(timedate1Service, timedate1Path, propertiesInterface,
                          QStringLiteral("PropertiesChanged"), this,
                          SLOT(handleTimeDatePropertiesChanged(QString, QVariantMap, QStringList)));
        // Counted as watching only when both connections succeed; if one fails, the other stays
        // connected but this reports false.
        m_watchingBus = sleep && zone;
    }
    armClockWatch();
    // Set before any check so that the first check compares with today and not with none, which
    // would count as a change.
    m_dayStart = Environment::calendar().startOfDay(Environment::now());
    scheduleTimer();
}

DayChangeMonitor::~DayChangeMonitor() {
    if (m_clockFd >= 0) {
        ::close(m_clockFd);
    }
}

void DayChangeMonitor::checkDay(bool force) {
    const std::optional<Date> dayStart = Environment::calendar().startOfDay(Environment::now());
    // Both sides are optional, so a calendar that yields no start of day compares as none, and
    // going from a value to none also counts as a change.
    const bool changed = dayStart != m_dayStart;
    m_dayStart = dayStart;
    scheduleTimer();
    if (changed || force) {
        foundation::NotificationCenter::defaultCenter().post(notificationName());
    }
}

void DayChangeMonitor::scheduleTimer() {
    const Date now = Environment::now();
    m_nextMidnight = startOfNextDay(now, Environment::calendar());
    if (!m_nextMidnight) {
        m_timer.stop();
        return;
    }
    // Rounded up so the timer does not fire just before midnight: 2.0004 s gives 2001 ms. The
    // clamp keeps the value inside int and turns zero or a midnight already passed into 1 ms.
    const double milliseconds = std::ceil(m_nextMidnight->timeIntervalSince(now) * 1000.0);
    m_timer.start(static_cast<int>(std::clamp(milliseconds, 1.0, double(INT_MAX))));
}

void DayChangeMonitor::armClockWatch() {
    if (m_clockFd < 0) {
        m_clockFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_clockFd < 0) {
            return;
        }
        m_clockNotifier = new QSocketNotifier(m_clockFd, QSocketNotifier::Read, this);
        connect(m_clockNotifier, &QSocketNotifier::activated, this,
                [this] { handleClockChange(); });
    }
    // An absolute expiry far ahead that the kernel cancels when the clock is set.
    itimerspec spec{};
    // Far ahead so that the expiry is not reached in practice; a clock change, which fails the
    // read with ECANCELED, is what wakes the notifier.
    spec.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
    ::timerfd_settime(m_clockFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

void DayChangeMonitor::handleClockChange() {
    // The read drains the descriptor. A cancelled timerfd stays cancelled until it is set again,
    // so it is armed anew before the forced check, which posts even when the day is unchanged; any
    // other read result is ignored.
    std::uint64_t expirations = 0;
    const ssize_t read = ::read(m_clockFd, &expirations, sizeof expirations);
    if (read < 0 && errno == ECANCELED) {
        armClockWatch();
        checkDay(true);
    }
}

void DayChangeMonitor::handlePrepareForSleep(bool start) {
    // logind sends true before sleeping and false on waking; only waking checks, and it posts only
    // if the day moved.
    if (!start) {
        checkDay();
    }
}

void DayChangeMonitor::handleTimeDatePropertiesChanged(const QString& interface,
                                                       const QVariantMap& changed,
                                                       const QStringList& invalidated) {
    // The first argument names the interface whose properties changed; only timedated's is looked
    // at.
    if (interface != timedate1Service) {
        return;
    }
    if (changed.contains(QStringLiteral("Timezone")) ||
        invalidated.contains(QStringLiteral("Timezone"))) {
        checkDay(true);
    }
}
