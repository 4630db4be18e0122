#pragma once

// The reminders widget's view of one entry, by the entry's layout:
//
// - list (medium and large): the counters row, then the rows with a divider
//   after each but the last of a full list, or "NO PLANNED EVENTS";
// - accessory circular or rectangular: the two counters in their looks;
// - small: the flexible small content (generation 14), or the date and two
//   vertical counters (generation 13).
//
// A click outside a row opens "corvinta2://reminders". The background is
// the widget gradient: from generation 14 always (as the container
// background), below it only for the non-accessory layouts, behind the
// padded content.

#include "widgets/reminders/RemindersWidgetTimelineEntry.h"

#include "platform/widgetkit/WidgetEnvironment.h"
#include "platform/widgetkit/ui/WidgetViews.h"

class QVBoxLayout;

class RemindersWidgetView : public widgetkit::WidgetRootView {
    Q_OBJECT
public:
    // The padding of the content below generation 14, and the host's content
    // margins from it on.
    static constexpr int defaultPadding = 16;

    RemindersWidgetView(const RemindersWidgetTimelineEntry& timelineEntry,
                        const widgetkit::WidgetEnvironment& environment,
                        const widgetkit::OpenURLHandler& openURL, QWidget* parent = nullptr);

    const RemindersWidgetTimelineEntry& timelineEntry() const { return m_entry; }

private:
    void buildList(QVBoxLayout* column);
    void buildSmall(QVBoxLayout* column, const widgetkit::WidgetEnvironment& environment);

    RemindersWidgetTimelineEntry m_entry;
    widgetkit::OpenURLHandler m_openURL;
};
