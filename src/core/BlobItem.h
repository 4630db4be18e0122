#pragma once

// One attachment of a custody event or person: its full contents, the
// uniform type identifier of the contents (UniformType.h), what it is for and
// the title shown to the user.
//
// Items are plain values, usable on any thread. Failures print their own line
// ("Error in BlobItem.image: Invalid image size") and answer absent.

#include "core/StoredCode.h"
#include "platform/foundation/PlistValue.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

class BlobItem {
public:
    enum class Purpose { generic, portraitPhoto, document, image, contactItem };

    // The purposes whose contents are a picture.
    static constexpr std::array<Purpose, 2> imagePurposes = {Purpose::portraitPhoto,
                                                             Purpose::image};
    // The purposes of the attachments the event editor exports.
    static constexpr std::array<Purpose, 2> eventAttachmentPurposes = {Purpose::document,
                                                                       Purpose::image};

    QString identifier;
    QByteArray data;
    QString uniformTypeIdentifier;
    Purpose purpose = Purpose::generic;
    QString title;

    bool operator==(const BlobItem&) const = default;

    static bool isImagePurpose(Purpose purpose);

    // A new item with a new identifier. With usePDFTitle set, a non-empty
    // title of the contents as a PDF document replaces the given title.
    static BlobItem initWithData(const QByteArray& data, const QString& uniformTypeIdentifier,
                                 Purpose purpose, const QString& title, bool usePDFTitle);
    // A new document item holding the whole file at the local file URL; its
    // title is the PDF title (with usePDFTitle set and one present) or the
    // file's name without its extension. Absent, with a line, when the file
    // cannot be read.
    static std::optional<BlobItem> initWithURL(const QUrl& url, bool usePDFTitle);

    // The item of one stored dictionary: "identifier", "data" and
    // "uniformTypeIdentifier" are required, an unknown or missing "purpose"
    // reads as generic, a missing "title" as the empty text.
    static std::optional<BlobItem> initFromDictionary(const foundation::PlistDictionary& entries);
    // The five entries of the stored form.
    foundation::PlistDictionary serializedDictionary() const;

    // The title of the contents as a PDF document; absent for other types,
    // contents that do not open or a document without a title.
    static std::optional<QString> pdfDocumentTitle(const QByteArray& data,
                                                   const QString& uniformTypeIdentifier);

    // The file name the item is exported under: the title (or, when it is
    // empty, the identifier) made safe as one file-name component, with the
    // preferred extension of the item's type.
    QString defaultFilename() const;

    // The picture of an item whose purpose is an image purpose.
    std::optional<QImage> image() const;

    // A thumbnail scaled to the target length (points) as its width, or as
    // its height with lengthIsHeight set, keeping the aspect ratio: the
    // picture of image items (circular for a portrait photo) and the first
    // page of document items. Generic and contact items have none.
    std::optional<QImage> thumbnailImage(qreal targetLength, bool lengthIsHeight) const;

    // The item's new identifier form: an upper-case UUID text (8-4-4-4-12).
    static QString newIdentifier();
};

template <>
struct StoredCodes<BlobItem::Purpose> {
    static constexpr std::string_view typeName = "BlobItem.Purpose";
    static constexpr CodeEntry<BlobItem::Purpose> entries[] = {
        {BlobItem::Purpose::generic, "", "generic"},
        {BlobItem::Purpose::portraitPhoto, "portraitPhoto", "portraitPhoto"},
        {BlobItem::Purpose::document, "document", "document"},
        {BlobItem::Purpose::image, "image", "image"},
        {BlobItem::Purpose::contactItem, "contactItem", "contactItem"},
    };
};
