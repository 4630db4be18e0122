#pragma once

// What a timeline provider hands the host: the context it is asked in, the
// entries with the moments they become current, and when to ask again.
//
// Every provider operation calls its completion exactly once, before it
// returns or later; CompletionOnce keeps a second call from reaching the
// caller.

#include "platform/widgetkit/WidgetFamily.h"

#include "platform/foundation/Date.h"

#include <QSizeF>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace widgetkit {

struct TimelineProviderContext {
    WidgetFamily family = WidgetFamily::systemSmall;
    // Points.
    QSizeF displaySize;
    // The display scales of the environment variants the host may show the
    // widget in (its screens' device pixel ratios); may be empty.
    std::vector<qreal> displayScales;
    // True for the gallery's preview.
    bool isPreview = false;
};

// atEnd: ask again once the last entry's date has passed; never: only when
// the application or the host asks for a reload.
enum class TimelineReloadPolicy { never, atEnd };

template <class Entry>
struct Timeline {
    std::vector<Entry> entries;
    TimelineReloadPolicy policy = TimelineReloadPolicy::never;
};

// One entry as the host sees it: its date and the plug-in's own value.
struct AnyTimelineEntry {
    foundation::Date date;
    std::any entry;
};

struct AnyTimeline {
    std::vector<AnyTimelineEntry> entries;
    TimelineReloadPolicy policy = TimelineReloadPolicy::never;

    template <class Entry>
    static AnyTimeline from(const Timeline<Entry>& timeline) {
        AnyTimeline any;
        any.policy = timeline.policy;
        for (const Entry& entry : timeline.entries) {
            any.entries.push_back({entry.date, std::any(entry)});
        }
        return any;
    }
};

// Wraps a completion so that only its first call goes through.
template <class Value>
class CompletionOnce {
public:
    explicit CompletionOnce(std::function<void(Value)> completion)
        : m_state(std::make_shared<State>(State{std::move(completion)})) {}

    void operator()(Value value) const {
        if (m_state->called) {
            return;
        }
        m_state->called = true;
        if (m_state->completion) {
            m_state->completion(std::move(value));
        }
    }
    bool wasCalled() const { return m_state->called; }

private:
    struct State {
        std::function<void(Value)> completion;
        bool called = false;
    };
    std::shared_ptr<State> m_state;
};

}  // namespace widgetkit
