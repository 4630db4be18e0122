#include "platform/usernotifications/UserNotificationCenter.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListCoding.h"
#include "platform/usernotifications/DockTile.h"
#include "platform/usernotifications/SessionBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

using foundation::Date;
using foundation::DateComponents;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;

namespace usernotifications {

namespace {

const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// The platform-independent failure line of the centre (the log helpers live
// above this layer).
void printError(const QString& function, const QString& message) {
    const QByteArray line = (QStringLiteral("Error in UserNotificationCenter.") + function +
                             QStringLiteral(": ") + message + QLatin1Char('\n'))
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

constexpr const char* componentKeys[] = {"year", "month", "day", "hour", "minute", "second"};

std::optional<std::int64_t>* componentField(DateComponents& components, int index) {
    switch (index) {
        case 0:
            return &components.year;
        case 1:
            return &components.month;
        case 2:
            return &components.day;
        case 3:
            return &components.hour;
        case 4:
            return &components.minute;
        default:
            return &components.second;
    }
}

std::optional<PlistValue> encodeRequest(const NotificationRequest& request) {
    PlistKeyedEncoder trigger;
    DateComponents components = request.trigger.dateComponents;
    for (int index = 0; index < 6; ++index) {
        trigger.encodeIfPresent(componentKeys[index], *componentField(components, index));
    }
    PlistKeyedEncoder fields;
    fields.encode("identifier", request.identifier);
    fields.encode("title", request.content.title);
    fields.encode("subtitle", request.content.subtitle);
    fields.encode("body", request.content.body);
    fields.encodeIfPresent("sound", request.content.sound);
    fields.encodeIfPresent("badge", request.content.badge);
    fields.encode("userInfo", PlistValue(request.content.userInfo));
    fields.encode("interruptionLevel",
                  static_cast<std::int64_t>(request.content.interruptionLevel));
    if (const std::optional<PlistValue> value = trigger.value()) {
        fields.encode("trigger", *value);
    }
    return fields.value();
}

std::optional<NotificationRequest> decodeRequest(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    NotificationRequest request;
    request.identifier = fields.decode<QString>("identifier");
    request.content.title = fields.decode<QString>("title");
    request.content.subtitle = fields.decode<QString>("subtitle");
    request.content.body = fields.decode<QString>("body");
    request.content.sound = fields.decodeIfPresent<QString>("sound");
    request.content.badge = fields.decodeIfPresent<std::int64_t>("badge");
    const PlistValue userInfo = fields.decode<PlistValue>("userInfo");
    const int level = fields.decode<int>("interruptionLevel");
    const PlistValue triggerValue = fields.decode<PlistValue>("trigger");
    PlistKeyedDecoder trigger(triggerValue);
    for (int index = 0; index < 6; ++index) {
        *componentField(request.trigger.dateComponents, index) =
            trigger.decodeIfPresent<std::int64_t>(componentKeys[index]);
    }
    if (!userInfo.dictionary() || level < 0 || level > 3 || !trigger.ok()) {
        return std::nullopt;
    }
    request.content.userInfo = *userInfo.dictionary();
    request.content.interruptionLevel = static_cast<InterruptionLevel>(level);
    return fields.finish(std::move(request));
}

std::optional<QUrl> urlOf(const NotificationContent& content) {
    const auto found = content.userInfo.find(QStringLiteral("url"));
    if (found == content.userInfo.end() || !found->second.toText()) {
        return std::nullopt;
    }
    const QUrl url(*found->second.toText(), QUrl::StrictMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

std::unique_ptr<UserNotificationCenter>& currentInstance() {
    static std::unique_ptr<UserNotificationCenter> instance;
    return instance;
}

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<QString>& storagePathSetting() {
    static std::optional<QString> path;
    return path;
}

}  // namespace

// --- trigger

std::optional<Date> CalendarNotificationTrigger::triggerDate() const {
    DateComponents components;
    components.year = dateComponents.year;
    components.month = dateComponents.month;
    components.day = dateComponents.day;
    components.hour = dateComponents.hour.value_or(0);
    components.minute = dateComponents.minute.value_or(0);
    components.second = dateComponents.second.value_or(0);
    if (!components.year || !components.month || !components.day) {
        return std::nullopt;
    }
    return foundation::Environment::calendar().date(components);
}

bool CalendarNotificationTrigger::operator==(const CalendarNotificationTrigger& other) const {
    return dateComponents == other.dateComponents;
}

// --- centre

UserNotificationCenter& UserNotificationCenter::current() {
    std::lock_guard lock(currentMutex());
    if (!currentInstance()) {
        currentInstance() = std::make_unique<UserNotificationCenter>(storagePathSetting());
        if (QCoreApplication::instance()) {
            currentInstance()->moveToThread(QCoreApplication::instance()->thread());
        }
    }
    return *currentInstance();
}

void UserNotificationCenter::setStoragePath(const std::optional<QString>& path) {
    std::lock_guard lock(currentMutex());
    storagePathSetting() = path;
}

void UserNotificationCenter::resetCurrentForTesting() {
    std::unique_ptr<UserNotificationCenter> old;
    std::lock_guard lock(currentMutex());
    old.swap(currentInstance());
}

UserNotificationCenter::UserNotificationCenter(std::optional<QString> storagePath, QObject* parent)
    : QObject(parent), m_storagePath(std::move(storagePath)), m_timer(this) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &UserNotificationCenter::deliverDueNotifications);
    load();
}

UserNotificationCenter::~UserNotificationCenter() {
    for (QDBusPendingCallWatcher* watcher : m_watchers) {
        delete watcher;
    }
}

void UserNotificationCenter::add(const NotificationRequest& request,
                                 const AddCompletion& completion) {
    if (!request.trigger.triggerDate()) {
        if (completion) {
            completion(QStringLiteral("The trigger of the request names no date."));
        }
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_pending, [&](const NotificationRequest& pending) {
            return pending.identifier == request.identifier;
        });
        m_pending.push_back(request);
        save();
    }
    rearmLater();
    if (completion) {
        completion(std::nullopt);
    }
}

void UserNotificationCenter::removeAllPendingNotificationRequests() {
    {
        std::lock_guard lock(m_mutex);
        m_pending.clear();
        save();
    }
    rearmLater();
}

void UserNotificationCenter::removeAllDeliveredNotifications() {
    QMetaObject::invokeMethod(this, [this] {
        for (const auto& [id, url] : m_shown) {
            QDBusMessage close =
                QDBusMessage::createMethodCall(serviceName(), notificationsPath, serviceName(),
                                               QStringLiteral("CloseNotification"));
            close << id;
            sessionBus().asyncCall(close, replyTimeout);
        }
        m_shown.clear();
    });
}

std::vector<NotificationRequest> UserNotificationCenter::pendingNotificationRequests() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

void UserNotificationCenter::setDefaultActionHandler(std::function<void(const QUrl&)> handler) {
    m_defaultActionHandler = std::move(handler);
}

void UserNotificationCenter::start() {
    if (!m_listening) {
        QDBusConnection bus = sessionBus();
        bus.connect(QString(), notificationsPath, serviceName(), QStringLiteral("ActionInvoked"),
                    this, SLOT(handleActionInvoked(uint, QString)));
        bus.connect(QString(), notificationsPath, serviceName(),
                    QStringLiteral("NotificationClosed"), this,
                    SLOT(handleNotificationClosed(uint, uint)));
        m_listening = true;
    }
    deliverDueNotifications();
}

void UserNotificationCenter::deliverDueNotifications() {
    const Date now = foundation::Environment::now();
    std::vector<NotificationRequest> due;
    {
        std::lock_guard lock(m_mutex);
        auto isDue = [&](const NotificationRequest& request) {
            const std::optional<Date> date = request.trigger.triggerDate();
            return !date || *date <= now;
        };
        for (const NotificationRequest& request : m_pending) {
            if (isDue(request)) {
                due.push_back(request);
            }
        }
        if (!due.empty()) {
            std::erase_if(m_pending, isDue);
            save();
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& left, const auto& right) {
        return left.trigger.triggerDate().value_or(Date()) <
               right.trigger.triggerDate().value_or(Date());
    });
    // Of several badges that fell due, the latest is the one that holds now.
    std::optional<std::int64_t> badge;
    for (const NotificationRequest& request : due) {
        if (request.content.badge) {
            badge = request.content.badge;
        }
        if (request.content.isShown()) {
            show(request);
        }
    }
    if (badge) {
        DockTile::setBadgeLabel(*badge >= 1 ? QString::number(*badge) : QString());
    }
    armTimer();
}

void UserNotificationCenter::show(const NotificationRequest& request) {
    const NotificationContent& content = request.content;
    const std::optional<QUrl> url = urlOf(content);
    QStringList actions;
    if (url) {
        actions << QStringLiteral("default") << QString();
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("corvinta2"));
    hints.insert(
        QStringLiteral("urgency"),
        QVariant::fromValue<uchar>(content.interruptionLevel == InterruptionLevel::critical  ? 2
                                   : content.interruptionLevel == InterruptionLevel::passive ? 0
                                                                                             : 1));
    if (content.sound) {
        hints.insert(QStringLiteral("sound-name"), *content.sound);
    }
    QString summary = content.title;
    QString body = content.body;
    if (!content.subtitle.isEmpty()) {
        body = content.subtitle + (body.isEmpty() ? QString() : QStringLiteral("\n") + body);
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(serviceName(), notificationsPath,
                                                         serviceName(), QStringLiteral("Notify"));
    notify << QStringLiteral("Corvinta 2") << uint(0) << QStringLiteral("corvinta2") << summary
           << body << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(sessionBus().asyncCall(notify, replyTimeout), this);
    m_watchers.push_back(watcher);
    const QString identifier = request.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, url, identifier](QDBusPendingCallWatcher*) {
                std::erase(m_watchers, watcher);
                QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    printError(QStringLiteral("deliver(_:)"),
                               QStringLiteral("Unable to show ") + identifier +
                                   QStringLiteral(": ") + reply.error().message());
                } else {
                    m_shown[reply.value()] = url;
                }
                watcher->deleteLater();
            });
}

