#include "core/ImageScaling.h"

#include <QPainter>

#include <cmath>

namespace {

// The largest side in pixels of an image made here; anything beyond is a
// mistaken request rather than a thumbnail.
constexpr qreal maximumPixelSide = 16384;

// A transparent image of the size in points at the ratio, or a null image.
QImage transparentImage(const QSizeF& size, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 && std::isfinite(devicePixelRatio)
                            ? devicePixelRatio
                            : 1.0;
    const qreal width = size.width() * ratio;
    const qreal height = size.height() * ratio;
    // Written so that NaN fails the test as well.
    if (!(size.width() > 0 && size.height() > 0 && width <= maximumPixelSide &&
          height <= maximumPixelSide)) {
        return {};
    }
    QImage result(std::max(1, qRound(width)), std::max(1, qRound(height)),
                  QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        return {};
    }
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    return result;
}

// Draws the image onto the painter so that it fills the target rectangle.
void drawFilling(QPainter& painter, const QImage& image, const QSizeF& target) {
    const QSizeF source = image.deviceIndependentSize();
    if (source.width() <= 0 || source.height() <= 0) {
        return;
    }
    const qreal scale = target.width() / target.height() >= source.width() / source.height()
                            ? target.width() / source.width()
                            : target.height() / source.height();
    const QSizeF drawn = source * scale;
    const QRectF rectangle(QPointF((target.width() - drawn.width()) / 2,
                                   (target.height() - drawn.height()) / 2),
                           drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rectangle, image, QRectF(image.rect()));
}

}  // namespace

QSizeF scaledKeepingAspectRatio(bool lengthIsHeight, qreal targetLength, const QSizeF& size) {
    const qreal width = size.width();
    const qreal height = size.height();
    if (width == 0 || height == 0) {
        return size;
    }
    if (lengthIsHeight) {
        return {width / height * targetLength, targetLength};
    }
    return {targetLength, height / width * targetLength};
}

QImage scaledToFill(const QImage& image, const QSizeF& target, qreal devicePixelRatio) {
    QImage result = transparentImage(target, devicePixelRatio);
    if (result.isNull() || image.isNull()) {
        return result;
    }
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawFilling(painter, image, target);
    return result;
}

QImage circularImage(const QImage& image) {
    const QSizeF size = image.deviceIndependentSize();
    const qreal side = std::min(size.width(), size.height());
    QImage result = transparentImage(QSizeF(side, side), image.devicePixelRatio());
    if (result.isNull() || image.isNull()) {
        return {};
    }
    QPainter painter(&result);
    // The circle first, antialiased, then the picture only where the circle is.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    drawFilling(painter, image, QSizeF(side, side));
    return result;
}
