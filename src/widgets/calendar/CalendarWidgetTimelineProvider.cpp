#include "widgets/calendar/CalendarWidgetTimelineProvider.h"

#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "widgets/calendar/CalendarWidgetImages.h"
#include "widgets/shared/WidgetPayloadReading.h"

#include "platform/foundation/Environment.h"

using foundation::Calendar;
using foundation::Date;
using foundation::DateInterval;

CalendarWidgetPayload CalendarWidgetTimelineProvider::emptyPayload() {
    CalendarWidgetPayload payload;
    payload.calendarSettings = CalendarSettings{};
    const Calendar calendar = payload.calendarSettings.gregorianCalendar();
    const Date now = foundation::now();
    const Date monthStart = startOfMonth(now, calendar).value_or(now);
    const Date nextMonth = startOfNextMonth(monthStart, calendar).value_or(monthStart);
    payload.dateInterval = roundedToAllWeeks(DateInterval(monthStart, nextMonth), false, calendar);
    return payload;
}

CalendarWidgetTimelineEntry CalendarWidgetTimelineProvider::placeholder(
    const widgetkit::TimelineProviderContext& context) const {
    return calendarwidget::timelineEntry(foundation::now(), CalendarWidgetConfigurationIntent(),
                                         emptyPayload(), context);
}

void CalendarWidgetTimelineProvider::getSnapshot(
    const CalendarWidgetConfigurationIntent& configuration,
    const widgetkit::TimelineProviderContext& context,
    const std::function<void(CalendarWidgetTimelineEntry)>& completion) const {
    completion(
        calendarwidget::timelineEntry(foundation::now(), configuration, emptyPayload(), context));
}

void CalendarWidgetTimelineProvider::getTimeline(
    const CalendarWidgetConfigurationIntent& configuration,
    const widgetkit::TimelineProviderContext& context,
    const std::function<void(widgetkit::Timeline<CalendarWidgetTimelineEntry>)>& completion) const {
    widgetkit::Timeline<CalendarWidgetTimelineEntry> timeline;
    const std::optional<CalendarWidgetPayload> payload =
        payloadReadingAppGroup<CalendarWidgetPayload>();
    const Date now = foundation::now();
    if (!payload) {
        const Date today = Calendar::current().startOfDay(now).value_or(now);
        timeline.entries.push_back(
            calendarwidget::timelineEntry(today, configuration, emptyPayload(), context));
        timeline.policy = widgetkit::TimelineReloadPolicy::never;
        completion(std::move(timeline));
        return;
    }
    const Calendar calendar = payload->calendarSettings.gregorianCalendar();
    const Date start = calendar.startOfDay(now).value_or(now);
    for (int day = 0; day < 3; ++day) {
        const std::optional<Date> date =
            calendar.dateByAdding(Calendar::Component::day, day, start);
        if (!date) {
            break;
        }
        timeline.entries.push_back(
            calendarwidget::timelineEntry(*date, configuration, *payload, context));
    }
    timeline.policy = widgetkit::TimelineReloadPolicy::atEnd;
    completion(std::move(timeline));
}
