/*
 * Builds the custody summary chapter. The constructor decides whether the span lies in one
 * calendar year and sets up the row date and percentage formatters. It then fetches the schedule,
 * the actual record or both, as the layout requires, and setFetchedEvents filters them by the
 * selected types and the span. For each caregiver and beneficiary subspan, sections builds one
 * table per selected type and per side (scheduled, actual), each topped by a heading row with that
 * side's stats, and collects those stats by type. In the comparison layout comparisonSection turns
 * the collected stats into a table that is placed before all the others.
 */
#include "report/StatementChapter.h"

#include "report/ReportDeviationText.h"
#include "report/ReportEvents.h"
#include "report/ReportText.h"

#include "core/AmountText.h"
#include "core/CustodyEventType.h"
#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"

#include "platform/foundation/Calendar.h"

#include <algorithm>
#include <cmath>

namespace {

using text::AttributedText;
using text::LineBreakMode;
using text::ParagraphStyle;
using text::TextAlignment;

// Left text wraps onto more lines. Right and centered text truncate at the tail, so an over-long
// value is cut instead of making the row taller.
const ParagraphStyle leftStyle{TextAlignment::left, LineBreakMode::wordWrapping};
const ParagraphStyle rightStyle{TextAlignment::right, LineBreakMode::truncatingTail};
const ParagraphStyle centeredStyle{TextAlignment::center, LineBreakMode::truncatingTail};
// The comparison table wraps its values.
const ParagraphStyle rightWrappingStyle{TextAlignment::right, LineBreakMode::wordWrapping};

// Used in two places: as the "was scheduled" mark in actual tables, and as the deviation text when
// actual equals scheduled.
const QString checkMark = QStringLiteral("\u2713");

// Wrapper over reportText that passes no extra run attributes, so call sites give only the style,
// paragraph, status and string.
AttributedText styled(ReportTextStyle style, const ParagraphStyle& paragraph,
                      std::optional<CustodyEventStatus> status, const QString& string) {
    return reportText(style, paragraph, status, std::nullopt, string);
}

// Adds one renderable per text, in list order; the texts are moved out of the by-value list.
// Without a background the cell's backgroundColor stays unset.
ReportCell cellOf(const QString& columnID, QList<AttributedText> texts, BorderStyle border,
                  std::optional<QColor> background = std::nullopt) {
    ReportCell cell;
    cell.columnID = columnID;
    for (AttributedText& text : texts) {
        cell.content.append(RenderableText::make(std::move(text)));
    }
    cell.borderStyle = border;
    cell.backgroundColor = background;
    return cell;
}

// Table header rows pass true for both keepWithNext and isHeaderRow. Data rows keep the false
// defaults.
ReportRow rowOf(QList<ReportCell> cells, VerticalAlignment alignment, bool keepWithNext = false,
                bool isHeaderRow = false) {
    ReportRow row;
    row.cells = std::move(cells);
    row.verticalAlignment = alignment;
    row.keepWithNext = keepWithNext;
    row.isHeaderRow = isHeaderRow;
    return row;
}

// Status used to style a whole side's heading and notes: the scheduled side draws as planned and
// the actual side as actual, whatever each event's own status is.
CustodyEventStatus sectionStatus(bool asScheduled) {
    return asScheduled ? CustodyEventStatus::planned : CustodyEventStatus::actual;
}

// Linear search; the type lists hold only a few entries.
bool contains(const std::vector<CustodyEventType>& types, CustodyEventType type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Percent style with a fixed number of fraction digits. Callers divide by 100 because the stats
// hold percent units while the formatter takes a fraction: a timeshare of 37.5 becomes 0.375 and
// is shown with two fraction digits.
foundation::NumberFormatter percentFormatter(int fractionDigits) {
    foundation::NumberFormatter formatter;
    formatter.setNumberStyle(foundation::NumberFormatter::Style::percent);
    formatter.setMinimumFractionDigits(fractionDigits);
    formatter.setMaximumFractionDigits(fractionDigits);
    return formatter;
}

// When amountText yields nothing, the cell gets an empty string and shows blank.
QString amountOrEmpty(const foundation::Decimal& amount) {
    return amountText(amount).value_or(QString());
}

}  // namespace

// Built once, on the first call, as a function-local static.
const std::vector<CustodyEventType>& StatementChapter::eventTypes() {
    static const std::vector<CustodyEventType> types = {
        CustodyEventType::care, CustodyEventType::call, CustodyEventType::expense,
        CustodyEventType::memo};
    return types;
}

// comparisonSection produces no rows for a type missing from this map.
const std::map<CustodyEventType, std::vector<CustodyStatType>>&
StatementChapter::comparisonMeasures() {
    static const std::map<CustodyEventType, std::vector<CustodyStatType>> measures = {
        {CustodyEventType::care,
         {CustodyStatType::totalDurationMinutes, CustodyStatType::timesharePercentage,
          CustodyStatType::overnightsCount, CustodyStatType::nightsharePercentage}},
        {CustodyEventType::call, {CustodyStatType::totalDurationMinutes}},
        {CustodyEventType::expense, {CustodyStatType::totalAmount}},
    };
    return measures;
}

// The timeshare is shown with two fraction digits and the nightshare with one, both in the
// headings and in the comparison table.
StatementChapter::StatementChapter(ReportRenderContext context, ReportSpan span)
    : ReportChapter(std::move(context), std::move(span)),
      m_timesharePercentageFormatter(percentFormatter(2)),
      m_nightsharePercentageFormatter(percentFormatter(1)) {
    // The interval's end is stepped back to the start of the previous day before taking its year.
    // An interval running from one first of January to the next therefore counts as lying in one
    // year.
    const foundation::DateInterval& interval = this->span().dateInterval;
    const foundation::Calendar calendar = foundation::Calendar::current();
    const std::optional<int> firstYear = year(interval.start());
    const auto lastDay = startOfPreviousDay(interval.end(), calendar);
    const std::optional<int> lastYear = lastDay ? year(*lastDay) : std::nullopt;
    // If either year cannot be computed, m_spanInOneYear is false and every row date carries its
    // year.
    m_spanInOneYear = firstYear && firstYear == lastYear;
    m_spanYear = m_spanInOneYear ? firstYear : std::nullopt;
    // Weekday, day and abbreviated month, with a second form that adds the year. Times use the
    // short style with no date part.
    m_rowDateFormatter.setLocalizedDateFormatFromTemplate(QStringLiteral("EdMMM"));
    m_rowDateWithYearFormatter.setLocalizedDateFormatFromTemplate(QStringLiteral("EdMMM yyyy"));
    m_rowTimeFormatter.setDateStyle(foundation::DateFormatter::Style::noStyle);
    m_rowTimeFormatter.setTimeStyle(foundation::DateFormatter::Style::shortStyle);
    m_rowTimeFormatter.setFormattingContext(foundation::DateFormatter::Context::listItem);

    // Only the sides the layout shows are read from the store; the other side gets an empty
    // vector. setFetchedEvents checks the layout again itself.
    objectstore::ManagedObjectContext* store = this->context().managedObjectContext;
    const StatusBasedLayout chosen = layout();
    setFetchedEvents(chosen != StatusBasedLayout::actual
                         ? reportevents::fetchSchedule(interval, std::nullopt, store)
                         : std::vector<CustodyEvent>{},
                     chosen != StatusBasedLayout::schedule
                         ? reportevents::fetchActual(interval, std::nullopt, store)
                         : std::vector<CustodyEvent>{});
}

// The setting wins when present; otherwise defaultLayout (comparison) applies.
StatusBasedLayout StatementChapter::layout() const {
    return context().settings.statementLayout.value_or(defaultLayout);
}

// Both lists are cleared first, so a repeated call replaces the events instead of adding to them.
// Scheduled events are converted by asScheduled before filtering and tested against the span as
// scheduled (true); actual events are tested as actual (false).
void StatementChapter::setFetchedEvents(std::vector<CustodyEvent> schedule,
                                        std::vector<CustodyEvent> actual) {
    const std::vector<CustodyEventType> types = context().settings.selectedStatementEventTypes();
    const StatusBasedLayout chosen = layout();
    m_scheduled.clear();
    m_actual.clear();
    if (chosen != StatusBasedLayout::actual) {
        for (CustodyEvent& event : reportevents::asScheduled(std::move(schedule))) {
            if (contains(types, event.type) && span().includes(event, true)) {
                m_scheduled.push_back(std::move(event));
            }
        }
    }
    if (chosen != StatusBasedLayout::schedule) {
        // With the planned-off setting on, planned events are dropped from the actual side before
        // the type and span checks.
        const bool plannedOff = context().settings.plannedOffOrDefault();
        for (CustodyEvent& event : actual) {
            if (plannedOff && isPlanned(event.status)) {
                continue;
            }
            if (contains(types, event.type) && span().includes(event, false)) {
                m_actual.push_back(std::move(event));
            }
        }
    }
}

// One subspan per split by caregiver and beneficiary. sections rejects any subspan that does not
// hold exactly one of each.
QList<ReportSpan> StatementChapter::subspans() const {
    return span().split({SplitType::caregiver, SplitType::beneficiary});
}

std::optional<QString> StatementChapter::chapterTitle(const ReportSpan&) const {
    return localized(QStringLiteral("CUSTODY SUMMARY"));
}

// Takes events of one type that fall in the subspan from the scheduled or the actual list.
// Canceled actual events are left out only in the actual-only layout and kept in the comparison
// layout. The stable sort orders events by start, and events with equal starts keep their fetched
// order.
std::vector<CustodyEvent> StatementChapter::tableEvents(CustodyEventType type,
                                                        const ReportSpan& subspan,
                                                        bool asScheduled) const {
    std::vector<CustodyEvent> events;
    for (const CustodyEvent& event : asScheduled ? m_scheduled : m_actual) {
        if (event.type != type || !subspan.includes(event, asScheduled)) {
            continue;
        }
        if (!asScheduled && layout() == StatusBasedLayout::actual &&
            event.status == CustodyEventStatus::canceled) {
            continue;
        }
        events.push_back(event);
    }
    std::stable_sort(
        events.begin(), events.end(),
        [](const CustodyEvent& a, const CustodyEvent& b) { return a.dateFrom < b.dateFrom; });
    return events;
}

QList<ReportSection> StatementChapter::sections(const ReportSpan& subspan) const {
    // Stats are computed per caregiver and beneficiary pair, so a subspan with any other count is
    // logged and yields no sections.
    if (subspan.caregivers.size() != 1) {
        LOG_ERROR(QStringLiteral("Expected exactly one caregiver"),
                  QStringLiteral("sections(subspan:)"));
        return {};
    }
    if (subspan.beneficiaries.size() != 1) {
        LOG_ERROR(QStringLiteral("Expected exactly one beneficiaries"),
                  QStringLiteral("sections(subspan:)"));
        return {};
    }
    const CustodyPerson& caregiver = subspan.caregivers.first();
    const CustodyPerson& beneficiary = subspan.beneficiaries.first();
    StatsByType scheduledStats;
    StatsByType actualStats;
    QList<ReportSection> result;
    const StatusBasedLayout chosen = layout();
    // Per selected type, the scheduled side comes before the actual side; a side the layout leaves
    // out is skipped.
    for (CustodyEventType type : context().settings.selectedStatementEventTypes()) {
        for (const bool asScheduled : {true, false}) {
            if (asScheduled ? chosen == StatusBasedLayout::actual
                            : chosen == StatusBasedLayout::schedule) {
                continue;
            }
            // Stats are computed and stored for a side even when it has no events, so
            // comparisonSection finds entries for both sides and reads missing values as zero.
            const std::vector<CustodyEvent> events = tableEvents(type, subspan, asScheduled);
            std::vector<CustodyStat> stats =
                CustodyStat::stats(caregiver, beneficiary, type, subspan.dateInterval, events);
            QList<ReportRow> rows = eventTypeSection(type, events, subspan, asScheduled);
            // eventTypeSection returns no rows for an empty event list, so a type without events
            // gets no table and no lone heading.
            if (!rows.isEmpty()) {
                rows.prepend(headingRow(type, stats, asScheduled));
                ReportSection section;
                section.rows = rows;
                // The title column is fixed at 100 and the heading title at 250; the listed
                // columns may stretch.
                section.fixedCellWidthByColumnID = {{QStringLiteral("title"), 100},
                                                    {QStringLiteral("headerRowTitle"), 250}};
                section.strechableColumnIDs = {QStringLiteral("title"),
                                               QStringLiteral("headerRowTitle"),
                                               QStringLiteral("headerRowSecondaryValue1"),
                                               QStringLiteral("headerRowSecondaryValue2"),
                                               QStringLiteral("headerRowMainValue")};
                result.append(section);
            }
            (asScheduled ? scheduledStats : actualStats)[type] = std::move(stats);
        }
    }
    // The comparison table becomes the chapter's first section, ahead of the per-type tables.
    if (auto comparison = comparisonSection(scheduledStats, actualStats)) {
        result.prepend(*comparison);
    }
    return result;
}

QString StatementChapter::rowDateTimeText(foundation::Date date) const {
    // Within a span of one year the year is left out, except for a date
    // outside that year (an event that began before the span or ends after).
    const bool withYear = !m_spanInOneYear || year(date) != m_spanYear;
    // The day part and the time are joined with a comma and a space.
    const QString day =
        withYear ? m_rowDateWithYearFormatter.string(date) : m_rowDateFormatter.string(date);
    return day + QStringLiteral(", ") + m_rowTimeFormatter.string(date);
}

QList<ReportRow> StatementChapter::eventTypeSection(CustodyEventType type,
                                                    const std::vector<CustodyEvent>& events,
                                                    const ReportSpan& subspan,
                                                    bool asScheduled) const {
    if (events.empty()) {
        return {};
    }
    const StatusBasedLayout chosen = layout();
    // The isScheduled column appears only in actual tables of the comparison layout. Column
    // presence by type: duration for care and call, nights only for care, amount only for expense,
    // end date only for care. The header cells are appended in the same order as the data cells
    // below.
    const bool showsScheduled = !asScheduled && chosen == StatusBasedLayout::comparison;
    const bool hasDuration = type == CustodyEventType::care || type == CustodyEventType::call;
    const bool isCare = type == CustodyEventType::care;
    const bool isExpense = type == CustodyEventType::expense;
    const bool notesOff = context().settings.statementNotesOffOrDefault();
    const auto style8 = [](const ParagraphStyle& paragraph,
                           std::optional<CustodyEventStatus> status, const QString& string) {
        return styled(ReportTextStyle::style8, paragraph, status, string);
    };

    QList<ReportRow> rows;
    {
        const auto header = [](const QString& text, const ParagraphStyle& paragraph) {
            return styled(ReportTextStyle::style10, paragraph, std::nullopt, text);
        };
        QList<ReportCell> cells;
        const auto add = [&](const char* column, const QString& key, const ParagraphStyle& p) {
            cells.append(cellOf(QString::fromLatin1(column), {header(localized(key), p)},
                                BorderStyle::basicMedium));
        };
        add("title", QStringLiteral("TITLE"), leftStyle);
        if (showsScheduled) {
            add("isScheduled", QStringLiteral("SCHEDULED"), centeredStyle);
        }
        if (hasDuration) {
            add("duration", QStringLiteral("DURATION"), rightStyle);
        }
        if (isCare) {
            add("overnights", QStringLiteral("NIGHTS"), rightStyle);
        }
        if (isExpense) {
            add("amount", QStringLiteral("AMOUNT"), rightStyle);
        }
        cells.append(cellOf(QStringLiteral("dateFrom"),
                            {header(startDateRowTitle(type, asScheduled), rightStyle)},
                            BorderStyle::basicMedium));
        if (isCare) {
            // The end column reads TO on the scheduled side and ENDED on the actual side.
            add("dateTo", asScheduled ? QStringLiteral("TO") : QStringLiteral("ENDED"), rightStyle);
        }
        // Marked as header and kept with the next row, so the column titles are not left alone at
        // the bottom of a page.
        rows.append(rowOf(cells, VerticalAlignment::center, true, true));
    }

    for (const CustodyEvent& event : events) {
        QList<ReportCell> cells;
        QList<AttributedText> title = {style8(leftStyle, event.status, event.title)};
        // Deviation notes are added under the title only in the comparison layout.
        if (chosen == StatusBasedLayout::comparison) {
            if (auto annotation = deviationAnnotation(event, subspan, leftStyle)) {
                title.append(*annotation);
            }
        }
        // Notes are shown unless turned off, but never in the scheduled table of the comparison
        // layout. They are folded to one line and styled with the side's status.
        if (!notesOff && !(asScheduled && chosen == StatusBasedLayout::comparison) &&
            !event.notes.isEmpty()) {
            title.append(styled(ReportTextStyle::style9, leftStyle, sectionStatus(asScheduled),
                                strings::singleLineSanitized(event.notes)));
        }
        cells.append(cellOf(QStringLiteral("title"), title, BorderStyle::basic));
        if (showsScheduled) {
            // The mark depends on whether the event's status is among scheduledStatuses(); it is
            // always styled as actual.
            const auto& scheduled = scheduledStatuses();
            const bool wasScheduled =
                std::find(scheduled.begin(), scheduled.end(), event.status) != scheduled.end();
            cells.append(cellOf(QStringLiteral("isScheduled"),
                                {style8(centeredStyle, CustodyEventStatus::actual,
                                        wasScheduled ? checkMark : QStringLiteral("-"))},
                                BorderStyle::basic));
        }
        // Duration and nights count only the part of the event inside the subspan. A 10-hour care
        // event with 4 hours inside shows 4 hours, and an event with no overlap gets blank cells.
        const std::optional<foundation::DateInterval> part =
            event.dateInterval().intersection(subspan.dateInterval);
        if (hasDuration) {
            cells.append(cellOf(QStringLiteral("duration"),
                                {style8(rightStyle, event.status,
                                        part ? hoursAndMinutesTextOrZero(*part) : QString())},
                                BorderStyle::basic));
        }
        if (isCare) {
            cells.append(cellOf(QStringLiteral("overnights"),
                                {style8(rightStyle, event.status,
                                        part ? QString::number(nights(*part)) + QLatin1Char(' ') +
                                                   localized(QStringLiteral("NIGHT SYMBOL"))
                                             : QString())},
                                BorderStyle::basic));
        }
        if (isExpense) {
            // The amount is split evenly among the beneficiaries, so 90 with three beneficiaries
            // shows 30. With no beneficiaries a default Decimal is shown.
            const foundation::Decimal share =
                event.beneficiaries.isEmpty()
                    ? foundation::Decimal()
                    : event.amount /
                          foundation::Decimal(static_cast<long long>(event.beneficiaries.size()));
            cells.append(cellOf(QStringLiteral("amount"),
                                {style8(rightStyle, event.status, amountOrEmpty(share))},
                                BorderStyle::basic));
        }
        // Start and end are the event's own dates, not clipped to the subspan. They may lie
        // outside it, which is why rowDateTimeText adds the year for dates outside the span's
        // year.
        cells.append(cellOf(QStringLiteral("dateFrom"),
                            {style8(rightStyle, event.status, rowDateTimeText(event.dateFrom))},
                            BorderStyle::basic));
        if (isCare) {
            cells.append(cellOf(QStringLiteral("dateTo"),
                                {style8(rightStyle, event.status, rowDateTimeText(event.dateTo))},
                                BorderStyle::basic));
        }
        rows.append(rowOf(cells, VerticalAlignment::top));
    }
    return rows;
}

// Holds the title and, for care, the timeshare and nights. The main value is the total duration
// for care and call, or the total amount for expense; memos get only a title. A value missing from
// the stats leaves its cell out. The row is kept with the next row so the heading stays with its
// table.
ReportRow StatementChapter::headingRow(CustodyEventType type, const std::vector<CustodyStat>& stats,
                                       bool asScheduled) const {
    const CustodyEventStatus status = sectionStatus(asScheduled);
    const auto text = [&](const ParagraphStyle& paragraph, const QString& string) {
        return styled(ReportTextStyle::style7, paragraph, status, string);
    };
    QList<ReportCell> cells = {
        cellOf(QStringLiteral("headerRowTitle"),
               {text(leftStyle, asScheduled ? scheduleTitle(type) : pluralTitle(type))},
               BorderStyle::basicMedium)};
    if (type == CustodyEventType::care) {
        // The stat is in percent units; dividing by 100 gives the fraction the percent formatter
        // expects.
        if (const auto share = custodyStatValue(stats, CustodyStatType::timesharePercentage)) {
            cells.append(cellOf(
                QStringLiteral("headerRowSecondaryValue1"),
                {text(rightStyle, m_timesharePercentageFormatter.string(share->toDouble() / 100))},
                BorderStyle::basicMedium));
        }
        if (const auto nightsValue = nightsText(stats)) {
            cells.append(cellOf(QStringLiteral("headerRowSecondaryValue2"),
                                {text(rightStyle, *nightsValue)}, BorderStyle::basicMedium));
        }
    }
    std::optional<QString> main;
    if (type == CustodyEventType::care || type == CustodyEventType::call) {
        if (const auto minutes =
                custodyStatIntegerValue(stats, CustodyStatType::totalDurationMinutes)) {
            main = CustodyStat::durationText(*minutes);
        }
    } else if (type == CustodyEventType::expense) {
        if (const auto amount = custodyStatValue(stats, CustodyStatType::totalAmount)) {
            main = amountOrEmpty(*amount);
        }
    }
    if (main) {
        cells.append(cellOf(QStringLiteral("headerRowMainValue"), {text(rightStyle, *main)},
                            BorderStyle::basicMedium));
    }
    return rowOf(cells, VerticalAlignment::bottom, true, false);
}

std::optional<AttributedText> StatementChapter::deviationAnnotation(
    const CustodyEvent& event, const ReportSpan& subspan,
    const ParagraphStyle& paragraphStyle) const {
    // Forwards to reportDeviationText with the caller's paragraph style.
    return reportDeviationText(event, subspan, paragraphStyle);
}

// Only used in the comparison layout. A type is compared only when both sides have stats and the
// type has measures; a missing stat counts as zero. A measure that is zero on both sides is
// skipped, and a type with no remaining rows gets no divider.
std::optional<ReportSection> StatementChapter::comparisonSection(
    const StatsByType& scheduledStats, const StatsByType& actualStats) const {
    if (layout() != StatusBasedLayout::comparison) {
        return std::nullopt;
    }
    const QColor deviationBackground = grey(0.95);
    const QColor typeBackground = grey(0.97);
    QList<ReportRow> rows;
    for (CustodyEventType type : context().settings.selectedStatementEventTypes()) {
        const auto scheduled = scheduledStats.find(type);
        const auto actual = actualStats.find(type);
        const auto measures = comparisonMeasures().find(type);
        if (scheduled == scheduledStats.end() || actual == actualStats.end() ||
            measures == comparisonMeasures().end()) {
            continue;
        }
        QList<ReportRow> measureRows;
        for (CustodyStatType measure : measures->second) {
            const foundation::Decimal s =
                custodyStatValue(scheduled->second, measure).value_or(foundation::Decimal());
            const foundation::Decimal a =
                custodyStatValue(actual->second, measure).value_or(foundation::Decimal());
            if (s.isZero() && a.isZero()) {
                continue;
            }
            // Deviation is actual minus scheduled. For example, 600 scheduled minutes against 540
            // actual gives -60, shown with a minus sign and the text for 60 minutes; a zero
            // deviation shows the check mark.
            const foundation::Decimal d = a - s;
            QList<ReportCell> cells = {
                cellOf(QStringLiteral("comparisonTitle"),
                       {styled(ReportTextStyle::style8, leftStyle, std::nullopt, title(measure))},
                       BorderStyle::basic),
                cellOf(QStringLiteral("comparisonScheduledValue"),
                       {styled(ReportTextStyle::style8, rightWrappingStyle,
                               CustodyEventStatus::planned, statValueText({measure, s}, false))},
                       BorderStyle::basic),
                cellOf(QStringLiteral("comparisonActualValue"),
                       {styled(ReportTextStyle::style8, rightWrappingStyle,
                               CustodyEventStatus::actual, statValueText({measure, a}, false))},
                       BorderStyle::basic),
                cellOf(QStringLiteral("comparisonDeviationValue"),
                       {styled(ReportTextStyle::style8, rightWrappingStyle, std::nullopt,
                               d.isZero() ? checkMark : statValueText({measure, d}, true))},
                       BorderStyle::basic, deviationBackground),
            };
            measureRows.append(rowOf(cells, VerticalAlignment::top));
        }
        if (!measureRows.isEmpty()) {
            // One divider row per type, marked as a header and kept with its measure rows.
            rows.append(rowOf({cellOf(QStringLiteral("divider"),
                                      {styled(ReportTextStyle::style11, leftStyle, std::nullopt,
                                              pluralTitle(type))},
                                      BorderStyle::basic, typeBackground)},
                              VerticalAlignment::top, true, true));
            rows.append(measureRows);
        }
    }
    // Without any measure row there is no comparison section at all, not even the heading.
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const auto header = [](const QString& key, const ParagraphStyle& paragraph) {
        return styled(ReportTextStyle::style10, paragraph, std::nullopt, localized(key));
    };
    // The column header row is prepended first and the title row after it, so the final order is
    // title, column headers, then the type blocks.
    rows.prepend(rowOf(
        {cellOf(QStringLiteral("comparisonTitle"), {header(QStringLiteral("MEASURE"), leftStyle)},
                BorderStyle::basicMedium),
         cellOf(QStringLiteral("comparisonScheduledValue"),
                {header(QStringLiteral("SCHEDULE"), rightWrappingStyle)}, BorderStyle::basicMedium),
         cellOf(QStringLiteral("comparisonActualValue"),
                {header(QStringLiteral("ACTUAL"), rightWrappingStyle)}, BorderStyle::basicMedium),
         cellOf(QStringLiteral("comparisonDeviationValue"),
                {header(QStringLiteral("DEVIATION"), rightWrappingStyle)}, BorderStyle::basicMedium,
                deviationBackground)},
        VerticalAlignment::top, true, true));
    rows.prepend(rowOf({cellOf(QStringLiteral("headerRowTitle"),
                               {styled(ReportTextStyle::style7, leftStyle, std::nullopt,
                                       localized(QStringLiteral("ACTUAL VS. SCHEDULE")))},
                               BorderStyle::basicMedium)},
                       VerticalAlignment::bottom, true, false));
    ReportSection section;
    section.rows = rows;
    section.strechableColumnIDs = {
        QStringLiteral("comparisonTitle"),       QStringLiteral("comparisonScheduledValue"),
        QStringLiteral("comparisonActualValue"), QStringLiteral("comparisonDeviationValue"),
        QStringLiteral("headerRowTitle"),        QStringLiteral("divider")};
    return section;
}

// n is the value rounded to the nearest integer, halves away from zero. It is used for counts,
// durations and hours, while amounts and percentages use the exact Decimal.
QString StatementChapter::statValueText(const CustodyStat& stat, bool isSigned) const {
    const double raw = stat.value.toDouble();
    // Values the statistics never produce (not finite, beyond 64 bits) have
    // no text.
    if (!std::isfinite(raw) || std::fabs(raw) >= 9.2e18) {
        return {};
    }
    std::int64_t n = std::llround(raw);
    foundation::Decimal value = stat.value;
    QString sign;
    // A signed value gets "-" when negative, "+" when positive and no sign when zero. The text
    // itself is built from the magnitude.
    if (isSigned) {
        if (value.isNegative()) {
            sign = QStringLiteral("-");
        } else if (!value.isZero()) {
            sign = QStringLiteral("+");
        }
        value = value.isNegative() ? -value : value;
        // Negating after llround gives the same magnitude as rounding the absolute value, since
        // halves round away from zero either way.
        n = n < 0 ? -n : n;
    }
    QString text;
    switch (stat.type) {
        case CustodyStatType::eventCount:
            text = QString::number(n);
            break;
        case CustodyStatType::totalAmount:
            text = amountOrEmpty(value);
            break;
        case CustodyStatType::totalDurationMinutes:
            text = CustodyStat::durationText(n);
            break;
        case CustodyStatType::totalDurationHours:
            text = QString::number(n) + QLatin1Char('h');
            break;
        case CustodyStatType::overnightsCount:
            text =
                QString::number(n) + QLatin1Char(' ') + localized(QStringLiteral("NIGHT SYMBOL"));
            break;
        case CustodyStatType::timesharePercentage:
            // Percent stats are in percent units, so they are divided by 100 for the percent
            // formatter.
            text = m_timesharePercentageFormatter.string(value.toDouble() / 100);
            break;
        case CustodyStatType::nightsharePercentage:
            text = m_nightsharePercentageFormatter.string(value.toDouble() / 100);
            break;
    }
    // The sign is separated from the text by a thin space, as in "+ 1h" style output.
    return sign.isEmpty() ? text : sign + QStringLiteral("\u2009") + text;
}
