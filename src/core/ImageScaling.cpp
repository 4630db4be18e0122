/*
 * Builds the scaled, cropped, circular, opaque and JPEG-encoded images declared in the header by
 * painting into new images. transparentImage makes the cleared canvas, tagged with a pixel ratio,
 * that scaledToFill, circularImage and scaledToFit paint into. drawFilling does the centred
 * cover-scaling that scaledToFill and circularImage share. opaqueImage makes its own white 16-bit
 * canvas instead.
 */
#include "core/ImageScaling.h"

#include "platform/foundation/Log.h"

#include <QBuffer>

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The largest side in pixels of an image made here; anything beyond is a
// mistaken request rather than a thumbnail.
constexpr qreal maximumPixelSide = 16384;

// A transparent image of the size in points at the ratio, or a null image.
QImage transparentImage(const QSizeF& size, qreal devicePixelRatio) {
    // A ratio that is zero, negative, infinite or NaN falls back to 1, so the pixel size is never
    // multiplied by a meaningless factor.
    const qreal ratio =
        devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1.0;
    const qreal width = size.width() * ratio;
    const qreal height = size.height() * ratio;
    // Written so that NaN fails the test as well.
    if (!(size.width() > 0 && size.height() > 0 && width <= maximumPixelSide &&
          height <= maximumPixelSide)) {
        return {};
    }
    // Pixel sides are rounded and kept at 1 or more: 40 by 30 points at ratio 2 gives 80 by 60
    // pixels, and 0.3 by 0.3 points at ratio 1 still gives one pixel.
    QImage result(std::max(1, qRound(width)), std::max(1, qRound(height)),
                  QImage::Format_ARGB32_Premultiplied);
    // Allocation can still fail for a large but allowed size, and the null image is passed on.
    if (result.isNull()) {
        return {};
    }
    // The ratio turns the image's device-independent size back into the requested points, which
    // drawFilling and the callers rely on.
    result.setDevicePixelRatio(ratio);
    // Without this, uninitialised pixel memory would show wherever nothing is drawn.
    result.fill(Qt::transparent);
    return result;
}

// Draws the image onto the painter so that it fills the target rectangle.
void drawFilling(QPainter& painter, const QImage& image, const QSizeF& target) {
    const QSizeF source = image.deviceIndependentSize();
    // An empty source would divide by zero in the scale below.
    if (source.width() <= 0 || source.height() <= 0) {
        return;
    }
    // Cover scaling: when the target is relatively wider than the source, the width decides and
    // the height overflows, else the reverse. For a 100 by 50 target and a 200 by 200 source, 2 >=
    // 1 gives scale 0.5, so the picture is drawn 100 by 100 at y -25 and 25 points are cut from
    // the top and the bottom.
    const qreal scale = target.width() / target.height() >= source.width() / source.height()
                            ? target.width() / source.width()
                            : target.height() / source.height();
    const QSizeF drawn = source * scale;
    const QRectF rectangle(
        QPointF((target.width() - drawn.width()) / 2, (target.height() - drawn.height()) / 2),
        drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole source pixel rectangle is mapped onto the rectangle in points, so the source's own
    // pixel ratio does not change the result.
    painter.drawImage(rectangle, image, QRectF(image.rect()));
}

}  // namespace

QSizeF scaledKeepingAspectRatio(bool lengthIsHeight, qreal targetLength, const QSizeF& size) {
    const qreal width = size.width();
    const qreal height = size.height();
    // Guards the divisions below; a size with a zero side is returned as it is.
    if (width == 0 || height == 0) {
        return size;
    }
    if (lengthIsHeight) {
        // Example: 300 by 200 with a length of 100 on the height gives 150 by 100.
        return {width / height * targetLength, targetLength};
    }
    return {targetLength, height / width * targetLength};
}

