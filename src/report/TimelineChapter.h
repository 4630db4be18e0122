#pragma once

// The "CUSTODY JOURNAL" chapter: every custody event of the report period,
// month by month in date order, one row each with the caregiver's square
// and a column of texts (title, persons, dates, deviation, places,
// best-interest factors, notes, link, attachments, photos and, when switched
// on, the last modification). In the best-interests layout the journal is
// repeated once per selected factor with only the events tagged with it.

#include "report/ListingChapter.h"

#include <QUrl>

#include <optional>

class TimelineChapter : public ListingChapter {
public:
    static constexpr qreal mainColumnWidth = 400;
    static constexpr qreal personIndicatorDimension = 10;

    // Fetches every event of the span on its actual dates (no attachments).
    TimelineChapter(ReportRenderContext context, ReportSpan span);

    const std::vector<CustodyEvent>& prefetchedCustodyEvents() const { return m_prefetched; }

    QList<ReportSpan> subspans() const override;
    std::optional<QString> chapterTitle(const ReportSpan& subspan) const override;
    // One section per month of the sub-span that lists an event.
    QList<ReportSection> sections(const ReportSpan& subspan) const override;

    virtual std::optional<ReportSection> monthSection(const ReportSpan& subspan) const;
    // A virtual occurrence's series' modification date, else the event's own.
    virtual std::optional<foundation::Date> lastModificationDate(const CustodyEvent& event) const;
    // The row of the event read again from the store with its attachments;
    // none when it is no longer there.
    virtual std::optional<ReportRow> eventRow(const CustodyEvent& event,
                                              const ReportSpan& subspan) const;

    // The address an event's link text opens: only http, https and mailto
    // addresses become links; other schemes (file, javascript, custom
    // application links …) and invalid texts are printed as plain text.
    static std::optional<QUrl> linkURL(const QString& text);
    // The colour of link texts.
    static QColor linkColor();

private:
    ReportRow monthHeadingRow(const ReportSpan& subspan) const;

    std::vector<CustodyEvent> m_prefetched;
    // Made on first use, for all the rows.
    mutable std::optional<foundation::DateFormatter> m_lastModifiedFormatter;
};
