#include "report/CalendarChapter.h"

#include "report/CustodyStat.h"
#include "report/RenderableCalendarContainer.h"
#include "report/RenderablePersonDrawing.h"
#include "report/ReportEvents.h"
#include "report/ReportText.h"

#include "calendar/CalendarSpan.h"

#include "core/ApplicationFolders.h"
#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"

#include "devicecalendars/DeviceEventStore.h"

#include "platform/devicecalendar/Event.h"
#include "platform/foundation/NumberFormatter.h"

#include <algorithm>
#include <cmath>

using foundation::DateInterval;

namespace {

bool contains(const std::vector<CustodyEventType>& types, CustodyEventType type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::vector<CustodyEvent> ofTypes(std::vector<CustodyEvent> events,
                                  const std::vector<CustodyEventType>& types) {
    std::erase_if(events, [&](const CustodyEvent& event) { return !contains(types, event.type); });
    return events;
}

std::vector<CustodyPerson> toVector(const QList<CustodyPerson>& persons) {
    return {persons.begin(), persons.end()};
}

ReportCell cellOf(const QString& columnID, ReportRenderablePointer item, BorderStyle border) {
    ReportCell cell;
    cell.content = {std::move(item)};
    cell.columnID = columnID;
    cell.borderStyle = border;
    return cell;
}

text::ParagraphStyle aligned(text::TextAlignment alignment) {
    text::ParagraphStyle style;
    style.alignment = alignment;
    return style;
}

struct TableColumn {
    const char* id;
    const char* header;
    text::TextAlignment alignment;
};

const TableColumn personColumns[] = {
    {"color", "COLOR", text::TextAlignment::left},
    {"caregiver", "CAREGIVER", text::TextAlignment::left},
    {"beneficiary", "CHILD", text::TextAlignment::left},
    {"status", "STATUS", text::TextAlignment::left},
};
const TableColumn careColumns[] = {
    {"careTimeSeparator", "", text::TextAlignment::right},
    {"careDuration", "HOURS", text::TextAlignment::right},
    {"careTimeshare", "TIME PERCENTAGE / SHORT", text::TextAlignment::right},
    {"careNightsSeparator", "", text::TextAlignment::right},
    {"careOvernights", "NIGHTS", text::TextAlignment::right},
    {"careNightshare", "NIGHTS PERCENTAGE / SHORT", text::TextAlignment::right},
};
const TableColumn callColumns[] = {
    {"callSeparator", "", text::TextAlignment::right},
    {"callDuration", "CALLS", text::TextAlignment::right},
};

foundation::NumberFormatter percentFormatter(int digits) {
    foundation::NumberFormatter formatter;
    formatter.setNumberStyle(foundation::NumberFormatter::Style::percent);
    formatter.setMinimumFractionDigits(digits);
    formatter.setMaximumFractionDigits(digits);
    return formatter;
}

QString percentText(const std::vector<CustodyStat>& stats, CustodyStatType type,
                    const foundation::NumberFormatter& formatter) {
    const double value = custodyStatValue(stats, type).value_or(foundation::Decimal()).toDouble();
    const QString text = formatter.string(value / 100.0);
    return text.isEmpty() ? QStringLiteral("-") : text;
}

}  // namespace

const std::vector<SplitType>& CalendarChapter::offeredSplitTypes() {
    static const std::vector<SplitType> types = {SplitType::child, SplitType::caregiver};
    return types;
}

const std::vector<CustodyEventType>& CalendarChapter::supportedEventTypes() {
    static const std::vector<CustodyEventType> types = {
        CustodyEventType::care, CustodyEventType::call, CustodyEventType::memo};
    return types;
}

const std::vector<CalendarEntry::EntryType>& CalendarChapter::contentEntryTypes() {
    using T = CalendarEntry::EntryType;
    static const std::vector<T> types = {T::care, T::call, T::memo, T::deviceEvent};
    return types;
}

CalendarChapter::CalendarChapter(ReportRenderContext context, ReportSpan span)
    : ReportChapter(std::move(context), std::move(span)),
      m_timeshareFormatter(percentFormatter(2)),
      m_nightshareFormatter(percentFormatter(1)) {
    build({}, {}, true);
}

CalendarChapter::CalendarChapter(ReportRenderContext context, ReportSpan span,
                                 std::vector<CustodyEvent> schedule,
                                 std::vector<CustodyEvent> actual,
                                 std::vector<DeviceEvent> deviceEvents)
    : ReportChapter(std::move(context), std::move(span)),
      m_timeshareFormatter(percentFormatter(2)),
      m_nightshareFormatter(percentFormatter(1)) {
    m_deviceEvents = std::move(deviceEvents);
    build(std::move(schedule), std::move(actual), false);
}

void CalendarChapter::build(std::vector<CustodyEvent> schedule, std::vector<CustodyEvent> actual,
                            bool fetched) {
    m_internalHolidayStore =
        InternalHolidayStore::initForRegionCode(regionCodeOrDefault(foundation::Locale::current()));
    m_fetchInterval = span().dateInterval;
    const auto types = eventTypes();
    if (const auto& identifier = context().settings.autofillCaregiver) {
        for (const auto& caregiver : span().caregivers) {
            if (caregiver.hasCommonIdentifiers({*identifier})) {
                m_autofillCaregiver = caregiver;
                break;
            }
        }
    }
    const bool autofill = m_autofillCaregiver && contains(types, CustodyEventType::care);
    const auto children = ::children(toVector(span().beneficiaries));
    auto* store = context().managedObjectContext;
    if (layout() != StatusBasedLayout::actual) {
        if (fetched) {
            schedule = reportevents::fetchSchedule(m_fetchInterval, std::nullopt, store);
        }
        m_scheduled = ofTypes(std::move(schedule), types);
        if (autofill) {
            for (auto& event : autofillCareEvents(m_scheduled, true, *m_autofillCaregiver, children,
                                                  m_fetchInterval)) {
                m_scheduled.push_back(std::move(event));
            }
        }
    }
    if (layout() != StatusBasedLayout::schedule) {
        if (fetched) {
            actual = reportevents::fetchActual(m_fetchInterval, std::nullopt, store);
        }
        if (context().settings.plannedOffOrDefault()) {
            std::erase_if(actual, [](const CustodyEvent& event) {
                return event.status == CustodyEventStatus::planned ||
                       event.status == CustodyEventStatus::virtualSpot;
            });
        }
        m_actual = ofTypes(std::move(actual), types);
        if (autofill) {
            for (auto& event : autofillCareEvents(m_actual, false, *m_autofillCaregiver, children,
                                                  m_fetchInterval)) {
                m_actual.push_back(std::move(event));
            }
        }
    }
    if (fetched) {
        m_deviceEvents =
            DeviceEventStore::shared().deviceEvents(DeviceEventStoreDirectQuery{m_fetchInterval});
    }
    m_scheduledByPlannedDate = EventsByDate(m_scheduled, true);
    m_scheduledByDate = EventsByDate(m_scheduled, false);
    m_actualByDate = EventsByDate(m_actual, false);
}

CalendarChapter::EventsByDate::EventsByDate(const std::vector<CustodyEvent>& events, bool planned) {
    m_starts.reserve(events.size());
    for (std::size_t index = 0; index < events.size(); ++index) {
        const DateInterval interval =
            planned ? events[index].plannedDateInterval() : events[index].dateInterval();
        const double start = interval.start().timeIntervalSinceReferenceDate();
        const double duration = interval.end().timeIntervalSinceReferenceDate() - start;
        if (!std::isfinite(start) || !std::isfinite(duration)) {
            m_unordered.push_back(index);
            continue;
        }
        m_starts.emplace_back(start, index);
        m_longest = std::max(m_longest, duration);
    }
    std::sort(m_starts.begin(), m_starts.end());
}

std::vector<std::size_t> CalendarChapter::EventsByDate::candidates(
    const DateInterval& interval) const {
    // An overlapping event starts before the interval ends and ends at or
    // after its start, so it starts no earlier than the longest event before
    // it; a second of slack on either side covers rounding.
    const double from = interval.start().timeIntervalSinceReferenceDate() - m_longest - 1.0;
    const double to = interval.end().timeIntervalSinceReferenceDate() + 1.0;
    std::vector<std::size_t> result = m_unordered;
    if (std::isfinite(from) && std::isfinite(to)) {
        auto it = std::lower_bound(m_starts.begin(), m_starts.end(), from,
                                   [](const std::pair<double, std::size_t>& entry, double value) {
                                       return entry.first < value;
                                   });
        for (; it != m_starts.end() && it->first <= to; ++it) {
            result.push_back(it->second);
        }
    } else {
        for (const auto& entry : m_starts) {
            result.push_back(entry.second);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

StatusBasedLayout CalendarChapter::layout() const {
    return context().settings.calendarLayout.value_or(defaultLayout);
}

std::vector<SplitType> CalendarChapter::splitTypes() const {
    return context().settings.calendarSplitTypes.value_or(std::vector<SplitType>{defaultSplitType});
}

std::vector<CustodyEventType> CalendarChapter::eventTypes() const {
    std::vector<CustodyEventType> types;
    const auto deselected =
        context().settings.deselectedCalendarEventTypes.value_or(std::vector<CustodyEventType>{});
    for (const auto type : supportedEventTypes()) {
        if (!contains(deselected, type)) {
            types.push_back(type);
        }
    }
    return types;
}

bool CalendarChapter::isSplitByCaregiver() const {
    const auto types = splitTypes();
    return std::find(types.begin(), types.end(), SplitType::caregiver) != types.end();
}

std::optional<QString> CalendarChapter::chapterTitle(const ReportSpan&) const {
    return localized(layout() == StatusBasedLayout::schedule ? QStringLiteral("CUSTODY SCHEDULE")
                                                             : QStringLiteral("CUSTODY CALENDAR"));
}

QList<ReportSpan> CalendarChapter::subspans() const {
    auto types = splitTypes();
    ReportSpan copy = span();
    const auto kids = ::children(toVector(copy.beneficiaries));
    copy.beneficiaries = QList<CustodyPerson>(kids.begin(), kids.end());
    if (copy.beneficiaries.isEmpty()) {
        return {};
    }
    if (weeklyIntervals(span().dateInterval, false, span().calendar).size() >= 7) {
        types.insert(types.begin(), SplitType::month);
    }
    return copy.split(types);
}

QList<ReportSection> CalendarChapter::sections(const ReportSpan& subspan) const {
    auto calendar = makeCalendarContainer(subspan);
    if (!calendar) {
        return {};
    }
    QList<ReportSection> result = {calendarSection(std::move(calendar))};
    if (auto table = tableSection(subspan)) {
        result.append(std::move(*table));
    }
    return result;
}

ReportSection CalendarChapter::calendarSection(
    std::shared_ptr<RenderableCalendarContainer> calendar) const {
    ReportRow row;
    row.cells = {cellOf(QStringLiteral("calendar"), std::move(calendar), BorderStyle::none)};
    ReportSection section;
    section.rows = {row};
    section.strechableColumnIDs = {QStringLiteral("calendar")};
    return section;
}

BarLabelStyle CalendarChapter::barLabelStyle(const CustodyEvent& event,
                                             StatusBasedLayout layout) const {
    const bool stored = event.managedObjectID.has_value();
    if (!stored && event.dateFrom == m_fetchInterval.start()) {
        return BarLabelStyle::none;
    }
    if (!stored && event.dateTo == m_fetchInterval.end()) {
        return BarLabelStyle::title;
    }
    if (event.status == CustodyEventStatus::actual && layout == StatusBasedLayout::comparison) {
        return stored ? BarLabelStyle::titleAndDeviation : BarLabelStyle::titleAndPrimaryValue;
    }
    if (event.type == CustodyEventType::care || event.type == CustodyEventType::call) {
        return BarLabelStyle::titleAndPrimaryValue;
    }
    return BarLabelStyle::title;
}

std::shared_ptr<RenderableCalendarContainer> CalendarChapter::makeCalendarContainer(
    const ReportSpan& subspan) const {
    const auto weeks = weeklyIntervals(subspan.dateInterval, false, subspan.calendar);
    const auto mode =
        weeks.size() <= 6 ? CalendarSpanMode::automatic : CalendarSpanMode::fixed6Weeks;
    CalendarSpan pageSpan(subspan.calendar, mode, subspan.dateInterval, false);
    std::vector<CalendarEntryPtr> entries;
    const DateInterval content = pageSpan.contentDateInterval;
    ReportSpan working = subspan;
    working.dateInterval = content;
    const bool byCaregiver = isSplitByCaregiver();
    const auto role = byCaregiver ? CustodyPersonRole::beneficiary : CustodyPersonRole::caregiver;
    const auto colorPersons = toVector(byCaregiver ? working.beneficiaries : working.caregivers);
    const auto layoutType = layout();
    const auto append = [&](CalendarEntryPtr entry) {
        if (entry) {
            entries.push_back(std::move(entry));
        }
    };
    if (layoutType != StatusBasedLayout::actual) {
        const auto selection = layoutType == StatusBasedLayout::comparison
                                   ? CalendarEntry::SelectionStyle::disabled
                                   : CalendarEntry::SelectionStyle::none;
        for (const std::size_t index : m_scheduledByPlannedDate.candidates(content)) {
            const CustodyEvent& event = m_scheduled[index];
            if (working.includes(event, true)) {
                append(CalendarEntry::initFromCustodyEvent(
                    event, event.barColors(role, colorPersons), selection,
                    barLabelStyle(event, layoutType), 0));
            }
        }
    }
    if (layoutType != StatusBasedLayout::schedule) {
        for (const std::size_t index : m_actualByDate.candidates(content)) {
            const CustodyEvent& event = m_actual[index];
            if (event.status != CustodyEventStatus::canceled && working.includes(event, false)) {
                append(CalendarEntry::initFromCustodyEvent(
                    event, event.barColors(role, colorPersons), CalendarEntry::SelectionStyle::none,
                    barLabelStyle(event, layoutType), 1));
            }
        }
    }
    const auto& settings = context().settings;
    const bool holidaysOff = settings.calendarHolidaysOffOrDefault();
    const QStringList hidden = SettingsStore::standard().stringArrayInDictionary(
        settingskeys::deselectedCalendarIdentifiers.entry, settingskeys::deviceEventStoreSettings);
    const QStringList chosen = settings.otherEventsCalendarIdentifiersOrDefault();
    for (const auto& deviceEvent : m_deviceEvents) {
        const auto& platformEvent = deviceEvent.eventKitEvent;
        // Closed: an event that only touches the page still shares an instant.
        if (!platformEvent || !platformEvent->calendar ||
            !deviceEvent.dateInterval.intersects(content)) {
            continue;
        }
        const QString calendarIdentifier = platformEvent->calendar->calendarIdentifier;
        const bool shown = deviceEvent.isHoliday
                               ? !holidaysOff && !hidden.contains(calendarIdentifier)
                               : chosen.contains(calendarIdentifier);
        if (shown) {
            append(CalendarEntry::initFromDeviceEvent(
                deviceEvent, CalendarEntry::SelectionStyle::none, BarLabelStyle::title, 0));
        }
    }
    if (!holidaysOff && InternalHolidayStore::isBuiltInCalendarOn() && m_internalHolidayStore) {
        for (auto& entry :
             m_internalHolidayStore->holidayEntries(content, foundation::Calendar::current())) {
            append(std::move(entry));
        }
    }
    const DateInterval scope = pageSpan.scopeDateInterval;
    const auto& contentTypes = contentEntryTypes();
    const bool drawable = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
        return std::find(contentTypes.begin(), contentTypes.end(), entry->entryType) !=
                   contentTypes.end() &&
               isOverlapping(scope, entry->dateInterval);
    });
    if (!drawable) {
        return nullptr;
    }
    if (!m_pageLayout) {
        m_pageLayout = RenderableCalendarContainer::reportPageLayout();
    }
    return RenderableCalendarContainer::makeReportPage(pageSpan, std::move(entries), m_pageLayout);
}

std::optional<ReportSection> CalendarChapter::tableSection(const ReportSpan& subspan) const {
    QList<ReportRow> rows;
    const auto layoutType = layout();
    const auto kids = ::children(toVector(subspan.beneficiaries));
    // The figures count only events that overlap the sub-span: the rows are
    // given those, in their order, instead of the whole period's.
    const auto near = [&](const std::vector<CustodyEvent>& events, const EventsByDate& byDate) {
        std::vector<CustodyEvent> result;
        for (const std::size_t index : byDate.candidates(subspan.dateInterval)) {
            result.push_back(events[index]);
        }
        return result;
    };
    const std::vector<CustodyEvent> scheduled = layoutType != StatusBasedLayout::actual
                                                    ? near(m_scheduled, m_scheduledByDate)
                                                    : std::vector<CustodyEvent>{};
    const std::vector<CustodyEvent> actual = layoutType != StatusBasedLayout::schedule
                                                 ? near(m_actual, m_actualByDate)
                                                 : std::vector<CustodyEvent>{};
    for (const auto& caregiver : subspan.caregivers) {
        for (const auto& child : kids) {
            if (layoutType != StatusBasedLayout::actual) {
                if (auto row =
                        makeTableRow(caregiver, child, subspan.dateInterval, scheduled, true)) {
                    rows.append(std::move(*row));
                }
            }
            if (layoutType != StatusBasedLayout::schedule) {
                if (auto row =
                        makeTableRow(caregiver, child, subspan.dateInterval, actual, false)) {
                    rows.append(std::move(*row));
                }
            }
        }
    }
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const auto types = eventTypes();
    ReportRow header;
    header.isHeaderRow = true;
    const auto addHeaders = [&](const auto& columns) {
        for (const TableColumn& column : columns) {
            const QString title =
                *column.header ? localized(QString::fromLatin1(column.header)) : QString();
            header.cells.append(cellOf(
                QString::fromLatin1(column.id),
                RenderableText::make(reportText(ReportTextStyle::style10, aligned(column.alignment),
                                                std::nullopt, std::nullopt, title)),
                BorderStyle::basicMedium));
        }
    };
    addHeaders(personColumns);
    if (contains(types, CustodyEventType::care)) {
        addHeaders(careColumns);
    }
    if (contains(types, CustodyEventType::call)) {
        addHeaders(callColumns);
    }
    rows.prepend(header);
    ReportSection section;
    section.rows = std::move(rows);
    section.strechableColumnIDs = {QStringLiteral("color"),
                                   QStringLiteral("caregiver"),
                                   QStringLiteral("beneficiary"),
                                   QStringLiteral("status"),
                                   QStringLiteral("careTimeSeparator"),
                                   QStringLiteral("careNightsSeparator"),
                                   QStringLiteral("callSeparator")};
    return section;
}

std::optional<ReportRow> CalendarChapter::makeTableRow(const CustodyPerson& caregiver,
                                                       const CustodyPerson& child,
                                                       const DateInterval& interval,
                                                       const std::vector<CustodyEvent>& events,
                                                       bool asScheduled) const {
    const auto care =
        CustodyStat::stats(caregiver, child, CustodyEventType::care, interval, events);
    const auto calls =
        CustodyStat::stats(caregiver, child, CustodyEventType::call, interval, events);
    const auto careCount = custodyStatIntegerValue(care, CustodyStatType::eventCount);
    const auto callCount = custodyStatIntegerValue(calls, CustodyStatType::eventCount);
    if (!careCount || !callCount || *careCount + *callCount < 1) {
        return std::nullopt;
    }
    const auto status = asScheduled ? CustodyEventStatus::planned : CustodyEventStatus::actual;
    ReportRow row;
    row.verticalAlignment = VerticalAlignment::center;
    const auto addText = [&](const char* id, text::TextAlignment alignment, const QString& text) {
        row.cells.append(
            cellOf(QString::fromLatin1(id),
                   RenderableText::make(reportText(ReportTextStyle::style8, aligned(alignment),
                                                   status, std::nullopt, text)),
                   BorderStyle::basic));
    };
    const CustodyPerson& colorPerson = isSplitByCaregiver() ? child : caregiver;
    row.cells.append(cellOf(QStringLiteral("color"),
                            std::make_shared<RenderablePersonDrawing>(
                                colorPerson, 10,
                                asScheduled ? RenderablePersonDrawing::DrawingStyle::squareLight
                                            : RenderablePersonDrawing::DrawingStyle::square),
                            BorderStyle::basic));
    const auto left = text::TextAlignment::left;
    const auto right = text::TextAlignment::right;
    addText("caregiver", left, caregiver.name);
    addText("beneficiary", left, child.name);
    addText("status", left,
            localized(asScheduled ? QStringLiteral("SCHEDULE") : QStringLiteral("ACTUAL")));
    const auto types = eventTypes();
    if (contains(types, CustodyEventType::care)) {
        const auto minutes = custodyStatIntegerValue(care, CustodyStatType::totalDurationMinutes);
        addText("careTimeSeparator", right, QString());
        addText("careDuration", right,
                minutes ? CustodyStat::durationText(*minutes) : QStringLiteral("-"));
        addText("careTimeshare", right,
                percentText(care, CustodyStatType::timesharePercentage, m_timeshareFormatter));
        addText("careNightsSeparator", right, QString());
        addText("careOvernights", right, nightsText(care).value_or(QStringLiteral("-")));
        addText("careNightshare", right,
                percentText(care, CustodyStatType::nightsharePercentage, m_nightshareFormatter));
    }
    if (contains(types, CustodyEventType::call)) {
        const auto minutes = custodyStatIntegerValue(calls, CustodyStatType::totalDurationMinutes);
        addText("callSeparator", right, QString());
        addText("callDuration", right,
                minutes ? CustodyStat::durationText(*minutes) : QStringLiteral("-"));
    }
    return row;
}
