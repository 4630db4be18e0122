/*
 * Lays a chapter out as PDF pages. Each subspan of the span, split by caregiver and beneficiary,
 * has its sections measured, then drawn page by page, and a section that doesn't fit is split
 * across pages. render drives the sequence: beginPage draws the header and footer and returns the
 * free content rect, then drawSection and moveTop run per section, then endPage closes the page.
 * measure must run first, because drawing relies on the sizes it assigns. intervalText and
 * asOfText cache their strings in mutable members that persist between pages.
 */
#include "report/ReportChapter.h"

#include "report/RenderablePersonDrawing.h"
#include "report/ReportPdfContext.h"
#include "report/ReportText.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "core/UserInterfaceComponent.h"
#include "core/text/GraphicsContext.h"
#include "core/text/TextFonts.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Environment.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

using text::AttributedText;
using text::LineBreakMode;
using text::ParagraphStyle;
using text::TextAlignment;
using text::TextRunAttributes;

// The footer band is 20 high, but 30 is taken from the content, which leaves 10 above the band.
// The continuation header uses its band and height the same way.
constexpr qreal footerBand = 20;
constexpr qreal footerHeight = 30;
constexpr qreal continuationBand = 20;
constexpr qreal continuationHeight = 30;

// Moves the top edge down and keeps the height non-negative. For example, top 50, height 100 and
// amount 30 give top 80, height 70, while an amount of 120 gives top 170, height 0.
void moveTop(QRectF& rect, qreal amount) {
    const qreal height = std::max<qreal>(0, rect.height() - amount);
    rect.setTop(rect.top() + amount);
    rect.setHeight(height);
}

// Builds a single-run text from a font looked up by name and size, a colour, an alignment and a
// line-break mode.
AttributedText frameText(const QString& string, const char* fontName, qreal size,
                         const QColor& color, TextAlignment alignment, LineBreakMode lineBreak) {
    TextRunAttributes attributes;
    attributes.font = text::fontNamed(QString::fromLatin1(fontName), size);
    attributes.foregroundColor = color;
    attributes.paragraphStyle = ParagraphStyle{alignment, lineBreak};
    return AttributedText(string, attributes);
}

std::vector<CustodyPerson> toVector(const QList<CustodyPerson>& persons) {
    return {persons.begin(), persons.end()};
}

QString asOfText(foundation::Date date) {
    return localized(
        QStringLiteral("AS OF [DATE]"),
        {{QStringLiteral("[DATE]"), foundation::DateFormatter::localizedString(
                                        date, foundation::DateFormatter::Style::longStyle,
                                        foundation::DateFormatter::Style::noStyle)}});
}

// std::round rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
qreal roundedHalfAway(qreal value) { return std::round(value); }

// Builds a section of at least one row and one column, with colours drawn at random on each call.
// Column 1 has a fixed width and, together with column 2, can stretch. Each cell holds four
// loremIpsum paragraphs, the first in the medium face, with length 250 in column 1 and 5
// elsewhere.
ReportSection placeholderSection(int rowCount, int columnCount, qreal fixedWidth) {
    auto& random = *QRandomGenerator::global();
    const auto randomColor = [&random] {
        return QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256));
    };
    ReportSection section;
    section.fixedCellWidthByColumnID.insert(QStringLiteral("1"), fixedWidth);
    section.strechableColumnIDs = {QStringLiteral("1"), QStringLiteral("2")};
    section.backgroundColor = randomColor();
    for (int r = 1; r <= std::max(1, rowCount); ++r) {
        ReportRow row;
        row.backgroundColor = randomColor();
        row.verticalAlignment = VerticalAlignment::center;
        for (int c = 1; c <= std::max(1, columnCount); ++c) {
            ReportCell cell;
            cell.columnID = QString::number(c);
            cell.borderStyle = BorderStyle::basic;
            cell.backgroundColor = randomColor();
            for (int i = 0; i < 4; ++i) {
                cell.content.append(RenderableText::make(
                    frameText(strings::loremIpsum(c == 1 ? 250 : 5),
                              i == 0 ? "HelveticaNeue-Medium" : "Helvetica Neue", 9, Qt::black,
                              TextAlignment::left, LineBreakMode::wordWrapping)));
            }
            row.cells.append(cell);
        }
        section.rows.append(row);
    }
    return section;
}

}  // namespace

