#pragma once

// The base of every chapter of the PDF report. A chapter supplies its
// sub-spans, its title and the table sections of each sub-span; the base
// measures the sections, fits them to the page width, places them page by
// page (splitting a section at a page end), frames every page with its
// header and footer and counts the pages against the chapter's budget.
//
// Page geometry, in points from the top left: pages 792 high and 612 wide
// (wider for a sub-span with sections wider than 532), 40-point side and
// 10-point top and bottom margins, a 20-point footer band, a first-page
// header with portraits and four text lines, a one-line continuation header.

#include "report/ReportRenderTypes.h"
#include "report/ReportSpan.h"
#include "report/ReportTable.h"

#include "core/BlobItem.h"
#include "core/CustodyPerson.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/OperationQueue.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class ReportChapter {
public:
    enum class HorizontalAlignment { left, center, right };

    static constexpr qreal pageHeight = 792;
    static constexpr qreal letterPageWidth = 612;
    static constexpr qreal sideMargin = 40;
    static constexpr qreal verticalMargin = 10;
    static constexpr qreal sectionGap = 20;
    static constexpr qreal portraitDimension = 30;

    ReportChapter(ReportRenderContext context, ReportSpan span);
    virtual ~ReportChapter() = default;
    ReportChapter(const ReportChapter&) = delete;
    ReportChapter& operator=(const ReportChapter&) = delete;

    const ReportRenderContext& context() const { return m_context; }
    const ReportSpan& span() const { return m_span; }

    // Attachments of the listed events, read by the renderer after render();
    // chapters add them while they build their sections.
    mutable std::vector<BlobItem> attachments;
    std::optional<int> maxPageCount;
    std::optional<foundation::CancellationFlag> observedOperation;
    foundation::Date generationDate;

    // The light grey of shaded table cells.
    static QColor shadingColor();
    // A grey of the brightness (0 black ... 1 white).
    static QColor grey(qreal brightness);

    // --- What a chapter supplies
    // The span by caregiver, then by beneficiary.
    virtual QList<ReportSpan> subspans() const;
    virtual std::optional<QString> chapterTitle(const ReportSpan& subspan) const;
    // Two filler sections; every real chapter supplies its own.
    virtual QList<ReportSection> sections(const ReportSpan& subspan) const;

    // --- The page frame
    // Begins a page of the size and draws its header and footer; answers the
    // free content rect (empty when no page could be begun).
    virtual QRectF beginPage(QSizeF pageSize, int pageNumber, const ReportSpan& subspan);
    virtual void drawHeader(QRectF& rect, int pageNumber, const ReportSpan& subspan);
    virtual void drawFooter(QRectF& rect, int pageNumber);
    virtual QSizeF drawPortraits(const QList<CustodyPerson>& persons, const QRectF& rect,
                                 HorizontalAlignment alignment, qreal spacing);
    virtual QSizeF drawSection(const ReportSection& section, const QRectF& rect);

    // Paginates the chapter into the context's PDF file; answers the pages
    // begun and the error that stopped it.
    ReportRenderResult render();

    // The sections of one sub-span measured, and stretched to the content
    // width; answers the page width.
    static qreal measure(QList<ReportSection>& sections);

protected:
    bool isCancelled() const { return observedOperation && observedOperation->isCancelled(); }

private:
    void endPage();
    // The header's date texts, formatted once for all the pages that repeat
    // them.
    QString intervalText(const ReportSpan& subspan, ReportSpan::IntervalTextStyle style) const;
    QString asOfText() const;

    struct IntervalFormat {
        foundation::Calendar calendar;
        ReportSpan::IntervalTextStyle style;
        foundation::DateFormatter formatter;
    };

    ReportRenderContext m_context;
    ReportSpan m_span;
    mutable QList<IntervalFormat> m_intervalFormats;
    mutable std::optional<std::pair<foundation::Date, QString>> m_asOfText;
};
