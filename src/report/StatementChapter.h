#pragma once

// The "CUSTODY SUMMARY" chapter: for every pair of one caregiver and one
// child, the events of each selected type as a table (the schedule, the
// actual record or both) with the type's totals in its heading, and in the
// comparison layout a first table setting the schedule's totals against the
// actual ones with their deviation.

#include "report/CustodyStat.h"
#include "report/ReportChapter.h"

#include "core/text/AttributedText.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"

#include <map>

class StatementChapter : public ReportChapter {
public:
    using StatsByType = std::map<CustodyEventType, std::vector<CustodyStat>>;

    static const std::vector<CustodyEventType>& eventTypes();
    static constexpr StatusBasedLayout defaultLayout = StatusBasedLayout::comparison;
    // The measures compared for each type, in row order (none for memos).
    static const std::map<CustodyEventType, std::vector<CustodyStatType>>& comparisonMeasures();

    // Fetches the schedule and the actual record of the span.
    StatementChapter(ReportRenderContext context, ReportSpan span);

    const std::vector<CustodyEvent>& custodyEventsAsScheduled() const { return m_scheduled; }
    const std::vector<CustodyEvent>& custodyEvents() const { return m_actual; }
    // The events as fetched: the schedule is taken in its scheduled form and
    // both are filtered by the layout, the selected types and the span.
    void setFetchedEvents(std::vector<CustodyEvent> schedule, std::vector<CustodyEvent> actual);

    QList<ReportSpan> subspans() const override;
    std::optional<QString> chapterTitle(const ReportSpan& subspan) const override;
    QList<ReportSection> sections(const ReportSpan& subspan) const override;

    // The column header row and one row per event; empty without events.
    virtual QList<ReportRow> eventTypeSection(CustodyEventType type,
                                              const std::vector<CustodyEvent>& events,
                                              const ReportSpan& subspan, bool asScheduled) const;
    // The weekday, day and month (and the year where needed) and the time.
    virtual QString rowDateTimeText(foundation::Date date) const;
    virtual std::optional<ReportSection> comparisonSection(const StatsByType& scheduledStats,
                                                           const StatsByType& actualStats) const;
    virtual QString statValueText(const CustodyStat& stat, bool isSigned) const;

    ReportRow headingRow(CustodyEventType type, const std::vector<CustodyStat>& stats,
                         bool asScheduled) const;
    std::optional<text::AttributedText> deviationAnnotation(
        const CustodyEvent& event, const ReportSpan& subspan,
        const text::ParagraphStyle& paragraphStyle) const;

private:
    StatusBasedLayout layout() const;
    std::vector<CustodyEvent> tableEvents(CustodyEventType type, const ReportSpan& subspan,
                                          bool asScheduled) const;

    std::vector<CustodyEvent> m_scheduled;
    std::vector<CustodyEvent> m_actual;
    foundation::DateFormatter m_rowDateFormatter;
    // The day with its year, for dates outside a span's single year.
    foundation::DateFormatter m_rowDateWithYearFormatter;
    bool m_spanInOneYear = true;
    std::optional<int> m_spanYear;
    foundation::DateFormatter m_rowTimeFormatter;
    foundation::NumberFormatter m_timesharePercentageFormatter;
    foundation::NumberFormatter m_nightsharePercentageFormatter;
};