ReportChapter::ReportChapter(ReportRenderContext context, ReportSpan span)
    : generationDate(foundation::now()), m_context(std::move(context)), m_span(std::move(span)) {}

// Zero saturation makes any hue grey; brightness runs from 0 (black) to 1 (white).
QColor ReportChapter::grey(qreal brightness) {
    return QColor::fromHsvF(0, 0, static_cast<float>(brightness), 1);
}

QColor ReportChapter::shadingColor() {
    // The colour is computed once, on the first call, and reused after that.
    static const QColor color = grey(0.95);
    return color;
}

QList<ReportSpan> ReportChapter::subspans() const {
    // Each subspan becomes one run of pages with its own header and its own page numbering.
    return m_span.split({SplitType::caregiver, SplitType::beneficiary});
}

std::optional<QString> ReportChapter::chapterTitle(const ReportSpan&) const {
    return strings::loremIpsum(3);
}

QList<ReportSection> ReportChapter::sections(const ReportSpan&) const {
    return {placeholderSection(2, 5, 100), placeholderSection(2, 4, 100)};
}

// Returns an empty rect when there is no PDF context or the page can't start. Otherwise the
// margins are removed, each clamped at zero, and the header and footer then shrink the rect to the
// space left for sections.
QRectF ReportChapter::beginPage(QSizeF pageSize, int pageNumber, const ReportSpan& subspan) {
    ReportPdfContext* pdf = m_context.cgContext;
    if (!pdf || !pdf->beginPage(pageSize)) {
        LOG_ERROR(QStringLiteral("Unable to begin page"), QStringLiteral("beginPage"));
        return {};
    }
    // Smooth scaling matters for images drawn scaled down, such as portraits rasterised at four
    // times their size.
    pdf->painter()->setRenderHint(QPainter::SmoothPixmapTransform, true);
    QRectF rect(sideMargin, verticalMargin, std::max<qreal>(0, pageSize.width() - 2 * sideMargin),
                std::max<qreal>(0, pageSize.height() - 2 * verticalMargin));
    drawHeader(rect, pageNumber, subspan);
    drawFooter(rect, pageNumber);
    return rect;
}

