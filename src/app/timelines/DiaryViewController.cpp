#include "app/timelines/DiaryViewController.h"

#include "core/DateHelpers.h"
#include "platform/foundation/Log.h"

#include "database/CloudKitStore.h"

#include <algorithm>
#include <optional>

using foundation::Date;
using namespace Qt::Literals::StringLiterals;

DiaryViewController::DiaryViewController(TimelineServices services, QWidget* parent)
    : TimelineViewController(std::move(services), parent) {
    setObjectName(u"DiaryViewController"_s);
    viewDidLoad();
}

std::optional<QString> DiaryViewController::searchRecentsAutosaveName() const {
    return u"tovquel diarySearchFieldRecents"_s;
}

void DiaryViewController::fetchCustodyContent() {
    CloudKitStore& store = CloudKitStore::shared();
    m_designatedPersons = store.persons(PersonScope::primary);
    m_custodyEvents =
        store.events(EventScope::actual, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

std::optional<std::vector<CustodyEvent>> DiaryViewController::fetchCustodyEvents(
    const QStringList& identifiers) {
    return CloudKitStore::shared().events(EventScope::actual, std::nullopt, identifiers);
}

bool DiaryViewController::isOrderedBefore(const TimelineRowContext& a,
                                          const TimelineRowContext& b) {
    if (a.keyDate == b.keyDate) {
        return ((a.cellStyle == TimelineCellStyle::multidayEventStart &&
                 b.cellStyle != TimelineCellStyle::multidayEventStart) ||
                a.cellStyle == TimelineCellStyle::singleDayEvent) &&
               b.cellStyle != TimelineCellStyle::singleDayEvent;
    }
    return a.keyDate > b.keyDate;
}

bool DiaryViewController::isSortedBefore(const SortedRow& a, const SortedRow& b) {
    if (isOrderedBefore(*a.context, *b.context)) {
        return true;
    }
    return !isOrderedBefore(*b.context, *a.context) && a.eventIndex < b.eventIndex;
}

void DiaryViewController::custodyEventsDidChange(const ChangedEventsPatch& patch) {
    if (m_sortedRows.empty()) {
        return;  // made with the next rows
    }
    std::vector<char> isReread(m_custodyEvents.size(), 0);
    for (const std::size_t index : patch.rereadIndices) {
        isReread[index] = 1;
    }
    // The rows of the changed events go, those of the events read again
    // (at their old places too) are made anew.
    std::erase_if(m_sortedRows, [&](SortedRow& row) {
        row.eventIndex = patch.newIndexOfOld[row.eventIndex];
        return row.eventIndex == ChangedEventsPatch::removed || isReread[row.eventIndex];
    });
    DayAndMonthCache cache;
    for (const std::size_t index : patch.rereadIndices) {
        for (TimelineRowContext& context : rowContexts(m_custodyEvents[index], cache)) {
            SortedRow row{index, std::make_shared<const TimelineRowContext>(std::move(context))};
            const auto place =
                std::upper_bound(m_sortedRows.begin(), m_sortedRows.end(), row, isSortedBefore);
            m_sortedRows.insert(place, std::move(row));
        }
    }
}

std::vector<TimelineItem> DiaryViewController::newTableItems() {
    if (m_sortedRows.empty() && !m_custodyEvents.empty()) {
        DayAndMonthCache cache;
        m_sortedRows.reserve(m_custodyEvents.size() + m_custodyEvents.size() / 4);
        for (std::size_t index = 0; index < m_custodyEvents.size(); ++index) {
            for (TimelineRowContext& context : rowContexts(m_custodyEvents[index], cache)) {
                m_sortedRows.push_back(
                    {index, std::make_shared<const TimelineRowContext>(std::move(context))});
            }
        }
        std::stable_sort(m_sortedRows.begin(), m_sortedRows.end(), isSortedBefore);
    }

    const std::vector<std::size_t> kept = filteredEventIndices();
    std::vector<char> isKept(m_custodyEvents.size(), 0);
    for (const std::size_t index : kept) {
        isKept[index] = 1;
    }

    // The rows are sorted latest first, so each month's rows follow one
    // another, in their sorted order, and the months come latest first.
    std::vector<TimelineItem> items;
    items.reserve(kept.size() * 2 + 1);
    std::optional<Date> month;
    for (const SortedRow& row : m_sortedRows) {
        if (!isKept[row.eventIndex]) {
            continue;
        }
        const Date rowMonth = row.context->keyDateStartOfMonth;
        if (month != rowMonth) {
            month = rowMonth;
            items.push_back(TimelineItem::header(monthSymbol(rowMonth) + u' ' +
                                                 QString::number(year(rowMonth).value_or(0))));
        }
        items.push_back(TimelineItem::timeline(row.context));
    }
    return items;
}

CalendarDayStyle DiaryViewController::calendarDayStyle(int row,
                                                       const TimelineRowContext& context) const {
    if (row < 0) {
        LOG_ERROR(u"No madeForRow index"_s, u"calendarDayStyle(for:rowContext:)"_s);
        return CalendarDayStyle::none;
    }
    if (row < 1) {
        return CalendarDayStyle::weekday;
    }
    return previousRowIsSameDay(row, context) ? CalendarDayStyle::none : CalendarDayStyle::weekday;
}
