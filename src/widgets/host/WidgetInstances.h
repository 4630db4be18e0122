#pragma once

// The widgets the user placed on the desktop, kept by the host in its own
// settings file ("$XDG_CONFIG_HOME/tovquel/corvinta2-widgets.plist", key
// "Instances"): per instance its identifier, kind, family, place on the
// screen and configuration (the calendar widget's two choices). Unreadable
// entries are skipped.

#include "platform/widgetkit/WidgetFamily.h"

#include <QPoint>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

struct WidgetInstance {
    QString identifier;
    QString kind;
    widgetkit::WidgetFamily family = widgetkit::WidgetFamily::systemSmall;
    std::optional<QPoint> position;
    QVariantMap configuration;
};

class WidgetInstanceStore {
public:
    // The host's file beside the user defaults.
    static QString defaultFilePath();

    explicit WidgetInstanceStore(QString filePath = defaultFilePath());

    std::vector<WidgetInstance> load() const;
    void save(const std::vector<WidgetInstance>& instances) const;

private:
    QString m_filePath;
};
