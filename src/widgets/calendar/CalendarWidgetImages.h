#pragma once

// Building one calendar widget entry: the page of the weeks the
// configuration asks for, the built-in holidays and the payload's care
// events on it, coloured by caregiver or by child, laid out with the
// widget's own calendar layout and painted once per display scale into a
// PNG image.
//
//   CalendarWidgetTimelineEntry entry =
//       calendarWidgetTimelineEntry(date, intent, payload, context);
//
// An image that cannot be made is left out with its line ("No cgContext" for
// a size of 0, "Convertion failed" when PNG encoding fails); the entry is
// always made.

#include "widgets/calendar/CalendarWidgetConfigurationIntent.h"
#include "widgets/calendar/CalendarWidgetTimelineEntry.h"

#include "calendar/CalendarContainer.h"
#include "calendar/CalendarEntry.h"
#include "calendar/CalendarLayout.h"
#include "payloads/WidgetPayload.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateInterval.h"
#include "platform/widgetkit/Timeline.h"

#include <QList>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

namespace calendarwidget {

// The widget's calendar layout, built afresh for every entry.
CalendarLayout widgetPreset();
HolidayIndicatorLayout widgetHolidayIndicatorLayout();
BarsLayout widgetBarsLayout();

// The page for the date: spanMode 2 the month on six weeks, any other value
// four weeks from the start of the week before the date's week.
std::shared_ptr<CalendarContainer> calendarContainer(foundation::Date date,
                                                     const foundation::Calendar& calendar,
                                                     qint64 spanMode);

// The event's actual interval; an inverted one prints "Error in
// WidgetEventPayload.dateInterval: Invalid dates" and is the zero-length
// interval at its start.
foundation::DateInterval dateInterval(const WidgetEventPayload& event);

// By child: the colours of the listed persons among the beneficiaries, in the
// persons' order; by caregiver: the caregiver's colour, or none.
std::vector<ColorEncoded> barColors(const WidgetEventPayload& event, bool byChild,
                                    const std::vector<WidgetPersonPayload>& persons);

// The calendar entry of a payload event with its interval already worked out.
CalendarEntryPtr calendarEntry(const WidgetEventPayload& event,
                               const foundation::DateInterval& interval,
                               const std::vector<WidgetPersonPayload>& persons, bool byChild);

// The entry of a care event that meets the page (touching counts); none for
// calls, expenses, memos and events off the page.
CalendarEntryPtr careEntry(const WidgetEventPayload& event, const CalendarContainer& container,
                           const CalendarWidgetPayload& payload,
                           const CalendarWidgetConfigurationIntent& configuration);

using ScaledImageContainer = CalendarWidgetTimelineEntry::ScaledImageContainer;

std::optional<ScaledImageContainer> calendarImage(qreal scale, const QSizeF& size,
                                                  CalendarContainer& container,
                                                  const CalendarLayout& layout);
std::vector<ScaledImageContainer> calendarImages(const std::vector<qreal>& scales,
                                                 const QSizeF& size, CalendarContainer& container,
                                                 const CalendarLayout& layout);

// The picture's size for a display size: 16 points less on every side, a
// side of 0 or less becoming 0.
QSizeF imageSize(const QSizeF& displaySize);

CalendarWidgetTimelineEntry timelineEntry(foundation::Date date,
                                          const CalendarWidgetConfigurationIntent& configuration,
                                          const CalendarWidgetPayload& payload,
                                          const widgetkit::TimelineProviderContext& context);

}  // namespace calendarwidget
