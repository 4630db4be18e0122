#include "app/people/PersonPhoto.h"

#include "core/ImageScaling.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include <QPainter>

#include <algorithm>

bool isAddingMode(PhotoPickingMode mode) {
    return mode == PhotoPickingMode::addOnly || mode == PhotoPickingMode::addOrDelete;
}

bool isDeletingMode(PhotoPickingMode mode) {
    return mode == PhotoPickingMode::deleteOnly || mode == PhotoPickingMode::addOrDelete;
}

std::optional<BlobItem> portraitPhoto(const CustodyPerson& person) {
    const auto& items = person.blobContainer.items;
    const auto found = std::find_if(items.cbegin(), items.cend(), [](const BlobItem& item) {
        return item.purpose == BlobItem::Purpose::portraitPhoto;
    });
    if (found == items.cend()) {
        return std::nullopt;
    }
    return *found;
}

PhotoPickingMode photoPickingMode(const CustodyPerson& person) {
    return portraitPhoto(person) ? PhotoPickingMode::addOrDelete : PhotoPickingMode::addOnly;
}

std::optional<BlobItem> portraitPhotoItem(const QImage& image, qreal devicePixelRatio) {
    const QImage square = scaledToFill(image, QSizeF(portraitPhotoSide, portraitPhotoSide),
                                       devicePixelRatio > 0 ? devicePixelRatio : 1.0);
    // JPEG has no transparency: a picture with holes shows white there.
    std::optional<QByteArray> data;
    if (!square.isNull()) {
        QImage opaque(square.size(), QImage::Format_RGB32);
        opaque.setDevicePixelRatio(square.devicePixelRatio());
        opaque.fill(Qt::white);
        {
            QPainter painter(&opaque);
            painter.drawImage(QPointF(0, 0), square);
        }
        data = jpegData(opaque);
    }
    if (!data || data->isEmpty()) {
        LOG_ERROR(QStringLiteral("Unable to get image data"),
                  QStringLiteral("blobItem(inFormat:purpose:)"));
        return std::nullopt;
    }
    BlobItem item;
    item.identifier = BlobItem::newIdentifier();
    item.data = *data;
    item.uniformTypeIdentifier = QStringLiteral("public.jpeg");
    item.purpose = BlobItem::Purpose::portraitPhoto;
    return item;
}

BlobContainer replacingPortraits(const BlobContainer& container,
                                 const std::optional<BlobItem>& portrait) {
    BlobContainer result = container;
    result.items.clear();
    for (const BlobItem& item : container.items) {
        if (item.purpose != BlobItem::Purpose::portraitPhoto) {
            result.items.push_back(item);
        }
    }
    if (portrait) {
        result.items.push_back(*portrait);
    }
    return result;
}

MenuModel photoMenu(PhotoPickingMode mode, const PhotoMenuActions& actions) {
    MenuModel menu;
    menu.autoenablesItems = false;
    const auto add = [&menu](const QString& key, const QString& action,
                             const std::function<void()>& run, bool enabled) {
        MenuItem item(localized(key), {}, action);
        item.enabled = enabled;
        item.handler = [run](const MenuItem&) {
            if (run) {
                run();
            }
        };
        menu.addItem(item);
    };
    if (isAddingMode(mode)) {
        add(QStringLiteral("TAKE PHOTO"), QStringLiteral("handleTakePhotoFromCamera(_:)"),
            actions.takePhoto, actions.canTakePhoto);
        add(QStringLiteral("CHOOSE FILE"), QStringLiteral("handlePickPhotoFromFile(_:)"),
            actions.chooseFile, true);
        if (actions.canPasteImages) {
            add(QStringLiteral("PASTE FROM CLIPBOARD"),
                QStringLiteral("handlePickPhotoFromClipboard(_:)"), actions.pasteFromClipboard,
                true);
        }
    }
    if (isDeletingMode(mode)) {
        menu.addSeparator();
        add(QStringLiteral("DELETE PHOTO"), QStringLiteral("commitDeletePhotos(_:)"),
            actions.deletePhoto, true);
    }
    return menu;
}