void ReportChapter::drawHeader(QRectF& rect, int pageNumber, const ReportSpan& subspan) {
    QPainter* painter = text::currentGraphicsContext();
    // Header text is still laid out without a painter, so only the save and restore are guarded.
    if (painter) {
        painter->save();
    }
    const std::optional<QString> title = chapterTitle(subspan);
    // The first page of a subspan gets the full header: portraits, then up to four centred lines.
    // Later pages get one grey line instead.
    if (pageNumber == 1) {
        moveTop(rect, 10);
        // Caregivers come first, then each beneficiary whose identifier matches no caregiver, so a
        // person in both lists gets one portrait.
        QList<CustodyPerson> persons = subspan.caregivers;
        for (const CustodyPerson& beneficiary : subspan.beneficiaries) {
            const bool isCaregiver = std::any_of(
                subspan.caregivers.begin(), subspan.caregivers.end(),
                [&](const CustodyPerson& c) { return c.identifier == beneficiary.identifier; });
            if (!isCaregiver) {
                persons.append(beneficiary);
            }
        }
        const qreal portraitHeight =
            drawPortraits(persons, rect, HorizontalAlignment::center, 10).height();

        QList<AttributedText> lines;
        const auto add = [&](const std::optional<QString>& string, const char* font, qreal size) {
            // Missing or empty strings add no line, so the remaining lines close up.
            if (string && !string->isEmpty()) {
                lines.append(frameText(*string, font, size, Qt::black, TextAlignment::center,
                                       LineBreakMode::wordWrapping));
            }
        };
        add(title, "HelveticaNeue-Medium", 15);
        add(intervalText(subspan, ReportSpan::IntervalTextStyle::longStyle), "HelveticaNeue-Medium",
            11);
        add(caregiversBeneficiariesText(UserInterfaceComponent::reportHeaderNames,
                                        toVector(subspan.caregivers),
                                        toVector(subspan.beneficiaries)),
            "Helvetica Neue", 10);
        add(asOfText(), "Helvetica Neue", 9);

        qreal y = rect.top() + portraitHeight + 10;
        qreal bottom = y;
        for (const AttributedText& line : lines) {
            const QSizeF size = renderText(line, QRectF(rect.left(), y, rect.width(), 0),
                                           VerticalAlignment::top, true);
            // A zero size without a context means nothing was laid out, so the line leaves y
            // unchanged.
            if (size.isEmpty() && !text::currentGraphicsContext()) {
                continue;
            }
            bottom = y + size.height();
            y = bottom + 5;
        }
        // The header ends at the lower of the last line and the portraits, and 10 more points are
        // taken before the content begins.
        const qreal headerBottom = std::max(bottom, rect.top() + portraitHeight);
        moveTop(rect, headerBottom + 10 - rect.top());
    } else {
        QStringList parts;
        if (title && !title->isEmpty()) {
            parts.append(*title);
        }
        if (const auto names = caregiversBeneficiariesText(
                UserInterfaceComponent::reportHeaderNicks, toVector(subspan.caregivers),
                toVector(subspan.beneficiaries))) {
            parts.append(*names);
        }
        parts.append(intervalText(subspan, ReportSpan::IntervalTextStyle::shortStyle));
        parts.append(asOfText());
        // Empty parts are dropped so the join has no doubled separators.
        parts.removeAll(QString());
        const AttributedText line =
            frameText(parts.join(QStringLiteral("  \u2219  ")), "Helvetica Neue", 8, Qt::gray,
                      TextAlignment::right, LineBreakMode::truncatingHead);
        renderText(line, QRectF(rect.left(), rect.top(), rect.width(), continuationBand),
                   VerticalAlignment::center, true);
        moveTop(rect, continuationHeight);
    }
    if (painter) {
        painter->restore();
    }
}

QString ReportChapter::intervalText(const ReportSpan& subspan,
                                    ReportSpan::IntervalTextStyle style) const {
    // A linear search over the cached formatters, matched on calendar and style.
    for (const IntervalFormat& known : m_intervalFormats) {
        if (known.style == style && known.calendar == subspan.calendar) {
            return subspan.intervalText(known.formatter);
        }
    }
    // Once eight entries are cached, the whole cache is emptied before the new one is added. This
    // bounds the cache's size instead of evicting a single entry.
    if (m_intervalFormats.size() >= 8) {
        m_intervalFormats.clear();
    }
    m_intervalFormats.append(
        {subspan.calendar, style, ReportSpan::intervalFormatter(subspan.calendar, style)});
    return subspan.intervalText(m_intervalFormats.last().formatter);
}

QString ReportChapter::asOfText() const {
    // The text is rebuilt only when generationDate differs from the date it was cached for.
    if (!m_asOfText || m_asOfText->first != generationDate) {
        m_asOfText.emplace(generationDate, ::asOfText(generationDate));
    }
    return m_asOfText->second;
}

