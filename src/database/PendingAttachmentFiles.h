#pragma once

// Attachment files that follow what the store holds. The writers of events
// do not touch a file while they change an object: they stage the file's new
// contents (or its removal) with the object, and the save carries it out
// only once the object's new state is stored. A failed save writes and
// removes nothing (the staged files wait with the context's pending
// changes); a rolled-back change never reaches its file.
//
// A staged file belongs to the object's latest write: it is carried out when
// the object takes part in the save (inserted, updated, or deleted for a
// removal) and still holds the modification date that write gave it.
// Staged files of objects that are not part of the next successful save of
// their context (rolled back, or inserted and deleted unsaved) are dropped.
//
// A save and its files agree after a crash at any moment: before the
// transaction, prepareFiles writes each new file completely under a hidden
// name beside its place (".<owner>~<date>~<sequence>.pending"), and marks each
// removal the same way (".removal" for a deletion marker, ".deletion" for a
// deleted row). Once the transaction has committed, finishSave renames the
// new files into place and removes the files to remove; after a failed save
// it removes what was prepared. At the next start,
// reconcilePreparedFiles finishes what a crash cut off: a prepared file
// whose owner's row holds its modification date (or, for ".deletion", whose
// row is gone) was committed and is carried out; any other is dropped.
//
// `saveHandlingError` (ObjectPayload.h) runs prepareSave, prepareFiles and
// finishSave around every save; a context saved otherwise leaves its files
// staged. Safe from every thread; each context is used on its own queue.

#include "core/BlobContainer.h"

#include "platform/foundation/Date.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace objectstore {
class ManagedObject;
class ManagedObjectContext;
}  // namespace objectstore

class PendingAttachmentFiles {
public:
    // Stages the container as the file of its owner, on behalf of the object
    // whose write produced it (with that write's modification date). An
    // owner without identifier names no file: a line, nothing staged.
    static void stageWrite(const objectstore::ManagedObject& object,
                           std::optional<foundation::Date> modificationDate,
                           BlobContainer container);
    // Stages the removal of the file named by the identifier (a line and
    // nothing staged for an empty one).
    static void stageRemoval(const objectstore::ManagedObject& object,
                             std::optional<foundation::Date> modificationDate,
                             const QString& parentIdentifier);

    // Whether a file write or removal waits for the object's save.
    static bool hasStagedFile(const objectstore::ManagedObject& object);

    struct Operation {
        std::uint64_t sequence = 0;
        QString parentIdentifier;
        std::optional<BlobContainer> container;  // none: remove the file
        // The modification date of the write that staged it.
        std::optional<foundation::Date> modificationDate;
        bool rowDeletion = false;  // the owner's row is deleted by the save
        QString preparedName;      // set by prepareFiles
    };
    // What the save of one context carries out once it has succeeded.
    struct SaveBatch {
        objectstore::ManagedObjectContext* context = nullptr;
        std::vector<Operation> operations;  // in staging order
        // The entries the save settles: the object and its entry's sequence.
        std::vector<std::pair<const objectstore::ManagedObject*, std::uint64_t>> settled;
    };
    // Before a save: the staged files of the objects about to be stored.
    static SaveBatch prepareSave(objectstore::ManagedObjectContext& context);
    // Still before it: writes the new files and removal marks under their
    // prepared names. False, with the line "Error in
    // BlobContainer.replaceBlobFile: unable to save" and nothing left behind,
    // when any cannot be written: then the save must not run.
    static bool prepareFiles(SaveBatch& batch);
    // After it: with success the prepared files are moved into place, the
    // files to remove removed and the context's staged entries dropped;
    // after a failure the prepared files are removed and all stays staged.
    static void finishSave(const SaveBatch& batch, bool saved);

    // At start, before anything reads attachments: carries out or drops the
    // files a save prepared and a crash kept from finishing.
    static void reconcilePreparedFiles(objectstore::ManagedObjectContext& context);
};
