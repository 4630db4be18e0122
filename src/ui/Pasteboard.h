#pragma once

// The clipboard as the attachments use it: an attachment goes onto it as one
// item holding its data under its type (the MIME type of the attachment's
// uniform type, else the type identifier itself), and pictures and PDF
// documents are read back from it, from copied files or copied data.

#include "core/BlobItem.h"
#include "core/PictureReading.h"

#include <QImage>
#include <QList>
#include <QMimeData>

#include <memory>
#include <vector>

namespace pasteboard {

// The clipboard format of a uniform type: its MIME type, or the identifier.
QString formatForType(const QString& uniformTypeIdentifier);

// A new clipboard item holding only the attachment's data under its type.
std::unique_ptr<QMimeData> itemForBlob(const BlobItem& item);
// Replaces the general clipboard's contents with that item.
void copyBlobItem(const BlobItem& item);

// Whether the contents hold a picture: a copied file whose contents are an
// image, or image data.
bool canReadImages(const QMimeData* contents);
// The pictures of the copied files that load, read at a bounded cost and
// scaled while reading into the box (PictureReading.h); when there are none,
// the copied image data. Beeps and answers an empty list when there is
// neither. The copied files that are refused are named with the reason in
// `refusals`, when given (pictureRefusalText).
QList<QImage> readImages(const QMimeData* contents, const PictureBox& box = {},
                         QStringList* refusals = nullptr);

// Whether the contents hold a PDF file or PDF data.
bool canReadPDFDocuments(const QMimeData* contents);
// Document attachments of the copied PDF files (titled by the document's own
// title, else the file's name), then one of the copied PDF data (titled by
// the document's title or the empty text).
std::vector<BlobItem> readPDFDocuments(const QMimeData* contents);

}  // namespace pasteboard
