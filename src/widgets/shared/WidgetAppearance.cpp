#include "widgets/shared/WidgetAppearance.h"

#include "platform/foundation/Log.h"
#include "core/NamedColors.h"

#include <QImageReader>
#include <QPainter>

namespace widgetappearance {

namespace {

struct OwnColor {
    const char* name;
    QColor color;
};

// A deep blue evening sky: white text and the palette colours read on both.
const OwnColor ownColors[] = {
    {"WidgetBackgroundTop", QColor(0x2E, 0x4A, 0x7A)},
    {"WidgetBackgroundBottom", QColor(0x14, 0x1F, 0x38)},
};

}  // namespace

std::optional<QColor> namedColor(const QString& name) {
    for (const OwnColor& own : ownColors) {
        if (name == QLatin1String(own.name)) {
            return own.color;
        }
    }
    return NamedColors::color(name);
}

QColor backgroundTopColor() {
    return namedColor(QStringLiteral("WidgetBackgroundTop")).value_or(QColor(Qt::darkBlue));
}

QColor backgroundBottomColor() {
    return namedColor(QStringLiteral("WidgetBackgroundBottom")).value_or(QColor(Qt::black));
}

QColor paletteColor(const ColorEncoded& colorEncoded) { return colorEncoded.color(); }

QColor systemRed() {
    return NamedColors::color(NamedColors::redColorName()).value_or(QColor(0xFF, 0x3B, 0x30));
}

QColor systemGreen() { return QColor(0x34, 0xC7, 0x59); }

QColor systemGray() { return QColor(0x8E, 0x8E, 0x93); }

QImage symbolImage(const QString& name, qreal pointSize, qreal scale) {
    if (name != QLatin1String("flame.fill") && name != QLatin1String("bell.fill")) {
        return {};
    }
    const int pixels = std::max(1, int(std::lround(pointSize * scale)));
    QImageReader reader(QStringLiteral(":/widgets/") + name + QStringLiteral(".svg"));
    reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read();
    if (image.isNull()) {
        // Without the SVG reader, a filled circle stands in for the symbol.
        image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(0, 0, pixels, pixels).adjusted(1, 1, -1, -1));
    }
    image.setDevicePixelRatio(scale);
    return image;
}

QString applicationURLScheme() { return QStringLiteral("corvinta2"); }

QUrl applicationURLOr(const std::optional<QUrl>& url, const QUrl& fallback,
                      const QString& operation) {
    if (!url) {
        return fallback;
    }
    if (url->isValid() && url->scheme().compare(applicationURLScheme(), Qt::CaseInsensitive) == 0) {
        return *url;
    }
    printLine(QStringLiteral("Error in ") + operation +
              QStringLiteral(": Refused URL with scheme ") + url->scheme().left(32));
    return fallback;
}

}  // namespace widgetappearance
