#include "widgets/host/WidgetTimelineController.h"

#include "platform/foundation/Environment.h"

#include <algorithm>
#include <cmath>

WidgetTimelineController::WidgetTimelineController(widgetkit::WidgetPlugin* plugin,
                                                   QVariantMap configuration,
                                                   widgetkit::TimelineProviderContext context,
                                                   QObject* parent)
    : QObject(parent),
      m_plugin(plugin),
      m_configuration(std::move(configuration)),
      m_context(std::move(context)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WidgetTimelineController::tick);
}

void WidgetTimelineController::setConfiguration(QVariantMap configuration) {
    m_configuration = std::move(configuration);
    reload();
}

void WidgetTimelineController::setContext(widgetkit::TimelineProviderContext context) {
    m_context = std::move(context);
    reload();
}

void WidgetTimelineController::reload() {
    ++m_requests;
    m_requestedAt = foundation::now();
    widgetkit::AnyTimeline received;
    bool called = false;
    m_plugin->getTimeline(m_configuration, m_context, [&](widgetkit::AnyTimeline timeline) {
        if (!called) {
            called = true;
            received = std::move(timeline);
        }
    });
    m_timeline = std::move(received);
    m_shown.reset();
    const std::optional<size_t> index = currentIndex();
    m_shown = index;
    emit currentEntryChanged();
    schedule();
}

std::optional<size_t> WidgetTimelineController::currentIndex() const {
    if (m_timeline.entries.empty()) {
        return std::nullopt;
    }
    const foundation::Date now = foundation::now();
    size_t index = 0;
    for (size_t i = 0; i < m_timeline.entries.size(); ++i) {
        if (m_timeline.entries[i].date <= now) {
            index = i;
        }
    }
    return index;
}

const widgetkit::AnyTimelineEntry* WidgetTimelineController::currentEntry() const {
    return m_shown ? &m_timeline.entries[*m_shown] : nullptr;
}

std::optional<foundation::Date> WidgetTimelineController::nextDueDate() const {
    if (m_timeline.entries.empty()) {
        return std::nullopt;
    }
    const foundation::Date now = foundation::now();
    for (const widgetkit::AnyTimelineEntry& entry : m_timeline.entries) {
        if (entry.date > now) {
            return entry.date;
        }
    }
    if (m_timeline.policy == widgetkit::TimelineReloadPolicy::atEnd) {
        return std::max(m_timeline.entries.back().date, m_requestedAt + minimumReloadInterval);
    }
    return std::nullopt;
}

void WidgetTimelineController::tick() {
    const foundation::Date now = foundation::now();
    if (m_timeline.policy == widgetkit::TimelineReloadPolicy::atEnd &&
        !m_timeline.entries.empty() && m_timeline.entries.back().date <= now &&
        now >= m_requestedAt + minimumReloadInterval) {
        reload();
        return;
    }
    const std::optional<size_t> index = currentIndex();
    if (index != m_shown) {
        m_shown = index;
        emit currentEntryChanged();
    }
    schedule();
}

void WidgetTimelineController::schedule() {
    m_timer.stop();
    const std::optional<foundation::Date> due = nextDueDate();
    if (!due) {
        return;
    }
    const double seconds = *due - foundation::now();
    // A day at most: the timer is set again then (a sleeping machine's clock
    // may have moved on).
    const double clamped = std::clamp(seconds, 0.0, 86400.0);
    m_timer.start(int(std::ceil(clamped * 1000)) + 50);
}
