#pragma once

// How a bar shows its entry's status: planned (and virtual) bars are filled
// with a diagonal hatch of their colour, canceled bars with the hatch and
// diagonal stripes of "BarStrikethrough" over it, every other bar solid. A
// bar with several colours is cut into equal stripes, the first on top.
// Also the colour discs of persons: a circle cut into equal pie slices.
//
// The hatches are QBrush textures in the painter's user space (points), so
// they keep their spacing on screen, in images of any pixel ratio and in
// PDF pages.

#include "core/CustodyEventStatus.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QRectF>

class QPainter;

struct PatternShape {
    enum class ShapeStyle { planned, cancelled, cancelledStrikethrough };

    ShapeStyle style = ShapeStyle::planned;
    QColor color;
    // One pattern cell: 2 points for the hatches, 4 for the stripes.
    QRectF bounds;

    static qreal cellSize(ShapeStyle style);
};

// Fills the rect with one stripe per colour according to the status; an
// empty colour list draws nothing.
void fillBar(QPainter& painter, const QList<QColor>& colors, CustodyEventStatus status,
             const QRectF& rect);

// Makes the painter fill with the hatch of the style in the colour (its
// alpha included). An invalid colour prints "Error in
// CGContext.setPatternFillColor: No rgbaComponents" and leaves the brush.
void setPatternFillColor(QPainter& painter, PatternShape::ShapeStyle style, const QColor& color);

// One slice per colour around the rect's centre, counter-clockwise from
// angle 0, with the radius limited by the rect and maximumRadius.
void fillPieSlices(QPainter& painter, const QList<QColor>& colors, const QRectF& rect,
                   qreal maximumRadius);

// The brush of the hatch, as setPatternFillColor sets it.
QBrush patternBrush(PatternShape::ShapeStyle style, const QColor& color);
