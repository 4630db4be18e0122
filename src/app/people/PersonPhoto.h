#pragma once

// The portrait photo of a person: the photo menu's modes and items, and the
// small square JPEG attachment a chosen picture becomes. Adding a portrait
// replaces every earlier one; the person's other attachments stay, in their
// order.

#include "core/BlobContainer.h"
#include "core/BlobItem.h"
#include "core/CustodyPerson.h"
#include "core/MenuModel.h"

#include <QImage>
#include <QList>

#include <functional>
#include <optional>

enum class PhotoPickingMode { addOnly, deleteOnly, addOrDelete };

bool isAddingMode(PhotoPickingMode mode);
bool isDeletingMode(PhotoPickingMode mode);

// The side of the portrait in points.
inline constexpr int portraitPhotoSide = 120;

// The first portrait attachment of the person; none without one.
std::optional<BlobItem> portraitPhoto(const CustodyPerson& person);

// addOrDelete for a person with a portrait, addOnly without.
PhotoPickingMode photoPickingMode(const CustodyPerson& person);

// The portrait attachment of the image: scaled to fill 120 by 120 points at
// the device pixel ratio (centred, the overflow cut), as JPEG data of type
// "public.jpeg", purpose portraitPhoto, a new identifier and no title. None,
// after the line "Unable to get image data", when no JPEG data results.
std::optional<BlobItem> portraitPhotoItem(const QImage& image, qreal devicePixelRatio);

// The attachments without portraits, in their order, followed by the
// portrait when one is given.
BlobContainer replacingPortraits(const BlobContainer& container,
                                 const std::optional<BlobItem>& portrait);

struct PhotoMenuActions {
    std::function<void()> takePhoto;
    std::function<void()> chooseFile;
    std::function<void()> pasteFromClipboard;
    std::function<void()> deletePhoto;
    // Whether a camera is there; without one "TAKE PHOTO" is disabled.
    bool canTakePhoto = false;
    // Whether the clipboard holds a picture; only then is
    // "PASTE FROM CLIPBOARD" offered.
    bool canPasteImages = false;
};

// The photo menu: for the adding modes "TAKE PHOTO", "CHOOSE FILE" and,
// while the clipboard holds a picture, "PASTE FROM CLIPBOARD"; for the
// deleting modes a separator and "DELETE PHOTO". No key equivalents.
MenuModel photoMenu(PhotoPickingMode mode, const PhotoMenuActions& actions);
