#pragma once

// Local notifications scheduled by the application itself. Linux has no
// system scheduler for them, so the centre keeps the pending requests in a
// property-list file, wakes at the minute a request falls due (a timer, also
// checked once a minute against clock changes) and delivers it through the
// desktop notification service ("org.freedesktop.Notifications") on the
// session bus. A request whose time passed while the application was not
// running is delivered when the centre starts.
//
// Content with a badge sets the launcher badge (DockTile) when it falls due;
// content with a title or body is shown. Clicking a shown notification (its
// "default" action) hands the "url" of its user info to the default-action
// handler.
//
// add and the removals may be called from any thread; delivery, the timer
// and the bus replies live on the thread of the centre's object (the main
// thread). The notification service's answers are awaited asynchronously
// with a timeout, so a missing or slow service never blocks: its failure is
// logged and the request counts as delivered.

#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/PlistValue.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class QDBusPendingCallWatcher;

namespace usernotifications {

enum class InterruptionLevel { passive, active, timeSensitive, critical };

struct NotificationContent {
    QString title;
    QString subtitle;
    QString body;
    // The name of a sound of the application ("xylophone_affirm").
    std::optional<QString> sound;
    // The launcher badge to show when the notification falls due.
    std::optional<std::int64_t> badge;
    foundation::PlistDictionary userInfo;
    InterruptionLevel interruptionLevel = InterruptionLevel::active;

    bool isShown() const { return !title.isEmpty() || !subtitle.isEmpty() || !body.isEmpty(); }
    bool operator==(const NotificationContent&) const = default;
};

// Due at the wall-clock time of its components (year to minute, with the
// second when given) in the current calendar; never repeats.
struct CalendarNotificationTrigger {
    foundation::DateComponents dateComponents;

    std::optional<foundation::Date> triggerDate() const;
    bool operator==(const CalendarNotificationTrigger& other) const;
};

struct NotificationRequest {
    QString identifier;
    NotificationContent content;
    CalendarNotificationTrigger trigger;

    bool operator==(const NotificationRequest&) const = default;
};

class UserNotificationCenter : public QObject {
    Q_OBJECT
public:
    using AddCompletion = std::function<void(const std::optional<QString>& error)>;

    static QString serviceName() { return QStringLiteral("org.freedesktop.Notifications"); }

    // The application's centre, created on first use (on the main thread)
    // with the storage file set by setStoragePath.
    static UserNotificationCenter& current();
    static void setStoragePath(const std::optional<QString>& path);
    static void resetCurrentForTesting();

    // Without a storage path the requests live in memory only.
    explicit UserNotificationCenter(std::optional<QString> storagePath, QObject* parent = nullptr);
    ~UserNotificationCenter() override;

    // Stores the request (replacing one with its identifier). A request
    // whose trigger names no date fails with an error. The completion runs
    // on the calling thread before add returns.
    void add(const NotificationRequest& request, const AddCompletion& completion = {});
    void removeAllPendingNotificationRequests();
    // Closes what the service still shows of the application.
    void removeAllDeliveredNotifications();
    std::vector<NotificationRequest> pendingNotificationRequests() const;

    // Reads the stored requests, delivers those already due, listens for
    // the service's clicks and starts the timer.
    void start();
    // Delivers (and forgets) every pending request whose time has come.
    void deliverDueNotifications();
    // Receives the "url" of a clicked notification; without one, nothing.
    void setDefaultActionHandler(std::function<void(const QUrl&)> handler);
    // Waiting answers of the notification service.
    int pendingDeliveries() const { return static_cast<int>(m_watchers.size()); }

    // Milliseconds the service may take to answer.
    static constexpr int replyTimeout = 5000;

private slots:
    void handleActionInvoked(uint id, const QString& actionKey);
    void handleNotificationClosed(uint id, uint reason);

private:
    void load();
    void save();
    void armTimer();
    void rearmLater();
    void show(const NotificationRequest& request);

    const std::optional<QString> m_storagePath;
    mutable std::mutex m_mutex;
    std::vector<NotificationRequest> m_pending;
    QTimer m_timer;
    // Shown notifications by the service's identifier: their "url".
    std::map<uint, std::optional<QUrl>> m_shown;
    std::vector<QDBusPendingCallWatcher*> m_watchers;
    std::function<void(const QUrl&)> m_defaultActionHandler;
    bool m_listening = false;
};

}  // namespace usernotifications