QImage scaledToFill(const QImage& image, const QSizeF& target, qreal devicePixelRatio) {
    QImage result = transparentImage(target, devicePixelRatio);
    // A null source still yields the transparent canvas of the target size.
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
    // The canvas takes the source's own pixel ratio, so the circle gets as many pixels as the
    // source's shorter side.
    QImage result = transparentImage(QSizeF(side, side), image.devicePixelRatio());
    if (result.isNull() || image.isNull()) {
        return {};
    }
    QPainter painter(&result);
    // The circle first, antialiased, then the picture only where the circle is.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The black disc only supplies coverage. SourceIn then replaces its colour with the picture,
    // weighted by the disc's alpha, so the antialiased edge fades out and the corners stay
    // transparent.
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    drawFilling(painter, image, QSizeF(side, side));
    return result;
}

QImage scaledToFit(const QImage& image, const QSizeF& target, qreal devicePixelRatio) {
    if (!(target.width() > 0 && target.height() > 0)) {
        return {};
    }
    const QSizeF size = image.deviceIndependentSize();
    // The larger shrink factor decides, so that both sides fit. For a 100 by 100 target, 400 by
    // 200 gives max(4, 2) = 4 and a 100 by 50 result; 50 by 25 gives 0.5 and the same 100 by 50.
    const qreal ratio = std::max(size.width() / target.width(), size.height() / target.height());
    // A ratio of zero or NaN, which an empty or null image produces, returns the input untouched.
    if (!(ratio > 0)) {
        return image;
    }
    const QSizeF fitted(size.width() / ratio, size.height() / ratio);
    QImage result = transparentImage(fitted, devicePixelRatio);
    if (result.isNull()) {
        return result;
    }
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), fitted), image, QRectF(image.rect()));
    return result;
}

std::optional<QImage> opaqueImage(const QImage& image, bool clipToEllipse) {
    // The entries keep the names and lines the support staff know them by.
    constexpr const char* file = "Image+MainApp";
    static const QString function = QStringLiteral("cgImage(transformedFor:)");
    const QSizeF size = image.deviceIndependentSize();
    // Sides are truncated, not rounded, and the result keeps ratio 1, so points become pixels one
    // for one.
    const qreal width = std::trunc(size.width());
    const qreal height = std::trunc(size.height());
    if (!(width >= 1 && height >= 1 && width <= maximumPixelSide && height <= maximumPixelSide)) {
        logError(QStringLiteral("No cgContext"), function, file, 181);
        return std::nullopt;
    }
    QImage result(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB555);
    if (result.isNull()) {
        logError(QStringLiteral("No cgContext"), function, file, 181);
        return std::nullopt;
    }
    // The format has no alpha, so the white fill is what the transparent parts of the source blend
    // onto.
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF rectangle(0, 0, width, height);
    if (clipToEllipse) {
        QPainterPath ellipse;
        ellipse.addEllipse(rectangle);
        painter.setRenderHint(QPainter::Antialiasing);
        // The clip limits only the drawing that follows, not the earlier fill, so white stays
        // outside the ellipse.
        painter.setClipPath(ellipse);
    }
    painter.drawImage(rectangle, image, QRectF(image.rect()));
    return result;
}

QImage tintedForAppearance(const QImage& image, const QString& colorName,
                           std::optional<Appearance> appearance) {
    const std::optional<QColor> color =
        appearance ? NamedColors::color(colorName, *appearance) : NamedColors::color(colorName);
    return color ? tinted(image, *color) : image;
}

std::optional<QByteArray> jpegData(const QImage& image) {
    constexpr const char* file = "OSDependentImage";
    static const QString function = QStringLiteral("jpegData()");
    if (image.isNull()) {
        logError(QStringLiteral("No cgImage"), function, file, 163);
        return std::nullopt;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The encoded bytes collect in the in-memory array through the buffer; save fails if no writer
    // exists for the named format.
    if (!image.save(&buffer, "JPEG")) {
        logError(QStringLiteral("Convertion failed"), function, file, 165);
        return std::nullopt;
    }
    return data;
}
