#pragma once

// Attachment images side by side in rows, each at a quarter of its pixel
// size in points, 10 points apart in a row and 5 between rows.

#include "report/ReportRenderable.h"

#include <QImage>
#include <QList>
#include <QRectF>

class RenderableImageCollection : public ReportRenderable {
public:
    static constexpr qreal defaultBitmapDrawingScale = 4;
    static constexpr qreal defaultHorizontalSpacing = 10;
    static constexpr qreal defaultVerticalSpacing = 5;

    RenderableImageCollection(QList<QImage> images, qreal bitmapDrawingScale,
                              qreal horizontalSpacing, qreal verticalSpacing);
    // With the scale and spacings every collection of the report uses.
    static std::shared_ptr<RenderableImageCollection> make(QList<QImage> images);

    const QList<QImage>& images() const { return m_images; }
    qreal bitmapDrawingScale() const { return m_bitmapDrawingScale; }
    qreal horizontalSpacing() const { return m_horizontalSpacing; }
    qreal verticalSpacing() const { return m_verticalSpacing; }

    struct DrawingElement {
        QRectF rect;
        // The image placed there; null when it holds none.
        QImage image;
    };
    // Where each image goes from the origin within the width (0: no limit).
    // An image wider than the width that would start a row is skipped with
    // the line "Too wide image ignored".
    QList<DrawingElement> drawingElements(QPointF origin, qreal width) const;

    bool isEmpty() const override { return m_images.isEmpty(); }
    QSizeF render(QPointF at, qreal width, bool draw) const override;
    Split split(QSizeF availableSize) const override;

private:
    QList<QImage> m_images;
    qreal m_bitmapDrawingScale;
    qreal m_horizontalSpacing;
    qreal m_verticalSpacing;
};
