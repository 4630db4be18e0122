#pragma once

// The host's off-screen mode: one entry of one widget drawn into a PNG, for
// tests and screenshots.
//
//   corvinta2-widgets --render KIND --family F --size WxH --scale S
//                     --generation G --mode M --at TIME --out FILE.png
//                     [--config key=value ...]
//
// TIME is an ISO 8601 date and time (with zone, or local); the timeline is
// asked at that moment and the entry current then is drawn at the scale.

#include "widgets/host/WidgetPlugins.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

struct WidgetRenderRequest {
    QString kind;
    widgetkit::WidgetFamily family = widgetkit::WidgetFamily::systemLarge;
    QSizeF size;
    qreal scale = 1;
    int generation = widgetkit::WidgetEnvironment::currentHostGeneration;
    widgetkit::WidgetRenderingMode mode = widgetkit::WidgetRenderingMode::fullColor;
    std::optional<foundation::Date> at;
    QString outputPath;
    QVariantMap configuration;
};

// Answers 0 on success; prints the reason and answers 1 (bad request) or 2
// (nothing drawn or not written).
int renderWidget(const WidgetPlugins& plugins, const WidgetRenderRequest& request);

// Reads "WxH", "2", "13", "vibrant", "2024-05-15T10:00:00+02:00".
std::optional<QSizeF> parseSize(const QString& text);
std::optional<foundation::Date> parseDate(const QString& text);