void UserNotificationCenter::handleActionInvoked(uint id, const QString& actionKey) {
    const auto found = m_shown.find(id);
    if (found == m_shown.end() || actionKey != QStringLiteral("default") || !found->second) {
        return;
    }
    if (m_defaultActionHandler) {
        m_defaultActionHandler(*found->second);
    } else {
        QDesktopServices::openUrl(*found->second);
    }
}

void UserNotificationCenter::handleNotificationClosed(uint id, uint) { m_shown.erase(id); }

void UserNotificationCenter::armTimer() {
    std::optional<Date> next;
    {
        std::lock_guard lock(m_mutex);
        for (const NotificationRequest& request : m_pending) {
            const std::optional<Date> date = request.trigger.triggerDate();
            if (date && (!next || *date < *next)) {
                next = date;
            }
        }
    }
    if (!next) {
        m_timer.stop();
        return;
    }
    // At most a minute, so a clock that was set meanwhile is noticed.
    const double seconds =
        std::clamp(next->timeIntervalSince(foundation::Environment::now()), 0.0, 60.0);
    m_timer.start(static_cast<int>(seconds * 1000.0));
}

void UserNotificationCenter::rearmLater() {
    QMetaObject::invokeMethod(
        this, [this] { armTimer(); }, Qt::QueuedConnection);
}