void ReportChapter::drawFooter(QRectF& rect, int pageNumber) {
    // The band is the bottom 20 points of the rect, with a grey rule drawn along its top.
    const QRectF band(rect.left(), rect.bottom() - footerBand, rect.width(), footerBand);
    if (QPainter* painter = text::currentGraphicsContext()) {
        painter->save();
        painter->setPen(QPen(Qt::gray, 1));
        painter->drawLine(band.topLeft(), band.topRight());
        renderText(frameText(localized(QStringLiteral("MADE WITH CORVINTA")), "Helvetica Neue", 8,
                             Qt::gray, TextAlignment::left, LineBreakMode::truncatingTail),
                   band, VerticalAlignment::center, true);
        // The page number appears from page 2 on, right-aligned in the same band as the
        // left-aligned label.
        if (pageNumber >= 2) {
            renderText(frameText(localized(QStringLiteral("PAGE")) + QLatin1Char(' ') +
                                     QString::number(pageNumber),
                                 "Helvetica Neue", 8, Qt::gray, TextAlignment::right,
                                 LineBreakMode::truncatingTail),
                       band, VerticalAlignment::center, true);
        }
        painter->restore();
    }
    // The rect shrinks by the footer height even without a painter, so the space left for sections
    // is the same whether or not anything is drawn.
    rect.setHeight(std::max<qreal>(0, rect.height() - footerHeight));
}

QSizeF ReportChapter::drawPortraits(const QList<CustodyPerson>& persons, const QRectF& rect,
                                    HorizontalAlignment alignment, qreal spacing) {
    const auto style = m_context.settings.headerPortraitStyleOrDefault();
    // Turned-off portraits take no space at all, so the header lines start right at the top.
    if (style == ReportSettings::PortraitStyle::turnedOff) {
        return {0, 0};
    }
    if (persons.isEmpty()) {
        return {0, portraitDimension};
    }
    const auto drawingStyle =
        style == ReportSettings::PortraitStyle::initials
            ? RenderablePersonDrawing::DrawingStyle::circleWithInitials
            : RenderablePersonDrawing::DrawingStyle::circleWithPhotoOrInitials;
    const qsizetype count = persons.size();
    // For example, a dimension of 40, spacing 10 and three persons need 140. Centred in a 500-wide
    // rect the offset is 180, and right-aligned it is 360. If the rect is no wider than needed,
    // the offset stays 0.
    const qreal needed = count * portraitDimension + (count - 1) * spacing;
    qreal offset = 0;
    if (rect.width() > needed && alignment != HorizontalAlignment::left) {
        offset = alignment == HorizontalAlignment::center ? (rect.width() - needed) / 2
                                                          : rect.width() - needed;
    }
    qreal used = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // A portrait is drawn only when it ends inside the rect.
        const qreal end = used + (i > 0 ? spacing : 0) + portraitDimension;
        // Portraits that would overflow are dropped from the end with a single warning, and the
        // returned width covers only the portraits drawn.
        if (end > rect.width()) {
            LOG_WARNING(QStringLiteral("No space to draw all portraits"),
                        QStringLiteral("drawPortraits(of:rect:horizontalAlignment:spacing:)"));
            break;
        }
        const RenderablePersonDrawing drawing(persons.at(i), portraitDimension, drawingStyle);
        drawing.render(
            QPointF(rect.left() + offset + i * (portraitDimension + spacing), rect.top()),
            portraitDimension, true);
        used = end;
    }
    return {used, portraitDimension};
}

