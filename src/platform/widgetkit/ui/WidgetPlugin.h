#pragma once

// The interface a widget plug-in gives the host (a Qt plug-in loaded with
// QPluginLoader). Its metadata (the plug-in's JSON) names the kind, the name
// and description keys and the families, so the host can list a plug-in
// without loading it:
//
//   {"kind": "tovquel.calendar-widget", "name": "...", "description": "...",
//    "families": ["systemLarge"], "configurable": true}
//
// The host asks for timelines with the instance's stored configuration and
// its context, and for one view per entry; a view opens URLs only through the
// host's handler.

#include "platform/foundation/Environment.h"
#include "platform/widgetkit/Timeline.h"
#include "platform/widgetkit/WidgetDeclaration.h"
#include "platform/widgetkit/WidgetEnvironment.h"

#include <QDialog>
#include <QUrl>
#include <QVariantMap>
#include <QtPlugin>

#include <functional>

class QWidget;

namespace widgetkit {

using OpenURLHandler = std::function<void(const QUrl&)>;

// The per-instance configuration editor of a configurable widget.
class WidgetConfigurationDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    // The choices as the host stores them.
    virtual QVariantMap configuration() const = 0;
};

class WidgetPlugin {
public:
    virtual ~WidgetPlugin() = default;

    virtual WidgetDeclaration declaration() const = 0;

    virtual AnyTimelineEntry placeholder(const QVariantMap& configuration,
                                         const TimelineProviderContext& context) = 0;
    virtual void getSnapshot(const QVariantMap& configuration,
                             const TimelineProviderContext& context,
                             std::function<void(AnyTimelineEntry)> completion) = 0;
    virtual void getTimeline(const QVariantMap& configuration,
                             const TimelineProviderContext& context,
                             std::function<void(AnyTimeline)> completion) = 0;

    // The view of an entry this plug-in made; the host sizes it. Null for an
    // entry of another plug-in.
    virtual QWidget* makeView(const AnyTimelineEntry& entry, const WidgetEnvironment& environment,
                              const OpenURLHandler& openURL, QWidget* parent) = 0;

    // A plug-in keeps its own copy of the process environment ("now", time
    // zone, locale, week rules); the host hands it what it pins (its render
    // mode's moment).
    virtual void setEnvironmentValues(const foundation::EnvironmentValues& values) = 0;

    // Null when the widget has no configuration.
    virtual WidgetConfigurationDialog* makeConfigurationDialog(const QVariantMap& configuration,
                                                               QWidget* parent) {
        Q_UNUSED(configuration);
        Q_UNUSED(parent);
        return nullptr;
    }
};

}  // namespace widgetkit

#define CORVINTA_WIDGET_PLUGIN_IID "com.tovquel.corvinta2.WidgetPlugin/1"
Q_DECLARE_INTERFACE(widgetkit::WidgetPlugin, CORVINTA_WIDGET_PLUGIN_IID)
