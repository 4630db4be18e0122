#include "widgets/reminders/RemindersWidgetTimelineProvider.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "widgets/shared/WidgetPayloadReading.h"

#include "platform/foundation/Environment.h"

#include <QUuid>

#include <algorithm>

using foundation::Calendar;
using foundation::Date;
using widgetkit::WidgetFamily;

namespace reminderswidget {

ContentLayout contentLayout(const widgetkit::TimelineProviderContext& context) {
    switch (context.family) {
        case WidgetFamily::systemSmall:
            return {ContentLayout::Kind::systemSmall, {}};
        case WidgetFamily::systemMedium:
            return ContentLayout::list(2, 6);
        case WidgetFamily::systemLarge:
        case WidgetFamily::systemExtraLarge: {
            const qreal height = context.displaySize.height();
            if (height >= 0 && height < 311) {
                return ContentLayout::list(2, 4);
            }
            if (height >= 311 && height < 324) {
                return ContentLayout::list(5, 5);
            }
            if (height >= 324 && height < 345) {
                return ContentLayout::list(5, 6);
            }
            if (height >= 345 && height < 379) {
                return ContentLayout::list(5, 9);
            }
            return ContentLayout::list(6, 7);
        }
        case WidgetFamily::accessoryCircular:
            return {ContentLayout::Kind::accessoryCircular, {}};
        case WidgetFamily::accessoryRectangular:
        case WidgetFamily::accessoryInline:
            return {ContentLayout::Kind::accessoryRectangular, {}};
    }
    return ContentLayout::list(6, 7);
}

}  // namespace reminderswidget

namespace {

WidgetPersonPayload samplePerson(const char* identifier, CustodyPersonType type, const char* key,
                                 qint64 index) {
    WidgetPersonPayload person;
    person.identifier = QString::fromLatin1(identifier);
    person.type = type;
    person.nick = localized(QString::fromLatin1(key));
    person.colorEncoded = ColorEncoded{ColorEncoded::currentVersion(), index};
    return person;
}

WidgetEventPayload sampleEvent(const char* titleKey, CustodyEventType type, const char* caregiver,
                               QStringList beneficiaries, Date from, Date to, const char* amount) {
    WidgetEventPayload event;
    event.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    event.type = type;
    event.status = CustodyEventStatus::planned;
    event.title = localized(QString::fromLatin1(titleKey));
    event.caregiver = QString::fromLatin1(caregiver);
    event.beneficiaries = std::move(beneficiaries);
    event.plannedDateFrom = event.dateFrom = from;
    event.plannedDateTo = event.dateTo = to;
    event.dueAmountText = QString::fromLatin1(amount);
    return event;
}

}  // namespace

RemindersWidgetPayload RemindersWidgetTimelineProvider::samplePayload() {
    const Calendar calendar = Calendar::current();
    const Date now = foundation::now();
    const auto noon = [&](Date date) { return midday(date, calendar).value_or(date); };
    const Date yesterdayNoon = noon(startOfPreviousDay(now, calendar).value_or(now));
    const Date todayNoon = noon(now);
    const Date nextWeekNoon = noon(startOfWeekAddingWeeks(now, calendar, 1).value_or(now));
    const Date nextMonth = startOfNextMonth(now, calendar).value_or(now);
    const Date travel = startOfWeekAddingWeeks(nextMonth, calendar, 1).value_or(nextMonth) + 3600;

    RemindersWidgetPayload payload;
    payload.persons = {
        samplePerson("C1", CustodyPersonType::caregiver, "CAREGIVER 1 / SAMPLE", 6),
        samplePerson("C2", CustodyPersonType::caregiver, "CAREGIVER 2 / SAMPLE", 8),
        samplePerson("B1", CustodyPersonType::child, "CHILD 1 / SAMPLE", 4),
        samplePerson("B2", CustodyPersonType::child, "CHILD 2 / SAMPLE", 2),
    };
    payload.events = {
        sampleEvent("DENTAL APPOINTMENT / SAMPLE", CustodyEventType::expense, "C1", {"B1"},
                    yesterdayNoon + 7230, yesterdayNoon + 10830, "125"),
        sampleEvent("PARENTING TIME / SAMPLE", CustodyEventType::care, "C1", {"B2"},
                    todayNoon + 18000, nextWeekNoon + 18000, ""),
        sampleEvent("CALL / SAMPLE", CustodyEventType::call, "C2", {"B1"}, nextWeekNoon + 10800,
                    nextWeekNoon + 12000, ""),
        sampleEvent("TRAVEL / SAMPLE", CustodyEventType::expense, "C2", {"B1", "B2"}, travel,
                    travel, "245"),
    };
    return payload;
}

