#pragma once

// The timeline of one placed widget: asks the plug-in for it, shows each
// entry from its date, and asks again as the policy says: with atEnd once the
// last entry has become current (not sooner than a minute after the previous
// request, so a timeline that is over on arrival cannot make a loop), with
// never only on reload(). tick() does what is due at the environment's now;
// a single-shot timer calls it at the next due moment.

#include "platform/widgetkit/Timeline.h"
#include "platform/widgetkit/WidgetEnvironment.h"
#include "platform/widgetkit/ui/WidgetPlugin.h"

#include "platform/foundation/Date.h"

#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <optional>

class WidgetTimelineController : public QObject {
    Q_OBJECT
public:
    static constexpr double minimumReloadInterval = 60;

    WidgetTimelineController(widgetkit::WidgetPlugin* plugin, QVariantMap configuration,
                             widgetkit::TimelineProviderContext context, QObject* parent = nullptr);

    // Asks the plug-in for a new timeline now.
    void reload();
    // Shows the entry current at now; asks again when the policy says so.
    void tick();

    void setConfiguration(QVariantMap configuration);
    void setContext(widgetkit::TimelineProviderContext context);

    const widgetkit::AnyTimeline& timeline() const { return m_timeline; }
    // The entry shown now, if any.
    const widgetkit::AnyTimelineEntry* currentEntry() const;
    int timelineRequestCount() const { return m_requests; }
    // When tick() next has something to do.
    std::optional<foundation::Date> nextDueDate() const;

signals:
    void currentEntryChanged();

private:
    void schedule();
    std::optional<size_t> currentIndex() const;

    widgetkit::WidgetPlugin* m_plugin;
    QVariantMap m_configuration;
    widgetkit::TimelineProviderContext m_context;
    widgetkit::AnyTimeline m_timeline;
    std::optional<size_t> m_shown;
    foundation::Date m_requestedAt;
    int m_requests = 0;
    QTimer m_timer;
};
