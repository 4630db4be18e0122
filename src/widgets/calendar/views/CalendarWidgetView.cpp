#include "widgets/calendar/views/CalendarWidgetView.h"

#include "core/Localization.h"
#include "widgets/shared/WidgetAppearance.h"

#include <QBoxLayout>
#include <QPixmap>

CalendarWidgetImageView::CalendarWidgetImageView(const QImage& image,
                                                 const widgetkit::OpenURLHandler& openURL,
                                                 QWidget* parent)
    : widgetkit::WidgetRootView(QUrl(QStringLiteral("corvinta2://calendar")), openURL, parent),
      m_image(image) {
    setBackgroundGradient(widgetkit::LinearGradientColors{
        widgetappearance::backgroundTopColor(), widgetappearance::backgroundBottomColor()});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("calendarImage"));
    picture->setPixmap(QPixmap::fromImage(m_image));
    picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    picture->setAccessibleName(localized(QStringLiteral("CALENDAR")));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

QImage CalendarWidgetView::image(const CalendarWidgetTimelineEntry& entry, qreal displayScale) {
    for (const auto& container : entry.calendarImageContainers) {
        if (container.scale == displayScale) {
            QImage image = QImage::fromData(container.imageData, "PNG");
            if (!image.isNull()) {
                image.setDevicePixelRatio(container.scale);
            }
            return image;
        }
    }
    return {};
}

CalendarWidgetView::CalendarWidgetView(const CalendarWidgetTimelineEntry& entry,
                                       const widgetkit::WidgetEnvironment& environment,
                                       const widgetkit::OpenURLHandler& openURL, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QImage shown = image(entry, environment.displayScale);
    if (shown.isNull()) {
        return;
    }
    m_imageView = new CalendarWidgetImageView(shown, openURL, this);
    layout->addWidget(m_imageView);
}
