#include "widgets/reminders/plugin/VantreelPlugin.h"

#include "widgets/reminders/RemindersWidgetTimelineProvider.h"
#include "widgets/reminders/views/RemindersWidget.h"
#include "widgets/reminders/views/RemindersWidgetView.h"

widgetkit::WidgetDeclaration VantreelPlugin::declaration() const {
    return RemindersWidget::declaration();
}

widgetkit::AnyTimelineEntry VantreelPlugin::placeholder(
    const QVariantMap&, const widgetkit::TimelineProviderContext& context) {
    const RemindersWidgetTimelineEntry entry =
        RemindersWidgetTimelineProvider().placeholder(context);
    return {entry.date, std::any(entry)};
}

void VantreelPlugin::getSnapshot(const QVariantMap&,
                                 const widgetkit::TimelineProviderContext& context,
                                 std::function<void(widgetkit::AnyTimelineEntry)> completion) {
    RemindersWidgetTimelineProvider().getSnapshot(context, [&](RemindersWidgetTimelineEntry entry) {
        completion({entry.date, std::any(entry)});
    });
}

void VantreelPlugin::getTimeline(const QVariantMap&,
                                 const widgetkit::TimelineProviderContext& context,
                                 std::function<void(widgetkit::AnyTimeline)> completion) {
    RemindersWidgetTimelineProvider().getTimeline(
        context, [&](widgetkit::Timeline<RemindersWidgetTimelineEntry> timeline) {
            completion(widgetkit::AnyTimeline::from(timeline));
        });
}

QWidget* VantreelPlugin::makeView(const widgetkit::AnyTimelineEntry& entry,
                                  const widgetkit::WidgetEnvironment& environment,
                                  const widgetkit::OpenURLHandler& openURL, QWidget* parent) {
    const auto* reminders = std::any_cast<RemindersWidgetTimelineEntry>(&entry.entry);
    if (!reminders) {
        return nullptr;
    }
    return new RemindersWidgetView(*reminders, environment, openURL, parent);
}

void VantreelPlugin::setEnvironmentValues(const foundation::EnvironmentValues& values) {
    foundation::Environment::setValues(values);
}
