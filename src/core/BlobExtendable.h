#pragma once

// The interface of the database objects that own an attachment file (the
// Event and Person objects): each names its file by its identifier and loads
// its container through the one shared implementation below.

#include "core/BlobContainer.h"

#include <QString>

// The database objects that own an attachment file (events and persons).
class BlobExtendable {
public:
    virtual ~BlobExtendable() = default;

    // The owner identifier that names the file.
    virtual QString blobParentIdentifier() const = 0;

    // The owner's attachments, loaded from its file.
    BlobContainer blobContainer() const {
        return BlobContainer::initLoadingFile(blobParentIdentifier(), true);
    }

protected:
    BlobExtendable() = default;
    BlobExtendable(const BlobExtendable&) = default;
    BlobExtendable& operator=(const BlobExtendable&) = default;
};
