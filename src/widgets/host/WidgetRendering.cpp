#include "widgets/host/WidgetRendering.h"

#include "platform/foundation/Log.h"

#include "platform/foundation/Environment.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTimeZone>
#include <QWidget>

#include <cmath>

std::optional<QSizeF> parseSize(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool okWidth = false;
    bool okHeight = false;
    const double width = parts[0].toDouble(&okWidth);
    const double height = parts[1].toDouble(&okHeight);
    if (!okWidth || !okHeight || !(width > 0) || !(height > 0) || width > 4096 || height > 4096) {
        return std::nullopt;
    }
    return QSizeF(width, height);
}

std::optional<foundation::Date> parseDate(const QString& text) {
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODate);
    if (!dateTime.isValid()) {
        return std::nullopt;
    }
    return foundation::Date::fromTimeIntervalSince1970(double(dateTime.toMSecsSinceEpoch()) /
                                                       1000.0);
}

int renderWidget(const WidgetPlugins& plugins, const WidgetRenderRequest& request) {
    const LoadedWidgetPlugin* loaded = plugins.find(request.kind);
    if (!loaded) {
        printLine(QStringLiteral("No widget of kind ") + request.kind);
        return 1;
    }
    if (!(request.scale > 0 && request.scale <= 8)) {
        printLine(QStringLiteral("Unsupported scale"));
        return 1;
    }
    std::optional<foundation::ScopedEnvironment> pinned;
    if (request.at) {
        const foundation::EnvironmentValues current = foundation::Environment::values();
        pinned.emplace(
            foundation::EnvironmentPins{.now = *request.at,
                                        .timeZone = current.timeZone.identifier(),
                                        .locale = current.locale.identifier(),
                                        .firstWeekday = current.firstWeekday,
                                        .minimumDaysInFirstWeek = current.minimumDaysInFirstWeek});
    }
    loaded->plugin->setEnvironmentValues(foundation::Environment::values());
    const widgetkit::TimelineProviderContext context{
        request.family, request.size, {request.scale}, false};
    widgetkit::AnyTimeline timeline;
    loaded->plugin->getTimeline(request.configuration, context,
                                [&](widgetkit::AnyTimeline received) { timeline = received; });
    if (timeline.entries.empty()) {
        printLine(QStringLiteral("No timeline entry"));
        return 2;
    }
    const foundation::Date now = foundation::now();
    const widgetkit::AnyTimelineEntry* entry = &timeline.entries.front();
    for (const widgetkit::AnyTimelineEntry& candidate : timeline.entries) {
        if (candidate.date <= now) {
            entry = &candidate;
        }
    }
    widgetkit::WidgetEnvironment environment;
    environment.displayScale = request.scale;
    environment.hostGeneration = request.generation;
    environment.widgetRenderingMode = request.mode;
    std::unique_ptr<QWidget> view(loaded->plugin->makeView(
        *entry, environment, [](const QUrl&) {}, nullptr));
    if (!view) {
        printLine(QStringLiteral("No view"));
        return 2;
    }
    const QSize points(int(std::lround(request.size.width())),
                       int(std::lround(request.size.height())));
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->setFixedSize(points);
    view->show();
    QImage image(int(std::lround(points.width() * request.scale)),
                 int(std::lround(points.height() * request.scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(request.scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    if (!image.save(request.outputPath, "PNG")) {
        printLine(QStringLiteral("Cannot write ") + request.outputPath);
        return 2;
    }
    return 0;
}
