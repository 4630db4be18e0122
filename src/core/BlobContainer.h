#pragma once

// The attachments of one custody event or person: the owner's identifier and
// its items, in order, with their full contents.
//
// A container is a plain value; nothing in it refers to a file. Its stored
// form (the file's contents and the value a cloud payload carries) is a binary
// property list whose root is an array with one dictionary of five entries
// per item ("identifier", "data", "uniformTypeIdentifier", "purpose",
// "title"); the owner's identifier is not part of it.
//
// Files lie in the application folder "BlobContainers", each named by its
// owner's identifier exactly. Only an identifier that is one safe path
// component names a file: others are refused with a line, so an identifier
// from outside can never reach another folder. Files are always written whole
// (a temporary file renamed over the old one).

#include "core/BlobItem.h"

#include "platform/foundation/PlistValue.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class BlobContainer {
public:
    QString parentIdentifier;
    std::vector<BlobItem> items;

    bool operator==(const BlobContainer&) const = default;

    // With loading off, an empty container that never touches the file
    // system; with it on, the container read from the owner's file: empty
    // when there is no file or (with a line) when the file is damaged.
    static BlobContainer initLoadingFile(const QString& parentIdentifier, bool loading);
    // The container of a stored form; empty (with a line) when it is damaged.
    static BlobContainer initFromSerializedData(const QString& parentIdentifier,
                                                const QByteArray& data);
    // A container of the new owner whose items are copies of the given ones
    // with new identifiers.
    static BlobContainer initDuplicating(const QString& newParentIdentifier,
                                         const std::vector<BlobItem>& items);

    // The items of a stored form: absent when it is no property list or its
    // root is not an array of dictionaries; dictionaries that give no item
    // are left out, with a line each.
    static std::optional<std::vector<BlobItem>> itemsFromSerializedData(const QByteArray& data);
    // The stored form, or absent when it cannot be written.
    std::optional<QByteArray> serializedData() const;

    // The container inside an encoded record: its parent identifier and its
    // items' dictionaries. Decoding fails on any item that gives no item.
    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<BlobContainer> fromPropertyList(const foundation::PlistValue& value);

    // Writes (or replaces) the owner's file; true when it was written.
    bool saveAsFile() const;
    // The same write, reporting failures with its own lines only. A container
    // without items is written as an empty array; the file is not removed.
    void replaceBlobFile() const;
    // Removes the owner's file; a missing file is no error.
    static void removeFile(const QString& parentIdentifier);

    // The total size of all item contents in bytes.
    qint64 totalDataSize() const;
};