void UserNotificationCenter::load() {
    if (!m_storagePath) {
        return;
    }
    QFile file(*m_storagePath);
    if (!file.exists()) {
        return;
    }
    std::optional<PlistValue> stored;
    if (file.open(QIODevice::ReadOnly)) {
        stored = foundation::PropertyListSerialization::decode(file.readAll());
    }
    if (!stored || !stored->array()) {
        printError(QStringLiteral("load()"),
                   QStringLiteral("Unreadable pending requests in ") + *m_storagePath);
        return;
    }
    for (const PlistValue& item : *stored->array()) {
        if (std::optional<NotificationRequest> request = decodeRequest(item)) {
            m_pending.push_back(std::move(*request));
        } else {
            printError(QStringLiteral("load()"), QStringLiteral("Skipping an unreadable request"));
        }
    }
}

// Called with the mutex held.
void UserNotificationCenter::save() {
    if (!m_storagePath) {
        return;
    }
    PlistArray items;
    for (const NotificationRequest& request : m_pending) {
        if (std::optional<PlistValue> item = encodeRequest(request)) {
            items.push_back(std::move(*item));
        }
    }
    const std::optional<QByteArray> bytes =
        foundation::PropertyListSerialization::encode(PlistValue(std::move(items)));
    QDir().mkpath(QFileInfo(*m_storagePath).absolutePath());
    QSaveFile file(*m_storagePath);
    if (!bytes || !file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() ||
        !file.commit()) {
        printError(QStringLiteral("save()"),
                   QStringLiteral("Unable to write the pending requests to ") + *m_storagePath);
    }
}

}  // namespace usernotifications
