#pragma once

// The reminders widget's timeline provider. Every request reads
// "reminders.plist" from the group folder anew; nothing is kept between
// calls. "Now", the time zone and the locale come from the environment.
//
// - timeline: 31 entries at the starts of today and the next 30 days, asking
//   again at the end; without a readable payload one empty entry at the
//   start of today that never asks again by itself;
// - placeholder and snapshot: today's entry of the payload when it has
//   events, else of the built-in sample.

#include "widgets/reminders/RemindersWidgetTimelineEntry.h"

#include "payloads/WidgetPayload.h"

#include "platform/widgetkit/Timeline.h"

#include <functional>

class RemindersWidgetTimelineProvider {
public:
    static QString kind() { return QStringLiteral("tovquel.reminders-widget"); }
    static constexpr int timelineDays = 31;

    // Four sample persons and events around now: one overdue, one today and
    // two later.
    static RemindersWidgetPayload samplePayload();

    // One entry for the day of `date`.
    static RemindersWidgetTimelineEntry timelineEntry(
        foundation::Date date, const std::vector<WidgetEventPayload>& events,
        const std::vector<WidgetPersonPayload>& persons,
        const widgetkit::TimelineProviderContext& context);

    RemindersWidgetTimelineEntry placeholder(
        const widgetkit::TimelineProviderContext& context) const;
    void getSnapshot(const widgetkit::TimelineProviderContext& context,
                     const std::function<void(RemindersWidgetTimelineEntry)>& completion) const;
    void getTimeline(const widgetkit::TimelineProviderContext& context,
                     const std::function<void(widgetkit::Timeline<RemindersWidgetTimelineEntry>)>&
                         completion) const;
};
