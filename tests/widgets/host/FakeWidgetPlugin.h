#pragma once

// A widget plug-in made in the test: its timeline is whatever the test sets,
// it counts the requests, and its view is a label.

#include "platform/widgetkit/ui/WidgetPlugin.h"

#include <QLabel>

class FakeWidgetPlugin : public widgetkit::WidgetPlugin {
public:
    explicit FakeWidgetPlugin(QString kind) : m_kind(std::move(kind)) {}

    widgetkit::WidgetDeclaration declaration() const override {
        widgetkit::WidgetDeclaration declaration;
        declaration.kind = m_kind;
        declaration.supportedFamilies = [](int) {
            return std::vector<widgetkit::WidgetFamily>{widgetkit::WidgetFamily::systemSmall,
                                                        widgetkit::WidgetFamily::systemLarge};
        };
        return declaration;
    }
    widgetkit::AnyTimelineEntry placeholder(const QVariantMap&,
                                            const widgetkit::TimelineProviderContext&) override {
        return {};
    }
    void getSnapshot(const QVariantMap&, const widgetkit::TimelineProviderContext&,
                     std::function<void(widgetkit::AnyTimelineEntry)> completion) override {
        completion({});
    }
    void getTimeline(const QVariantMap& configuration,
                     const widgetkit::TimelineProviderContext& context,
                     std::function<void(widgetkit::AnyTimeline)> completion) override {
        ++requests;
        lastConfiguration = configuration;
        lastContext = context;
        completion(timeline);
    }
    QWidget* makeView(const widgetkit::AnyTimelineEntry& entry, const widgetkit::WidgetEnvironment&,
                      const widgetkit::OpenURLHandler&, QWidget* parent) override {
        return new QLabel(QString::number(entry.date.timeIntervalSinceReferenceDate()), parent);
    }

    void setEnvironmentValues(const foundation::EnvironmentValues&) override {}

    widgetkit::AnyTimeline timeline;
    int requests = 0;
    QVariantMap lastConfiguration;
    widgetkit::TimelineProviderContext lastContext;

private:
    QString m_kind;
};
