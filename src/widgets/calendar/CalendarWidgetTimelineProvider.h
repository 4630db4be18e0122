#pragma once

// The calendar widget's timeline provider. Every request reads the payload
// file anew ("calendar.plist" in the group folder) and draws its pictures
// anew; the provider keeps nothing between calls. "Now", the time zone and
// the locale come from the environment, the file from the group folder.
//
// - placeholder: today's page of the empty payload for a new configuration;
// - snapshot: the same for the given configuration (never reads the file);
// - timeline: three entries at 00:00 of today, tomorrow and the day after
//   in the payload's calendar, asking again at the end; without a readable
//   payload one entry of the empty payload at the start of today, never
//   asking again by itself.

#include "widgets/calendar/CalendarWidgetConfigurationIntent.h"
#include "widgets/calendar/CalendarWidgetTimelineEntry.h"

#include "payloads/WidgetPayload.h"

#include "platform/widgetkit/Timeline.h"

#include <functional>

class CalendarWidgetTimelineProvider {
public:
    // The kind the application's reload requests name.
    static QString kind() { return QStringLiteral("tovquel.calendar-widget"); }

    // The payload used without real data: no first weekday, this month's
    // whole weeks, no events and no persons.
    static CalendarWidgetPayload emptyPayload();

    CalendarWidgetTimelineEntry placeholder(
        const widgetkit::TimelineProviderContext& context) const;
    void getSnapshot(const CalendarWidgetConfigurationIntent& configuration,
                     const widgetkit::TimelineProviderContext& context,
                     const std::function<void(CalendarWidgetTimelineEntry)>& completion) const;
    void getTimeline(const CalendarWidgetConfigurationIntent& configuration,
                     const widgetkit::TimelineProviderContext& context,
                     const std::function<void(widgetkit::Timeline<CalendarWidgetTimelineEntry>)>&
                         completion) const;
};