QSizeF ReportChapter::drawSection(const ReportSection& section, const QRectF& rect) {
    // Size mismatches are only logged, and the section is drawn regardless. Rounding first ignores
    // differences under half a point, e.g. 99.6 against 100.
    if (roundedHalfAway(rect.height()) < roundedHalfAway(section.size.height())) {
        LOG_ERROR(QStringLiteral("Invalid section height"), QStringLiteral("drawSection(_:rect:)"));
    }
    if (roundedHalfAway(rect.width()) < roundedHalfAway(section.size.width())) {
        LOG_ERROR(QStringLiteral("Invalid section width"), QStringLiteral("drawSection(_:rect:)"));
    }
    QPainter* painter = text::currentGraphicsContext();
    if (!painter) {
        // Without a context the section's size is returned as if it had been drawn.
        return section.size;
    }
    painter->save();
    if (section.backgroundColor) {
        painter->fillRect(QRectF(rect.topLeft(), section.size), *section.backgroundColor);
    }
    const auto rows = section.rowSpaceRects(rect.topLeft(), section.size.width());
    // The first pass paints backgrounds and content; borders follow in a second pass so that no
    // later fill covers them.
    for (const auto& [row, rowRect] : rows) {
        if (row.backgroundColor) {
            painter->fillRect(rowRect, *row.backgroundColor);
        }
        for (const auto& [cell, cellRect] : row.cellSpaceRects(rowRect.topLeft())) {
            if (cell.backgroundColor) {
                painter->fillRect(cellRect, *cell.backgroundColor);
            }
            qreal offset = 0;
            if (row.verticalAlignment == VerticalAlignment::center) {
                // Offsets are truncated and clamped at 0. For example, a 31-high cell centred in a
                // 50-high row gets trunc(9.5) = 9.
                offset = std::trunc((rowRect.height() - cell.size.height()) * 0.5);
            } else if (row.verticalAlignment == VerticalAlignment::bottom) {
                offset = std::trunc(rowRect.height() - cell.size.height());
            }
            offset = std::max<qreal>(0, offset);
            painter->save();
            // The cell's background is painted again over the cell's own height, at the offset
            // position.
            if (cell.backgroundColor) {
                painter->fillRect(QRectF(cellRect.left(), cellRect.top() + offset, cellRect.width(),
                                         cell.size.height()),
                                  *cell.backgroundColor);
            }
            if (!cell.content.isEmpty()) {
                const EdgeInsets insets = cell.insets();
                const qreal width =
                    std::max<qreal>(0, cellRect.width() - insets.left - insets.right);
                qreal top = cellRect.top() + offset + insets.top;
                // Content items stack downwards, each taking its rendered height, with
                // cell.spacing added only between items.
                for (qsizetype i = 0; i < cell.content.size(); ++i) {
                    const QSizeF size = cell.content.at(i)->render(
                        QPointF(cellRect.left() + insets.left, top), width, true);
                    top += size.height();
                    if (i + 1 < cell.content.size()) {
                        top += cell.spacing;
                    }
                }
            }
            painter->restore();
        }
    }
    for (const auto& [row, rowRect] : rows) {
        for (const auto& [cell, cellRect] : row.cellSpaceRects(rowRect.topLeft())) {
            if (cell.borderStyle == BorderStyle::none) {
                continue;
            }
            // A basic border is 1 wide and any other non-none style is 2; only the cell's bottom
            // edge is ruled.
            painter->setPen(QPen(Qt::gray, cell.borderStyle == BorderStyle::basic ? 1 : 2));
            painter->drawLine(cellRect.bottomLeft(), cellRect.bottomRight());
        }
    }
    painter->restore();
    return section.size;
}

// Sizes every section in three steps. First, cells are sized at their fixed column widths. Next,
// they are resized to the natural width of their column across the section. Finally, stretchable
// cells are widened so each row reaches the content width. Returns the page width, which exceeds
// letter width only when the widest section plus margins needs it.
qreal ReportChapter::measure(QList<ReportSection>& sections) {
    for (ReportSection& section : sections) {
        section = section.assigningPositions();
        for (ReportRow& row : section.rows) {
            for (ReportCell& cell : row.cells) {
                const qreal fixed =
                    cell.columnID ? section.fixedCellWidthByColumnID.value(*cell.columnID, 0) : 0;
                cell = cell.sized(fixed);
            }
            row = row.sized();
        }
        const QMap<QString, qreal> widths = section.naturalCellWidthByColumnID();
        for (ReportRow& row : section.rows) {
            for (ReportCell& cell : row.cells) {
                cell = cell.sized(cell.columnID ? widths.value(*cell.columnID, 0) : 0);
            }
            row = row.sized();
        }
        section = section.sized();
    }
    qreal widest = 0;
    for (const ReportSection& section : sections) {
        widest = std::max(widest, section.size.width());
    }
    const qreal pageWidth = std::max(letterPageWidth, widest + 2 * sideMargin);
    const qreal contentWidth =
        widest + 2 * sideMargin <= letterPageWidth ? letterPageWidth - 2 * sideMargin : widest;
    for (ReportSection& section : sections) {
        for (ReportRow& row : section.rows) {
            const qreal extra = contentWidth - row.size.width();
            if (!(extra > 0)) {
                continue;
            }
            // The spare width is shared by the cells that widen, so the row
            // ends exactly at the content width.
            qsizetype widening = 0;
            for (const ReportCell& cell : row.cells) {
                if (cell.columnID && section.strechableColumnIDs.contains(*cell.columnID)) {
                    ++widening;
                }
            }
            if (widening == 0) {
                continue;
            }
            // For example, 60 spare points shared by two stretchable cells widen each cell by 30.
            for (ReportCell& cell : row.cells) {
                if (cell.columnID && section.strechableColumnIDs.contains(*cell.columnID)) {
                    cell = cell.sized(cell.size.width() + extra / static_cast<qreal>(widening));
                }
            }
            row = row.sized();
        }
        section = section.sized();
    }
    return pageWidth;
}

