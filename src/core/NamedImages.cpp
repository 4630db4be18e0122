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

QHash<QString, QImage> builtInImages() {
    return {{NamedImages::birthdayIndicatorName(), birthdayIndicator()}};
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
