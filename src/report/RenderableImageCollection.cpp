/*
 * Lays images out left to right in rows, wrapping when the next one no longer fits the given
 * width, and then measures, draws or splits them. drawingElements is the single layout pass.
 * render draws its rectangles into the current graphics context, and split sorts them into the
 * images that end within a height and the rest. Each image's size in points is its pixel size
 * divided by the drawing scale.
 */
#include "report/RenderableImageCollection.h"

#include "platform/foundation/Log.h"
#include "core/text/GraphicsContext.h"

#include <QPainter>

#include <cmath>

RenderableImageCollection::RenderableImageCollection(QList<QImage> images, qreal bitmapDrawingScale,
                                                     qreal horizontalSpacing, qreal verticalSpacing)
    : m_images(std::move(images)),
      m_bitmapDrawingScale(bitmapDrawingScale > 0 ? bitmapDrawingScale : 1),
      m_horizontalSpacing(horizontalSpacing),
      m_verticalSpacing(verticalSpacing) {}

std::shared_ptr<RenderableImageCollection> RenderableImageCollection::make(QList<QImage> images) {
    return std::make_shared<RenderableImageCollection>(std::move(images), defaultBitmapDrawingScale,
                                                       defaultHorizontalSpacing,
                                                       defaultVerticalSpacing);
}

QList<RenderableImageCollection::DrawingElement> RenderableImageCollection::drawingElements(
    QPointF origin, qreal width) const {
    QList<DrawingElement> elements;
    // The start is snapped to a whole number plus 0.5; e.g. an origin x of 12.3 gives 12.5.
    qreal x = std::round(origin.x()) + 0.5;
    qreal y = std::round(origin.y()) + 0.5;
    qreal remaining = width;
    qreal rowHeight = 0;
    int imagesInRow = 0;
    for (const QImage& image : m_images) {
        const qreal w = image.width() / m_bitmapDrawingScale;
        const qreal h = image.height() / m_bitmapDrawingScale;
        const qreal wholeWidth = std::floor(w);
        // With the default scale 4 and spacing 10, two 200-pixel-wide images are 50 points each.
        // In a width of 120 the first leaves 70, and the second needs 50 + 10 = 60, so it stays in
        // the row and leaves 10. A third image then wraps down by the row's tallest height plus
        // the vertical spacing.
        if (imagesInRow > 0) {
            // The fit test uses the width rounded down to whole points, so a fraction below a
            // point never forces a wrap. A width of 0 disables wrapping entirely.
            if (width > 0 && remaining < wholeWidth + m_horizontalSpacing) {
                y += rowHeight + m_verticalSpacing;
                x = origin.x();
                remaining = width;
                rowHeight = 0;
                imagesInRow = 0;
            } else {
                x += m_horizontalSpacing;
                remaining -= m_horizontalSpacing;
            }
        }
        // Only an image that cannot fit even an empty row is dropped. It leaves x, the row height
        // and the count unchanged, so split keeps it in neither part.
        if (imagesInRow == 0 && width > 0 && remaining < wholeWidth) {
            LOG_ERROR(QStringLiteral("Too wide image ignored"),
                      QStringLiteral("drawingElements(origin:width:)"));
            continue;
        }
        elements.append({QRectF(x, y, w, h), image});
        rowHeight = std::max(rowHeight, h);
        x += w;
        remaining -= w;
        ++imagesInRow;
    }
    return elements;
}

QSizeF RenderableImageCollection::render(QPointF at, qreal width, bool draw) const {
    QPainter* painter = text::currentGraphicsContext();
    if (!painter) {
        LOG_ERROR(QStringLiteral("Current graphics context is nil)"),
                  QStringLiteral("render(at:width:draw:)"));
        return QSizeF(0, 0);
    }
    const QList<DrawingElement> elements = drawingElements(at, width);
    QRectF bounds;
    for (qsizetype index = 0; index < elements.size(); ++index) {
        const DrawingElement& element = elements.at(index);
        // Bounds are the union of the placed rectangles, null images included, so the returned
        // size leaves out the gap between the origin and the first rectangle.
        bounds = index == 0 ? element.rect : bounds.united(element.rect);
        // With draw false the layout is only measured, yet the context check above must still
        // pass.
        if (!draw) {
            continue;
        }
        if (element.image.isNull()) {
            LOG_ERROR(QStringLiteral("No cgImage"), QStringLiteral("render(at:width:draw:)"));
            continue;
        }
        painter->drawImage(element.rect, element.image);
    }
    return bounds.size();
}

ReportRenderable::Split RenderableImageCollection::split(QSizeF availableSize) const {
    if (m_images.isEmpty()) {
        const auto self = std::make_shared<RenderableImageCollection>(*this);
        return {self, self};
    }
    QList<QImage> head;
    QList<QImage> tail;
    // Laid out from (0, 0), an image goes to head when its bottom, including the half-point
    // offset, lies within the available height. Both parts are rebuilt through make with the
    // default scale and spacings.
    for (const DrawingElement& element : drawingElements(QPointF(0, 0), availableSize.width())) {
        (element.rect.bottom() <= availableSize.height() ? head : tail).append(element.image);
    }
    // When no image fits the height, the result is an empty Split.
    if (head.isEmpty()) {
        return {};
    }
    return {make(std::move(head)), make(std::move(tail))};
}
