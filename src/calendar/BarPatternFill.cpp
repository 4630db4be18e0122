#include "calendar/BarPatternFill.h"

#include "platform/foundation/Log.h"
#include "core/NamedColors.h"

#include <QBrush>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Texture pixels per point of a pattern cell; the brush transform scales
// them back, so hatches stay sharp at pixel ratios up to this.
constexpr int texelsPerPoint = 4;

// The cell of the style as a stencil: 1-point lines along the left and
// bottom edges (hatches) or the left edge (stripes), clipped to the cell.
QImage cellStencil(PatternShape::ShapeStyle style) {
    const qreal size = PatternShape::cellSize(style);
    const int pixels = int(size) * texelsPerPoint;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(texelsPerPoint, texelsPerPoint);
    painter.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(0, size);
    if (style != PatternShape::ShapeStyle::cancelledStrikethrough) {
        path.lineTo(size, size);
    }
    painter.drawPath(path);
    return image;
}

const QImage& stencil(PatternShape::ShapeStyle style) {
    thread_local const QImage stencils[] = {
        cellStencil(PatternShape::ShapeStyle::planned),
        cellStencil(PatternShape::ShapeStyle::cancelled),
        cellStencil(PatternShape::ShapeStyle::cancelledStrikethrough)};
    return stencils[static_cast<int>(style)];
}

QColor strikethroughColor(const QColor& stripeColor) {
    std::optional<QColor> color = NamedColors::color(QStringLiteral("BarStrikethrough"));
    if (!color || !color->isValid()) {
        return QColor(255, 0, 0);
    }
    color->setAlphaF(stripeColor.alphaF());
    return *color;
}

}  // namespace

qreal PatternShape::cellSize(ShapeStyle style) {
    return style == ShapeStyle::cancelledStrikethrough ? 4.0 : 2.0;
}

QBrush patternBrush(PatternShape::ShapeStyle style, const QColor& color) {
    // Painting a page draws many bars of few colours: keep their textures.
    thread_local QHash<QPair<int, QRgb>, QImage> textures;
    const QPair<int, QRgb> key(static_cast<int>(style), color.rgba());
    auto found = textures.constFind(key);
    if (found == textures.cend()) {
        if (textures.size() > 256) {
            textures.clear();
        }
        QImage texture = stencil(style).copy();
        {
            QPainter painter(&texture);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(texture.rect(), color);
        }
        found = textures.insert(key, texture);
    }
    QBrush brush(*found);
    QTransform transform;
    transform.rotateRadians(std::numbers::pi / 4);
    transform.scale(1.0 / texelsPerPoint, 1.0 / texelsPerPoint);
    brush.setTransform(transform);
    return brush;
}

void setPatternFillColor(QPainter& painter, PatternShape::ShapeStyle style, const QColor& color) {
    if (!color.isValid()) {
        printLine(QStringLiteral("Error in CGContext.setPatternFillColor: No rgbaComponents"));
        return;
    }
    painter.setBrush(patternBrush(style, color.toRgb()));
}

void fillBar(QPainter& painter, const QList<QColor>& colors, CustodyEventStatus status,
             const QRectF& rect) {
    if (colors.isEmpty()) {
        return;
    }
    using Style = PatternShape::ShapeStyle;
    const qreal stripeHeight = rect.height() / colors.size();
    // Only the pen and the brush change: putting them back is much cheaper
    // than a save and restore of the whole state on a PDF painter.
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    painter.setPen(Qt::NoPen);
    for (qsizetype index = 0; index < colors.size(); ++index) {
        const QColor& color = colors[index];
        const QRectF stripe(rect.x(), rect.y() + index * stripeHeight, rect.width(), stripeHeight);
        switch (status) {
            case CustodyEventStatus::planned:
            case CustodyEventStatus::virtualSpot:
                setPatternFillColor(painter, Style::planned, color);
                painter.drawRect(stripe);
                break;
            case CustodyEventStatus::canceled:
                setPatternFillColor(painter, Style::cancelled, color);
                painter.drawRect(stripe);
                setPatternFillColor(painter, Style::cancelledStrikethrough,
                                    strikethroughColor(color));
                painter.drawRect(stripe);
                break;
            default:
                painter.setBrush(color);
                painter.drawRect(stripe);
                break;
        }
    }
    painter.setPen(pen);
    painter.setBrush(brush);
}

void fillPieSlices(QPainter& painter, const QList<QColor>& colors, const QRectF& rect,
                   qreal maximumRadius) {
    if (colors.isEmpty()) {
        return;
    }
    const qreal sliceDegrees = 360.0 / colors.size();
    const qreal radius =
        std::max<qreal>(0, std::min({rect.width() / 2, rect.height() / 2, maximumRadius}));
    const QPointF centre = rect.center();
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter.save();
    painter.setPen(Qt::NoPen);
    for (qsizetype index = 0; index < colors.size(); ++index) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.moveTo(centre);
        // Angles grow counter-clockwise in a y-up space; with y pointing
        // down they grow clockwise on the page, as the drawings expect.
        path.arcTo(circle, -index * sliceDegrees, -sliceDegrees);
        path.closeSubpath();
        painter.setBrush(colors[index]);
        painter.drawPath(path);
    }
    painter.restore();
}