namespace {

// The events in planned-start order, stable (ties keep the payload order).
std::vector<const WidgetEventPayload*> sortedByPlannedStart(
    const std::vector<WidgetEventPayload>& events) {
    std::vector<const WidgetEventPayload*> sorted;
    sorted.reserve(events.size());
    for (const WidgetEventPayload& event : events) {
        sorted.push_back(&event);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WidgetEventPayload* a, const WidgetEventPayload* b) {
                         return a->plannedDateFrom < b->plannedDateFrom;
                     });
    return sorted;
}

RemindersWidgetTimelineEntry entryFromSorted(Date date,
                                             const std::vector<WidgetEventPayload>& events,
                                             const std::vector<const WidgetEventPayload*>& sorted,
                                             const std::vector<WidgetPersonPayload>& persons,
                                             const widgetkit::TimelineProviderContext& context) {
    const Calendar calendar = Calendar::current();
    const Date start = calendar.startOfDay(date).value_or(date);
    const Date next = startOfNextDay(start, calendar).value_or(start);

    RemindersWidgetTimelineEntry entry;
    entry.date = start;
    entry.layout = reminderswidget::contentLayout(context);
    for (const WidgetEventPayload& event : events) {
        if (event.plannedDateFrom < start) {
            ++entry.overdueCount;
        } else if (event.plannedDateFrom < next) {
            ++entry.todayCount;
        }
    }
    if (entry.layout.kind != reminderswidget::ContentLayout::Kind::systemMediumLarge) {
        return entry;
    }
    // The cut comes first: an event without a row leaves a gap.
    const size_t count =
        size_t(std::clamp<qint64>(entry.layout.listSize.remindersCount, 0, qint64(sorted.size())));
    for (size_t i = 0; i < count; ++i) {
        if (std::optional<WidgetTimelineReminderComponent> component =
                WidgetTimelineReminderComponent::make(date, *sorted[i], persons)) {
            entry.reminders.push_back(std::move(*component));
        }
    }
    return entry;
}

}  // namespace

RemindersWidgetTimelineEntry RemindersWidgetTimelineProvider::timelineEntry(
    Date date, const std::vector<WidgetEventPayload>& events,
    const std::vector<WidgetPersonPayload>& persons,
    const widgetkit::TimelineProviderContext& context) {
    return entryFromSorted(date, events, sortedByPlannedStart(events), persons, context);
}

RemindersWidgetTimelineEntry RemindersWidgetTimelineProvider::placeholder(
    const widgetkit::TimelineProviderContext& context) const {
    RemindersWidgetPayload payload = samplePayload();
    if (std::optional<RemindersWidgetPayload> stored =
            payloadReadingAppGroup<RemindersWidgetPayload>();
        stored && !stored->events.empty()) {
        payload = std::move(*stored);
    }
    const Date now = foundation::now();
    const Date today = Calendar::current().startOfDay(now).value_or(now);
    return timelineEntry(today, payload.events, payload.persons, context);
}

void RemindersWidgetTimelineProvider::getSnapshot(
    const widgetkit::TimelineProviderContext& context,
    const std::function<void(RemindersWidgetTimelineEntry)>& completion) const {
    completion(placeholder(context));
}

void RemindersWidgetTimelineProvider::getTimeline(
    const widgetkit::TimelineProviderContext& context,
    const std::function<void(widgetkit::Timeline<RemindersWidgetTimelineEntry>)>& completion)
    const {
    const Calendar calendar = Calendar::current();
    const Date now = foundation::now();
    const Date today = calendar.startOfDay(now).value_or(now);
    widgetkit::Timeline<RemindersWidgetTimelineEntry> timeline;
    const std::optional<RemindersWidgetPayload> payload =
        payloadReadingAppGroup<RemindersWidgetPayload>();
    if (!payload) {
        timeline.entries.push_back(timelineEntry(today, {}, {}, context));
        timeline.policy = widgetkit::TimelineReloadPolicy::never;
        completion(std::move(timeline));
        return;
    }
    // Every entry sees the same events: order them once.
    const std::vector<const WidgetEventPayload*> sorted = sortedByPlannedStart(payload->events);
    for (int day = 0; day < timelineDays; ++day) {
        const std::optional<Date> date =
            calendar.dateByAdding(Calendar::Component::day, day, today);
        if (!date) {
            break;
        }
        timeline.entries.push_back(
            entryFromSorted(*date, payload->events, sorted, payload->persons, context));
    }
    timeline.policy = widgetkit::TimelineReloadPolicy::atEnd;
    completion(std::move(timeline));
}