void ReportChapter::endPage() {
    if (m_context.cgContext) {
        m_context.cgContext->endPage();
    }
}

ReportRenderResult ReportChapter::render() {
    ReportRenderResult result;
    // Every exit returns the pages counted so far, together with the error if there is one.
    const auto finish = [&](std::optional<ReportRenderError> error) {
        result.error = error;
        return result;
    };
    for (const ReportSpan& subspan : subspans()) {
        if (isCancelled()) {
            return finish(ReportRenderError::cancelled);
        }
        // The page limit is checked before each subspan and again before each continuation page.
        if (maxPageCount && result.pageCount >= *maxPageCount) {
            return finish(ReportRenderError::pageLimitReached);
        }
        QList<ReportSection> remaining = sections(subspan);
        if (remaining.isEmpty()) {
            continue;
        }
        const qreal pageWidth = measure(remaining);
        const QSizeF pageSize(pageWidth, pageHeight);
        int pageInSubspan = 1;
        // fullContentHeight is the content height of a fresh page. If none of it is used while a
        // section still doesn't fit, splitting has failed, and continuing would open empty pages
        // without end.
        QRectF content = beginPage(pageSize, pageInSubspan, subspan);
        ++result.pageCount;
        qreal fullContentHeight = content.height();
        std::optional<ReportRenderError> error;
        while (!remaining.isEmpty()) {
            if (isCancelled()) {
                error = ReportRenderError::cancelled;
                break;
            }
            const ReportSection& first = remaining.first();
            if (first.size.height() <= content.height()) {
                const ReportSection section = remaining.takeFirst();
                drawSection(section, content);
                moveTop(content, section.size.height());
                // The gap is taken only when another section follows and the gap still fits;
                // otherwise the next section starts directly below.
                if (!remaining.isEmpty() && content.height() >= sectionGap) {
                    moveTop(content, sectionGap);
                }
                continue;
            }
            // The split-off head is drawn here, and the rest replaces the first section so that it
            // continues on the next page.
            if (auto parts = first.split(content.height())) {
                remaining.first() = parts->second;
                drawSection(parts->first, content);
                moveTop(content, parts->first.size.height());
            }
            if (content.height() == fullContentHeight) {
                LOG_ERROR(QStringLiteral("Unable to split content"), QStringLiteral("render()"));
                error = ReportRenderError::unableToSplitContent;
                break;
            }
            if (maxPageCount && result.pageCount >= *maxPageCount) {
                error = ReportRenderError::pageLimitReached;
                break;
            }
            ++pageInSubspan;
            ++result.pageCount;
            endPage();
            content = beginPage(pageSize, pageInSubspan, subspan);
            fullContentHeight = content.height();
        }
        // The last page is ended both on normal completion and after a break, before any error is
        // returned.
        endPage();
        if (error) {
            return finish(error);
        }
    }
    return finish(std::nullopt);
}
