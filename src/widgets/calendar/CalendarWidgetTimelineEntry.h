#pragma once

// One entry of the calendar widget's timeline: the moment it becomes current
// (also the day the picture marks as today), the calendar drawn once per
// display scale of the host as PNG data, and the configuration it was made
// for.
//
// The PNG holds the picture upright (the top row of pixels is the weekday
// row), so the view shows it as it is.

#include "widgets/calendar/CalendarWidgetConfigurationIntent.h"

#include "platform/foundation/Date.h"

#include <QByteArray>

#include <vector>

struct CalendarWidgetTimelineEntry {
    struct ScaledImageContainer {
        // Pixels per point the image was drawn at.
        qreal scale = 1;
        // A PNG file.
        QByteArray imageData;
    };

    foundation::Date date;
    std::vector<ScaledImageContainer> calendarImageContainers;
    CalendarWidgetConfigurationIntent configuration;
};
