#include "widgets/calendar/plugin/QuodletPlugin.h"

#include "widgets/calendar/CalendarWidgetTimelineProvider.h"
#include "widgets/calendar/views/CalendarWidget.h"
#include "widgets/calendar/views/CalendarWidgetView.h"

widgetkit::WidgetDeclaration QuodletPlugin::declaration() const {
    return CalendarWidget::declaration();
}

widgetkit::AnyTimelineEntry QuodletPlugin::placeholder(
    const QVariantMap&, const widgetkit::TimelineProviderContext& context) {
    const CalendarWidgetTimelineEntry entry = CalendarWidgetTimelineProvider().placeholder(context);
    return {entry.date, std::any(entry)};
}

void QuodletPlugin::getSnapshot(const QVariantMap& configuration,
                                const widgetkit::TimelineProviderContext& context,
                                std::function<void(widgetkit::AnyTimelineEntry)> completion) {
    CalendarWidgetTimelineProvider().getSnapshot(CalendarWidgetConfigurationIntent(configuration),
                                                 context, [&](CalendarWidgetTimelineEntry entry) {
                                                     completion({entry.date, std::any(entry)});
                                                 });
}

void QuodletPlugin::getTimeline(const QVariantMap& configuration,
                                const widgetkit::TimelineProviderContext& context,
                                std::function<void(widgetkit::AnyTimeline)> completion) {
    CalendarWidgetTimelineProvider().getTimeline(
        CalendarWidgetConfigurationIntent(configuration), context,
        [&](widgetkit::Timeline<CalendarWidgetTimelineEntry> timeline) {
            completion(widgetkit::AnyTimeline::from(timeline));
        });
}

QWidget* QuodletPlugin::makeView(const widgetkit::AnyTimelineEntry& entry,
                                 const widgetkit::WidgetEnvironment& environment,
                                 const widgetkit::OpenURLHandler& openURL, QWidget* parent) {
    const auto* calendar = std::any_cast<CalendarWidgetTimelineEntry>(&entry.entry);
    if (!calendar) {
        return nullptr;
    }
    return new CalendarWidgetView(*calendar, environment, openURL, parent);
}

widgetkit::WidgetConfigurationDialog* QuodletPlugin::makeConfigurationDialog(
    const QVariantMap& configuration, QWidget* parent) {
    return new CalendarWidgetConfigurationDialog(CalendarWidgetConfigurationIntent(configuration),
                                                 parent);
}

void QuodletPlugin::setEnvironmentValues(const foundation::EnvironmentValues& values) {
    foundation::Environment::setValues(values);
}
