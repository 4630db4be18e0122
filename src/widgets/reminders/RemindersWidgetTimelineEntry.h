#pragma once

// One day of the reminders widget: the layout its view follows (worked out
// from the host's family and display height), the overdue and today counts
// over all payload events, and, for the list layout, the earliest planned
// events as rows.

#include "widgets/reminders/WidgetTimelineReminderComponent.h"

#include "platform/foundation/Date.h"
#include "platform/widgetkit/Timeline.h"

#include <vector>

namespace reminderswidget {

// How many rows the list has room for, and the spacing of the stack that
// holds the counters row and the list.
struct RemindersListSize {
    qint64 remindersCount = 0;
    double rowSpacing = 0;
    bool operator==(const RemindersListSize&) const = default;
};

struct ContentLayout {
    enum class Kind { systemMediumLarge, accessoryCircular, accessoryRectangular, systemSmall };
    Kind kind = Kind::systemSmall;
    // Only for systemMediumLarge.
    RemindersListSize listSize;

    static ContentLayout list(qint64 count, double spacing) {
        return {Kind::systemMediumLarge, {count, spacing}};
    }
    bool operator==(const ContentLayout&) const = default;
};

// By family, and for the large families by the display height in points.
ContentLayout contentLayout(const widgetkit::TimelineProviderContext& context);

}  // namespace reminderswidget

struct RemindersWidgetTimelineEntry {
    foundation::Date date;
    reminderswidget::ContentLayout layout;
    qint64 overdueCount = 0;
    qint64 todayCount = 0;
    std::vector<WidgetTimelineReminderComponent> reminders;
};
