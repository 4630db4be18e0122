#pragma once

// The calendar widget's view of one entry: the picture drawn for the
// display's scale, centred on the widget gradient, opening
// "corvinta2://calendar" when clicked. The first picture whose scale equals
// the display scale exactly is the one; without one, or when its PNG data
// does not decode, the view is empty (no background, no link), even when
// another picture would decode.
//
// The stored PNG is upright, so it is shown as it is; at the picture's scale
// it measures the widget's size less 16 points on every side.

#include "widgets/calendar/CalendarWidgetTimelineEntry.h"

#include "platform/widgetkit/WidgetEnvironment.h"
#include "platform/widgetkit/ui/WidgetViews.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

class CalendarWidgetImageView : public widgetkit::WidgetRootView {
    Q_OBJECT
public:
    CalendarWidgetImageView(const QImage& image, const widgetkit::OpenURLHandler& openURL,
                            QWidget* parent = nullptr);
    const QImage& image() const { return m_image; }

private:
    QImage m_image;
};

class CalendarWidgetView : public QWidget {
    Q_OBJECT
public:
    CalendarWidgetView(const CalendarWidgetTimelineEntry& entry,
                       const widgetkit::WidgetEnvironment& environment,
                       const widgetkit::OpenURLHandler& openURL, QWidget* parent = nullptr);

    // The picture's view, or null when nothing is shown.
    CalendarWidgetImageView* imageView() const { return m_imageView; }

    // The picture of the scale, decoded; a null image when there is none to
    // show.
    static QImage image(const CalendarWidgetTimelineEntry& entry, qreal displayScale);

private:
    CalendarWidgetImageView* m_imageView = nullptr;
};
