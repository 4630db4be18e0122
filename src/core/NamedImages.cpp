#include "core/NamedImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QReadWriteLock>

namespace {

QImage birthdayIndicator() {
    QImage image(22, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Flame, candle, cake with a plate.
    QPainterPath flame;
    flame.moveTo(11, 1);
    flame.cubicTo(15, 6, 14, 10, 11, 10);
    flame.cubicTo(8, 10, 7, 6, 11, 1);
    painter.drawPath(flame);
    painter.drawRect(QRectF(10, 11, 2, 7));
    painter.drawRoundedRect(QRectF(3, 18, 16, 10), 2, 2);
    painter.drawRoundedRect(QRectF(1, 28, 20, 3), 1.5, 1.5);
    return image;
}

// A location pin, 9 points high (drawn at twice that for sharp scaling):
// outlined, or filled for a confirmed place.
QImage locationPin(bool filled) {
    QImage image(14, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pin;
    pin.moveTo(7, 17);
    pin.cubicTo(5, 13, 1.5, 10, 1.5, 6.5);
    pin.arcTo(QRectF(1.5, 1, 11, 11), 180, -180);
    pin.cubicTo(12.5, 10, 9, 13, 7, 17);
    if (filled) {
        pin.addEllipse(QPointF(7, 6.5), 2.2, 2.2);
        pin.setFillRule(Qt::OddEvenFill);
        painter.fillPath(pin, Qt::black);
    } else {
        painter.setPen(QPen(Qt::black, 1.6));
        painter.drawPath(pin);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(7, 6.5), 1.8, 1.8);
    }
    return image;
}

// The current-location arrow of the picker's button, 18 x 18.
QImage currentLocationArrow() {
    QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(16, 2);
    arrow.lineTo(9.5, 16);
    arrow.lineTo(8, 10);
    arrow.lineTo(2, 8.5);
    arrow.closeSubpath();
    painter.fillPath(arrow, Qt::black);
    return image;
}

QHash<QString, QImage> builtInImages() {
    return {{NamedImages::birthdayIndicatorName(), birthdayIndicator()},
            {QStringLiteral("Location_9pt"), locationPin(false)},
            {QStringLiteral("Location_9pt_Fill"), locationPin(true)},
            {QStringLiteral("Toolbar_CurrentLocation"), currentLocationArrow()}};
}

struct Registry {
    QReadWriteLock lock;
    QHash<QString, QImage> images = builtInImages();
};

Registry& registry() {
    static Registry shared;
    return shared;
}

}  // namespace

std::optional<QImage> NamedImages::image(const QString& name) {
    Registry& shared = registry();
    QReadLocker locker(&shared.lock);
    const auto found = shared.images.constFind(name);
    if (found == shared.images.cend()) {
        return std::nullopt;
    }
    return *found;
}

bool NamedImages::contains(const QString& name) { return image(name).has_value(); }

void NamedImages::insert(const QString& name, const QImage& image) {
    Registry& shared = registry();
    QWriteLocker locker(&shared.lock);
    shared.images.insert(name, image);
}

void NamedImages::remove(const QString& name) {
    Registry& shared = registry();
    QWriteLocker locker(&shared.lock);
    shared.images.remove(name);
}

void NamedImages::reset() {
    Registry& shared = registry();
    QWriteLocker locker(&shared.lock);
    shared.images = builtInImages();
}

QImage tinted(const QImage& image, const QColor& color) {
    if (image.isNull()) {
        return image;
    }
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(copy.rect(), color);
    return copy;
}
