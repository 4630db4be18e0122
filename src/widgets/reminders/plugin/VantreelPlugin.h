#pragma once

// The reminders widget as a plug-in of the widget host: "Vantreel".

#include "platform/widgetkit/ui/WidgetPlugin.h"

#include <QObject>

class VantreelPlugin : public QObject, public widgetkit::WidgetPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVINTA_WIDGET_PLUGIN_IID FILE "Vantreel.json")
    Q_INTERFACES(widgetkit::WidgetPlugin)
public:
    widgetkit::WidgetDeclaration declaration() const override;
    widgetkit::AnyTimelineEntry placeholder(
        const QVariantMap& configuration,
        const widgetkit::TimelineProviderContext& context) override;
    void getSnapshot(const QVariantMap& configuration,
                     const widgetkit::TimelineProviderContext& context,
                     std::function<void(widgetkit::AnyTimelineEntry)> completion) override;
    void getTimeline(const QVariantMap& configuration,
                     const widgetkit::TimelineProviderContext& context,
                     std::function<void(widgetkit::AnyTimeline)> completion) override;
    QWidget* makeView(const widgetkit::AnyTimelineEntry& entry,
                      const widgetkit::WidgetEnvironment& environment,
                      const widgetkit::OpenURLHandler& openURL, QWidget* parent) override;
    void setEnvironmentValues(const foundation::EnvironmentValues& values) override;
};
