/*
 * Counts the reminders due by the end of today, and schedules local notifications and dock-badge
 * updates for planned custody events. Each add method builds an operation block tied to a fresh
 * background context of the shared persistent container. It then puts the block on the sequential
 * queue under its operation name. The blocks read the store inside performAndWait and hand their
 * results back through completions. The count reaches m_dueRemindersCount only on the main queue
 * and only while m_lifetime still exists. Scheduling removes every pending and delivered
 * notification before adding new requests, so each run replaces the previous schedule.
 */
#include "services/BackgroundServiceStore.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "core/UserInterfaceComponent.h"
#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"
#include "services/NotificationSettings.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"
#include "platform/usernotifications/DockTile.h"

#include <QUuid>

#include <algorithm>
#include <map>

using foundation::CancellationFlag;
using foundation::Date;
using foundation::OperationQueue;
using usernotifications::NotificationContent;
using usernotifications::UserNotificationCenter;

namespace {

// Gives an upper-case UUID without braces. Each notification request gets a fresh one, so two
// requests never share an identifier.
QString newIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace

// --- the due reminders count

void BackgroundServiceStore::addCountDueRemindersOperation() {
    // A weak reference to the store's lifetime token. If the store is gone when the count arrives,
    // the callback does nothing and never touches a destroyed object.
    std::weak_ptr<int> alive = m_lifetime;
    std::optional<OperationQueue::Block> operation = makeCountDueRemindersOperation(
        [this, alive](std::optional<std::int64_t> count) {
            if (alive.lock()) {
                // handleDueRemindersCount reads and writes m_dueRemindersCount, so it runs on the
                // main queue and not on the operation's thread.
                onMainQueue([this, count] { handleDueRemindersCount(count); });
            }
        },
        CloudKitStore::shared().persistentContainer());
    // A missing or unloaded container, or a missing background context, gives no operation. The
    // request is then logged and dropped, and nothing is queued.
    if (!operation) {
        LOG_ERROR(QStringLiteral("No operation"),
                  QStringLiteral("addCountDueRemindersOperation()"));
        return;
    }
    addToSequentialQueue(rawValue(OperationName::countDueReminders), std::move(*operation));
}

// Returns nullopt unless the container is loaded and gives a background context. The block reports
// nullopt in four cases: when cancelled before the count, when cancelled after it, when the start
// of tomorrow can't be computed, or when the count fails. Otherwise it reports the number of
// planned events matched over the interval that ends at the next start of day.
std::optional<OperationQueue::Block> BackgroundServiceStore::makeCountDueRemindersOperation(
    CountCompletion completion, const objectstore::PersistentContainer* container) {
    if (!container || !container->isLoaded()) {
        return std::nullopt;
    }
    std::shared_ptr<objectstore::ManagedObjectContext> context = container->newBackgroundContext();
    if (!context) {
        return std::nullopt;
    }
    // The context is held by shared_ptr, so it lives as long as the queued block and not just for
    // this call.
    return [context, completion = std::move(completion)](const CancellationFlag& cancellation) {
        if (cancellation.isCancelled()) {
            completion(std::nullopt);
            return;
        }
        std::optional<std::int64_t> count;
        // performAndWait blocks until the closure has run on the context's queue, so count is
        // settled before completion is called below.
        context->performAndWait([&] {
            // The interval runs from the distant past to the next midnight, so overdue events
            // count as well as later ones today. For example, at 15:00 on the 3rd, end is 00:00 on
            // the 4th.
            const std::optional<Date> end =
                startOfNextDay(foundation::now(), foundation::Environment::calendar());
            if (!end) {
                LOG_ERROR(QStringLiteral("No start of tomorrow"),
                          QStringLiteral("runCountDueReminders"));
                return;
            }
            const objectstore::Predicate predicate = EventManagedObject::custodyEventsPredicate(
                EventScope::planned, foundation::DateInterval(Date::distantPast(), *end),
                std::nullopt, std::nullopt, std::nullopt);
            // A failed count is no count: the last known one stays.
            const auto counted = context->count(
                objectstore::FetchRequest(EventManagedObject::entityName(), predicate));
            if (!counted) {
                LOG_ERROR(QStringLiteral("Unable to count the due reminders: ") + counted.error(),
                          QStringLiteral("runCountDueReminders"));
                return;
            }
            count = *counted;
        });
        // A cancellation during the count drops the result, so a cancelled run never changes the
        // stored count.
        completion(cancellation.isCancelled() ? std::nullopt : count);
    };
}

// Missing counts and unchanged ones are ignored, so observers are told only of a real change. For
// example, receiving 3 and then 3 again posts at most once.
void BackgroundServiceStore::handleDueRemindersCount(std::optional<std::int64_t> count) {
    if (!count || *count == m_dueRemindersCount) {
        return;
    }
    m_dueRemindersCount = *count;
    foundation::NotificationCenter::defaultCenter().post(dueRemindersCountDidChangeNotification());
}

// Zero and negative counts get an empty label, which clears the badge; a count of 5 shows "5".
void BackgroundServiceStore::setDockBadge(std::int64_t count) {
    usernotifications::DockTile::setBadgeLabel(count >= 1 ? QString::number(count) : QString());
}

void BackgroundServiceStore::clearDockBadge() { usernotifications::DockTile::setBadgeLabel({}); }

// --- local notifications

void BackgroundServiceStore::addScheduleLocalNotificationsOperation() {
    // The scheduling needs no follow-up work, so the completion is empty; the block still calls it
    // on every path.
    std::optional<OperationQueue::Block> operation = makeScheduleLocalNotificationsOperation(
        [] {}, CloudKitStore::shared().persistentContainer());
    if (!operation) {
        LOG_ERROR(QStringLiteral("No operation"),
                  QStringLiteral("addScheduleLocalNotificationsOperation()"));
        return;
    }
    addToSequentialQueue(rawValue(OperationName::scheduleLocalNotifications),
                         std::move(*operation));
}

std::optional<OperationQueue::Block>
BackgroundServiceStore::makeScheduleLocalNotificationsOperation(
    Completion completion, const objectstore::PersistentContainer* container) {
    if (!container || !container->isLoaded()) {
        return std::nullopt;
    }
    std::shared_ptr<objectstore::ManagedObjectContext> context = container->newBackgroundContext();
    if (!context) {
        return std::nullopt;
    }
    // All the work happens in scheduleLocalNotifications, which runs on the queue's thread with
    // this context.
    return [context, completion = std::move(completion)](const CancellationFlag& cancellation) {
        scheduleLocalNotifications(cancellation, completion, context);
    };
}

// Builds a calendar trigger at minute precision from triggerDate. If the current minute has
// already begun but triggerDate is still ahead, the second is added as well. For example, a
// trigger at 10:15:40 with now at 10:15:20 gets second 40, because a bare 10:15 would already be
// past. In every other case seconds are left out.
usernotifications::NotificationRequest
BackgroundServiceStore::CalendarNotificationContext::notificationRequest(Date now) const {
    const foundation::Calendar calendar = foundation::Environment::calendar();
    using Component = foundation::CalendarComponent;
    foundation::DateComponents components = calendar.dateComponents(
        {Component::year, Component::month, Component::day, Component::hour, Component::minute},
        triggerDate);
    usernotifications::NotificationRequest request;
    request.identifier = identifier;
    request.content = content;
    request.trigger.dateComponents = components;
    const std::optional<Date> minuteStart = request.trigger.triggerDate();
    if (minuteStart && *minuteStart <= now && triggerDate > now) {
        request.trigger.dateComponents.second = calendar.component(Component::second, triggerDate);
    }
    return request;
}

// Builds the alert for one event. The title carries the amount with two decimals for expenses,
// e.g. "Lunch (12.50)" in an English locale. The subtitle names the matching caregivers and
// beneficiaries, and the body holds a localized weekday, short date and short time of dateFrom,
// plus any notes. It also sets a sound, the show URL in userInfo when there is one, and a
// time-sensitive level.
NotificationContent BackgroundServiceStore::notificationContent(
    const CustodyEvent& event, const std::vector<CustodyPerson>& persons) {
    NotificationContent content;
    content.title = event.title;
    if (event.type == CustodyEventType::expense) {
        foundation::NumberFormatter formatter;
        formatter.setNumberStyle(foundation::NumberFormatter::Style::decimal);
        formatter.setMinimumFractionDigits(2);
        formatter.setMaximumFractionDigits(2);
        const QString amount = formatter.string(event.amount);
        // An amount the formatter can't render leaves the bare title.
        if (!amount.isEmpty()) {
            content.title = event.title + QStringLiteral(" (") + amount + QLatin1Char(')');
        }
    }
    std::vector<CustodyPerson> caregivers;
    std::vector<CustodyPerson> beneficiaries;
    for (const CustodyPerson& person : persons) {
        // Matching is by shared identifiers, and one person can land in both lists. The caregiver
        // is wrapped in a one-item list so the same test applies.
        if (person.hasCommonIdentifiers(QStringList{event.caregiver})) {
            caregivers.push_back(person);
        }
        if (person.hasCommonIdentifiers(event.beneficiaries)) {
            beneficiaries.push_back(person);
        }
    }
    content.subtitle =
        caregiversBeneficiariesText(UserInterfaceComponent::eventSummary, caregivers, beneficiaries)
            .value_or(QString());

    // Care events read as running "from" a time, while the other types happen "on" it. The key is
    // the lookup string passed to localized.
    const QString key = event.type == CustodyEventType::care
                            ? QStringLiteral("FROM [WEEKDAY], [DATE] AT [TIME]")
                            : QStringLiteral("ON [WEEKDAY], [DATE] AT [TIME]");
    // One formatter first renders the date alone, then is switched to render the time alone.
    foundation::DateFormatter formatter;
    formatter.setFormattingContext(foundation::DateFormatter::Context::middleOfSentence);
    formatter.setDateStyle(foundation::DateFormatter::Style::shortStyle);
    formatter.setTimeStyle(foundation::DateFormatter::Style::noStyle);
    const QString date = formatter.string(event.dateFrom);
    formatter.setDateStyle(foundation::DateFormatter::Style::noStyle);
    formatter.setTimeStyle(foundation::DateFormatter::Style::shortStyle);
    const QString time = formatter.string(event.dateFrom);
    content.body = replacingPlaceholders(
        localized(key), {{QStringLiteral("[WEEKDAY]"), shortWeekdaySymbol(event.dateFrom)},
                         {QStringLiteral("[DATE]"), date},
                         {QStringLiteral("[TIME]"), time}});
    // Notes made only of whitespace add nothing. Other notes are appended after ". " through
    // singleLineSanitized.
    if (!event.notes.trimmed().isEmpty()) {
        content.body += QStringLiteral(". ") + strings::singleLineSanitized(event.notes);
    }
    content.sound = QStringLiteral("xylophone_affirm");
    if (const std::optional<QString> url = event.showURL()) {
        content.userInfo.insert({QStringLiteral("url"), foundation::PlistValue(*url)});
    }
    content.interruptionLevel = usernotifications::InterruptionLevel::timeSensitive;
    return content;
}

// Replaces the whole schedule. If cancelled on entry, or when there is no context, it returns
// before touching any notification. Once the old notifications are removed, a cancellation leaves
// none scheduled. Alert requests come from each planned event's alert rules. Badge-only requests
// are added when the setting asks for pending events. The completion runs on every path.
void BackgroundServiceStore::scheduleLocalNotifications(
    const CancellationFlag& cancellation, const Completion& completion,
    const std::shared_ptr<objectstore::ManagedObjectContext>& context) {
    if (cancellation.isCancelled()) {
        completion();
        return;
    }
    // The badge setting is read before the store is opened, outside performAndWait.
    const std::optional<NotificationSettings::AppBadgeType> badgeType =
        loadUserSettings<NotificationSettings>().appBadgeType;
    // Without a store nothing could be scheduled again: keep what is there.
    if (!context) {
        completion();
        return;
    }
    UserNotificationCenter& center = UserNotificationCenter::current();
    // Everything delivered or pending goes first, so the requests added below form the full
    // schedule.
    center.removeAllDeliveredNotifications();
    center.removeAllPendingNotificationRequests();

    std::vector<CalendarNotificationContext> contexts;
    bool stopped = false;
    // now is taken once and reused both for filtering and for notificationRequest, so both agree
    // on the same instant.
    Date now;
    context->performAndWait([&] {
        now = foundation::now();
        const foundation::Calendar calendar = foundation::Environment::calendar();
        const std::vector<CustodyPerson> persons =
            PersonManagedObject::custodyPersons(PersonScope::primary, *context);
        const std::vector<CustodyEvent> events = EventManagedObject::custodyEvents(
            EventScope::planned, std::nullopt, std::nullopt, std::nullopt, std::nullopt, *context);
        if (cancellation.isCancelled()) {
            stopped = true;
            return;
        }
        for (const CustodyEvent& event : events) {
            // Events from the planned scope whose status isn't planned get no alerts.
            if (!isPlanned(event.status)) {
                continue;
            }
            for (AlertRule rule : event.alertRules) {
                if (rule == AlertRule::none) {
                    continue;
                }
                // Each rule's offset is negated to get the lead time before plannedDateFrom, with
                // unset fields counting as 0. For example, an offset of 1 hour makes an event at
                // 9:00 fire at 8:00.
                const foundation::DateComponents offset = offsetDateComponents(rule);
                foundation::DateComponents lead;
                lead.month = -offset.month.value_or(0);
                lead.day = -offset.day.value_or(0);
                lead.hour = -offset.hour.value_or(0);
                lead.minute = -offset.minute.value_or(0);
                lead.weekOfYear = -offset.weekOfYear.value_or(0);
                const std::optional<Date> fireDate =
                    calendar.dateByAdding(lead, event.plannedDateFrom);
                // Alerts already past, or whose date can't be computed, are skipped. An event with
                // several rules gets one request per rule.
                if (!fireDate || !(*fireDate > now)) {
                    continue;
                }
                contexts.push_back(
                    {newIdentifier(), *fireDate, notificationContent(event, persons)});
            }
        }
        if (cancellation.isCancelled()) {
            stopped = true;
            return;
        }
        // Unless the badge shows pending events, the dock badge is cleared and no badge requests
        // are made. The alert requests already collected are still added below.
        if (badgeType != NotificationSettings::AppBadgeType::pendingEvents) {
            foundation::MainQueue::async([] { clearDockBadge(); });
            return;
        }
        // std::map keeps the days in ascending order, and the running total below depends on that.
        std::map<Date, std::int64_t> eventsByDay;
        for (const CustodyEvent& event : events) {
            // Events are grouped by the start of their planned day; an event whose day can't be
            // computed is left out.
            if (const std::optional<Date> day = calendar.startOfDay(event.plannedDateFrom)) {
                ++eventsByDay[*day];
            }
        }
        if (cancellation.isCancelled()) {
            stopped = true;
            return;
        }
        const std::optional<Date> tomorrow = startOfNextDay(now, calendar);
        // dueCount adds up every day before tomorrow, overdue days included.
        std::int64_t dueCount = 0;
        for (const auto& [day, count] : eventsByDay) {
            if (tomorrow && day < *tomorrow) {
                dueCount += count;
            }
        }
        // From tomorrow on, each day gets a badge-only request that fires at that day's midnight.
        // Its badge is the total up to and including that day. For example, 2 due now, 1 tomorrow
        // and 3 the day after give badges of 3 and then 6.
        std::int64_t runningTotal = dueCount;
        for (const auto& [day, count] : eventsByDay) {
            // Without a start of tomorrow, dueCount stays 0 and no badge request is made.
            if (!tomorrow || day < *tomorrow) {
                continue;
            }
            runningTotal += count;
            NotificationContent badgeOnly;
            badgeOnly.badge = runningTotal;
            contexts.push_back({newIdentifier(), day, badgeOnly});
        }
        if (cancellation.isCancelled()) {
            stopped = true;
            return;
        }
        // The dock badge is set on the main queue to today's due count.
        foundation::MainQueue::async([dueCount] { setDockBadge(dueCount); });
    });
    // A cancellation inside the context leaves the notifications removed above with nothing added
    // in their place.
    if (stopped) {
        completion();
        return;
    }
    // The stable sort keeps same-time requests in the order they were built. As a result, alerts
    // come before badge requests for the same instant.
    std::stable_sort(contexts.begin(), contexts.end(), [](const auto& left, const auto& right) {
        return left.triggerDate < right.triggerDate;
    });
    // Only the earliest maximumNotificationRequests requests are kept, and the later ones are
    // dropped.
    if (contexts.size() > static_cast<size_t>(maximumNotificationRequests)) {
        contexts.resize(maximumNotificationRequests);
    }
    for (const CalendarNotificationContext& item : contexts) {
        // An error from adding one request is only printed, and the remaining requests are still
        // added.
        center.add(item.notificationRequest(now), [](const std::optional<QString>& error) {
            if (error) {
                printLine(*error);
            }
        });
    }
    completion();
}
