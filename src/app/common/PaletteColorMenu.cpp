#include "app/common/PaletteColorMenu.h"

#include "core/Localization.h"
#include "core/NamedImages.h"

#include <QFileInfo>

namespace {

// "PersonProfile.SoftBlue" -> "COLOR SOFT BLUE".
QString accessibleNameKey(const QString& assetName) {
    const QString name = assetName.section(QLatin1Char('.'), -1);
    QString key = QStringLiteral("COLOR");
    for (const QChar character : name) {
        if (character.isUpper()) {
            key += QLatin1Char(' ');
        }
        key += character.toUpper();
    }
    return key;
}

}  // namespace

QImage bundledImage(const QString& name) {
    const QString path = QStringLiteral(":/images/") + name + QStringLiteral(".png");
    if (!QFileInfo(path).isFile()) {
        return QImage();
    }
    QImage image(path);
    image.setDevicePixelRatio(2);
    return image;
}

std::optional<ColorEncoded> representedColorEncoded(const MenuItem& item) {
    if (item.representedObject.metaType() != QMetaType::fromType<ColorEncoded>()) {
        return std::nullopt;
    }
    return item.representedObject.value<ColorEncoded>();
}

MenuModel paletteColorMenu(const MenuItem::Handler& handler, const QString& action) {
    return paletteColorMenu(bundledImage(QStringLiteral("Menuitem_Color")), handler, action);
}

MenuModel paletteColorMenu(const QImage& swatch, const MenuItem::Handler& handler,
                           const QString& action) {
    MenuModel menu;
    const QStringList& names = ColorEncoded::paletteColorNames();
    for (qsizetype index = 0; index < names.size(); ++index) {
        const ColorEncoded colorEncoded{ColorEncoded::currentVersion(), index};
        // A colour missing from the registry is red (ColorEncoded's fallback).
        QColor color = colorEncoded.color();
        color.setAlphaF(1.0);
        MenuItem item(QString(), QVariant::fromValue(colorEncoded), action);
        item.image = tinted(swatch, color);
        item.accessibleName = localized(accessibleNameKey(names.at(index)));
        item.handler = handler;
        menu.addItem(item);
    }
    return menu;
}
