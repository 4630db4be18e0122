#pragma once

// The base of the chapters that list custody events one by one: the
// building blocks of one event's entry, each a text in the report's text
// styles (title line, date line, deviation line, location lines,
// best-interests line, attachments line and the attached photos scaled for
// the page). Pages and pagination are those of ReportChapter; the subclass
// chooses the blocks, their cells and their paragraph style.

#include "report/DistanceFormatter.h"
#include "report/ReportChapter.h"

#include "core/text/AttributedText.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"

#include <QImage>

class ListingChapter : public ReportChapter {
public:
    // The box attached photos are scaled to fit, in points (and pixels).
    static constexpr qreal imageBoxWidth = 640;
    static constexpr qreal imageBoxHeight = 1280;

    ListingChapter(ReportRenderContext context, ReportSpan span);

    const DistanceFormatter& distanceFormatter() const { return m_distanceFormatter; }

    // Title, " (continued)" when the event starts before the sub-span, then
    // after " ∙ " the sub-span's share of an expense's amount, a care's
    // length with nights or a call's length ("0'" without one).
    QString eventTitleText(const CustodyEvent& event, const ReportSpan& subspan) const;
    // The actual dates in words: from and to for care, the start otherwise.
    QString eventDateText(const CustodyEvent& event) const;
    std::optional<text::AttributedText> deviationAttributedText(
        const CustodyEvent& event, const ReportSpan& subspan,
        const text::ParagraphStyle& paragraphStyle) const;
    // The start line, then the end line; lines without a place left out.
    QList<text::AttributedText> dateLocationAttributedTexts(
        const CustodyEvent& event, const text::ParagraphStyle& paragraphStyle) const;
    // The label and address of the actual place (else the planned one), with
    // the green confirmation mark and the red distance note for an actual
    // place; none without a place or an address.
    std::optional<text::AttributedText> dateLocationAttributedText(
        CustodyEventType custodyEventType,
        const std::optional<CustodyDateLocation>& actualDateLocation,
        const std::optional<CustodyDateLocation>& plannedDateLocation,
        const text::ParagraphStyle& paragraphStyle) const;
    std::optional<text::AttributedText> bestInterestsAttributedText(
        const CustodyEvent& event, const text::ParagraphStyle& paragraphStyle) const;
    std::optional<text::AttributedText> attachmentsAttributedText(
        const std::vector<BlobItem>& blobItems, const text::ParagraphStyle& paragraphStyle) const;
    // The pictures of the image attachments, each scaled to fit the image
    // box keeping its aspect ratio (smaller ones enlarged), in order.
    QList<QImage> scaledImages(const std::vector<BlobItem>& blobItems) const;

private:
    DistanceFormatter m_distanceFormatter;
    // Made once per chapter: an ICU format costs far more to make than to use.
    foundation::DateFormatter m_eventDateFormatter;
    foundation::DateFormatter m_eventTimeFormatter;
    foundation::NumberFormatter m_amountFormatter;
};
