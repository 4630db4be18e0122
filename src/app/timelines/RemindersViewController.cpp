#include "app/timelines/RemindersViewController.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "database/CloudKitStore.h"
#include "platform/foundation/Environment.h"

#include <algorithm>
#include <array>

using foundation::Date;
using namespace Qt::Literals::StringLiterals;

RemindersViewController::RemindersViewController(TimelineServices services, QWidget* parent)
    : TimelineViewController(std::move(services), parent) {
    setObjectName(u"RemindersViewController"_s);
    viewDidLoad();
}

std::optional<QString> RemindersViewController::searchRecentsAutosaveName() const {
    return u"tovquel remindersSearchFieldRecents"_s;
}

void RemindersViewController::fetchCustodyContent() {
    CloudKitStore& store = CloudKitStore::shared();
    m_designatedPersons = store.persons(PersonScope::primary);
    m_custodyEvents =
        store.events(EventScope::planned, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

RemindersViewController::Group RemindersViewController::group(std::int64_t days) {
    if (days < 0) {
        return Group::overdue;
    }
    if (days == 0) {
        return Group::today;
    }
    if (days <= 7) {
        return Group::nextWeek;
    }
    if (days <= 30) {
        return Group::nextMonth;
    }
    return Group::later;
}

QString RemindersViewController::headerKey(Group group) {
    switch (group) {
        case Group::overdue:
            return u"OVERDUE"_s;
        case Group::today:
            return u"TODAY"_s;
        case Group::nextWeek:
            return u"NEXT 7 DAYS"_s;
        case Group::nextMonth:
            return u"NEXT 30 DAYS"_s;
        case Group::later:
            return u"LATER"_s;
    }
    return {};
}

std::vector<TimelineItem> RemindersViewController::newTableItems() {
    if (m_sortedRows.empty() && !m_custodyEvents.empty()) {
        const foundation::Calendar calendar = foundation::Environment::calendar();
        const Date now = foundation::now();
        const Date today = calendar.startOfDay(now).value_or(now);
        std::vector<std::size_t> order(m_custodyEvents.size());
        for (std::size_t index = 0; index < order.size(); ++index) {
            order[index] = index;
        }
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return m_custodyEvents[a].plannedDateFrom < m_custodyEvents[b].plannedDateFrom;
        });
        m_sortedRows.reserve(order.size());
        DayAndMonthCache cache;
        std::optional<std::pair<Date, std::int64_t>> lastDay;  // day start, distance
        for (const std::size_t index : order) {
            const CustodyEvent& event = m_custodyEvents[index];
            const Date dayStart = cache.day(event.plannedDateFrom).start();
            if (!lastDay || lastDay->first != dayStart) {
                lastDay = {
                    dayStart,
                    calendar.dateComponents({foundation::Calendar::Component::day}, today, dayStart)
                        .day.value_or(0)};
            }
            m_sortedRows.push_back(
                {index, group(lastDay->second),
                 std::make_shared<const TimelineRowContext>(TimelineRowContext{
                     dayStart, cache.startOfMonth(dayStart), event, TimelineCellStyle::reminder})});
        }
    }

    const std::vector<std::size_t> kept = filteredEventIndices();
    std::vector<char> isKept(m_custodyEvents.size(), 0);
    for (const std::size_t index : kept) {
        isKept[index] = 1;
    }
    constexpr std::size_t groupCount = 5;
    std::array<std::vector<const SortedRow*>, groupCount> groups;
    for (const SortedRow& row : m_sortedRows) {
        if (isKept[row.eventIndex]) {
            groups[static_cast<std::size_t>(row.group)].push_back(&row);
        }
    }
    std::vector<TimelineItem> items;
    items.reserve(kept.size() + groupCount);
    for (std::size_t index = 0; index < groupCount; ++index) {
        if (groups[index].empty()) {
            continue;
        }
        items.push_back(TimelineItem::header(localized(headerKey(static_cast<Group>(index)))));
        for (const SortedRow* row : groups[index]) {
            items.push_back(TimelineItem::timeline(row->context));
        }
    }
    return items;
}

CalendarDayStyle RemindersViewController::calendarDayStyle(
    int row, const TimelineRowContext& context) const {
    if (row < 0) {
        LOG_ERROR(u"No madeForRow index"_s, u"calendarDayStyle(for:rowContext:)"_s);
        return CalendarDayStyle::none;
    }
    const foundation::Calendar calendar = foundation::Environment::calendar();
    const Date now = foundation::now();
    const Date today = calendar.startOfDay(now).value_or(now);
    const std::int64_t days = daysFromToday(today, context.keyDate).value_or(0);
    const CalendarDayStyle candidate =
        days >= -6 && days <= 5 ? CalendarDayStyle::weekday : CalendarDayStyle::monthYear;
    if (row < 1) {
        return candidate;
    }
    return previousRowIsSameDay(row, context) ? CalendarDayStyle::none : candidate;
}

std::vector<TimelineRowAction> RemindersViewController::rowActions(int row, RowActionEdge edge) {
    const TimelineItem* item = itemAt(row);
    if (!item || !item->context) {
        LOG_ERROR(u"Unsupported context class"_s, u"tableView(_:rowActionsForRow:edge:)"_s);
        return {};
    }
    if (edge != RowActionEdge::trailing || !canMarkAsActual(item->context->custodyEvent)) {
        return {};
    }
    const QString identifier = item->context->custodyEvent.identifier;
    QPointer<RemindersViewController> self(this);
    return {{localized(u"DONE"_s), u"RowAction_Done"_s, [self, identifier] {
                 if (self) {
                     self->commitMarkAsActual(identifier, doneSyncDelay);
                 }
             }}};
}
