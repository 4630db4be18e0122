/*
 * Draws a person as a disc or square filled with the person's colour, optionally with centred
 * initials, or as the portrait photo clipped to an ellipse. render tries the photo first for
 * circleWithPhotoOrInitials and falls back to the disc with initials when portrait yields none.
 * The portrait helper prepares that photo image.
 */
#include "report/RenderablePersonDrawing.h"

#include "report/ReportText.h"

#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "core/text/GraphicsContext.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

using Style = RenderablePersonDrawing::DrawingStyle;

// The portrait photo scaled to fit the square of the side, drawn on white
// and clipped to the ellipse of its size; none without a usable photo.
std::optional<QImage> portrait(const CustodyPerson& person, qreal side) {
    // Only the first portrait-photo item counts; if its image is missing, the search stops with
    // none instead of trying later items.
    for (const BlobItem& item : person.blobContainer.items) {
        if (item.purpose != BlobItem::Purpose::portraitPhoto) {
            continue;
        }
        const std::optional<QImage> image = item.image();
        if (!image || image->isNull()) {
            return std::nullopt;
        }
        // The side is rounded to whole pixels and kept at least 1. KeepAspectRatio means a
        // non-square photo yields a non-square image, so its clip is an ellipse rather than a
        // circle.
        const int length = std::max(1, static_cast<int>(std::round(side)));
        const QImage scaled =
            image->scaled(length, length, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull()) {
            return std::nullopt;
        }
        QImage clipped(scaled.size(), QImage::Format_ARGB32_Premultiplied);
        clipped.fill(Qt::transparent);
        QPainter painter(&clipped);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath ellipse;
        ellipse.addEllipse(QRectF(QPointF(0, 0), QSizeF(scaled.size())));
        painter.setClipPath(ellipse);
        // The clip area is filled white first, so transparent parts of the photo show white while
        // everything outside the ellipse stays transparent.
        painter.fillRect(clipped.rect(), Qt::white);
        painter.drawImage(0, 0, scaled);
        return clipped;
    }
    return std::nullopt;
}

}  // namespace

QSizeF RenderablePersonDrawing::render(QPointF at, qreal, bool draw) const {
    QPainter* painter = text::currentGraphicsContext();
    if (!painter) {
        LOG_ERROR(QStringLiteral("No current graphics context"),
                  QStringLiteral("render(at:width:draw:)"));
        return QSizeF(0, 0);
    }
    const QSizeF size(m_dimension, m_dimension);
    // Measuring returns the square at once, but only after the context check above has passed.
    if (!draw) {
        return size;
    }
    // The corner is snapped to whole points plus 0.5; e.g. an x of 20.4 gives 20.5.
    const QRectF rect(std::round(at.x()) + 0.5, std::round(at.y()) + 0.5, m_dimension, m_dimension);
    if (m_style == Style::circleWithPhotoOrInitials) {
        // The photo is rasterised at four times the dimension in pixels, then drawn scaled down
        // into the rect.
        if (const std::optional<QImage> photo = portrait(m_person, 4 * m_dimension)) {
            painter->drawImage(rect, *photo);
            return size;
        }
    }

    // Save and restore keep the brush, pen and antialiasing from leaking into the initials and any
    // later drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    QColor color = m_person.colorEncoded.color();
    switch (m_style) {
        case Style::circle:
        case Style::circleWithInitials:
        case Style::circleWithPhotoOrInitials:
            // One full disc of the rect's width.
            painter->setBrush(color);
            painter->drawEllipse(rect);
            break;
        case Style::square:
            painter->fillRect(rect, color);
            break;
        case Style::squareLight:
            // squareLight is the person's colour at 30 percent opacity.
            color.setAlphaF(0.3f);
            painter->fillRect(rect, color);
            break;
    }
    painter->restore();

    if (m_style == Style::circleWithInitials || m_style == Style::circleWithPhotoOrInitials) {
        const text::ParagraphStyle centred{text::TextAlignment::center,
                                           text::LineBreakMode::truncatingMiddle};
        const text::AttributedText initialsText =
            reportText(ReportTextStyle::style0, centred, std::nullopt, std::nullopt,
                       strings::initials(m_person.name).value_or(QString()));
        renderText(initialsText, rect, VerticalAlignment::center, true);
    }
    return size;
}
