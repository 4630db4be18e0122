/*
 * Holds, for the whole process, the attachment file writes and removals staged against managed
 * objects, and carries them out around a context's save. Entries are keyed by object address under
 * one mutex; staging again for an object replaces its entry. prepareSave picks a context's entries
 * whose objects that save stores with the staged date (or deletes, for removals), prepareFiles
 * writes and flushes each as a hidden prepared file, and finishSave renames or removes them once
 * the commit's outcome is known. reconcilePreparedFiles settles prepared files left by an
 * interrupted run against the stored rows.
 */
#include "database/PendingAttachmentFiles.h"

#include "core/ApplicationFolders.h"
#include "platform/foundation/Log.h"

#include "database/CloudSyncableManagedObject.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"

#include "platform/objectstore/ManagedObjectContext.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// The object is held weakly, so staging never keeps it alive; entries of destroyed objects are
// dropped by the next prepareSave.
struct Entry {
    std::weak_ptr<const objectstore::ManagedObject> object;
    // The object's context when it was staged: objects of other contexts
    // belong to other threads and are not looked at.
    const objectstore::ManagedObjectContext* context = nullptr;
    // The modification date the object had when staged; the file follows the save only if the row
    // still has it.
    std::optional<foundation::Date> modificationDate;
    PendingAttachmentFiles::Operation operation;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<const objectstore::ManagedObject*, Entry> entries;
    // Increases with every staging; it orders a batch's operations and tells a restaged entry from
    // the one a batch settled.
    std::uint64_t nextSequence = 1;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::optional<foundation::Date> modificationDateOf(const objectstore::ManagedObject& object) {
    if (const auto* syncable = dynamic_cast<const CloudSyncableManagedObject*>(&object)) {
        return syncable->rawLastModificationDate();
    }
    return std::nullopt;
}

// Replaces any earlier entry of the object, e.g. a staged write followed by a removal leaves only
// the removal, with the newer sequence.
void stage(const objectstore::ManagedObject& object, std::optional<foundation::Date> date,
           QString parentIdentifier, std::optional<BlobContainer> container) {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    Entry entry;
    // The weak pointer and the address key together let prepareSave check that the live object is
    // the one the entry was made for.
    entry.object = object.weak_from_this();
    // An object staged outside any context records null and matches no context's save.
    entry.context = object.managedObjectContext();
    entry.modificationDate = date;
    entry.operation.sequence = shared.nextSequence++;
    entry.operation.parentIdentifier = std::move(parentIdentifier);
    entry.operation.container = std::move(container);
    shared.entries[&object] = std::move(entry);
}

// The suffix records what a prepared file does: pending writes a container, removal removes the
// file of a stored row, deletion removes it together with its row; reconcilePreparedFiles reads
// them back.
const QString pendingSuffix = QStringLiteral(".pending");
const QString removalSuffix = QStringLiteral(".removal");
const QString deletionSuffix = QStringLiteral(".deletion");

// The modification date as an exact text: the bits of the number, or "none".
QString dateToken(const std::optional<foundation::Date>& date) {
    if (!date) {
        return QStringLiteral("none");
    }
    // The raw bits of the double in hexadecimal, so two tokens match only for exactly the same
    // date.
    return QString::number(std::bit_cast<std::uint64_t>(date->timeIntervalSinceReferenceDate()),
                           16);
}

// Example: parent "abc", no date, sequence 7 and a write give ".abc~none~7.pending"; the leading
// dot hides the file.
QString preparedName(const PendingAttachmentFiles::Operation& operation) {
    const QString& suffix = operation.container     ? pendingSuffix
                            : operation.rowDeletion ? deletionSuffix
                                                    : removalSuffix;
    return QLatin1Char('.') + operation.parentIdentifier + QLatin1Char('~') +
           dateToken(operation.modificationDate) + QLatin1Char('~') +
           QString::number(operation.sequence) + suffix;
}

// None when the attachment folder cannot be located; prepareFiles then fails and finishSave
// touches no file.
std::optional<QString> folderPath() {
    const std::optional<QUrl> folder =
        ApplicationFolders::customDirectoryURL(CustomDirectory::blobContainers);
    return folder ? std::optional<QString>(folder->toLocalFile()) : std::nullopt;
}

std::filesystem::path pathIn(const QString& folder, const QString& name) {
    return std::filesystem::path((folder + QLatin1Char('/') + name).toStdU16String());
}

// Makes the files written in the folder durable: a few one by one (a flush
// of the whole file system would also wait for other programs' writes), a
// larger batch with one flush of the file system instead of one per file.
bool flushToDisk(const QString& folder, const std::vector<QString>& names) {
    constexpr std::size_t filesFlushedOneByOne = 4;
    // E.g. three files get three fdatasync calls; five get one syncfs of the folder's file system.
    // Any failure to open or flush answers false.
    if (names.size() <= filesFlushedOneByOne) {
        for (const QString& name : names) {
            const int descriptor =
                ::open(QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
                       O_RDONLY | O_CLOEXEC);
            if (descriptor < 0) {
                return false;
            }
            const bool flushed = ::fdatasync(descriptor) == 0;
            ::close(descriptor);
            if (!flushed) {
                return false;
            }
        }
        return true;
    }
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool flushed = ::syncfs(descriptor) == 0;
    ::close(descriptor);
    return flushed;
}

void removePrepared(const QString& folder, const QString& name) {
    // Errors, such as a file already gone, are ignored.
    std::error_code ignored;
    std::filesystem::remove(pathIn(folder, name), ignored);
}

// Carries out one prepared operation whose save committed.
bool carryOut(const QString& folder, const QString& preparedName, const QString& parentIdentifier,
              bool write) {
    // A write renames the prepared file over the attachment's name; a removal deletes the
    // attachment and then the prepared marker. Only a failed rename answers false, and it leaves
    // the prepared file in place.
    if (write) {
        const QString prefix = folder + QLatin1Char('/');
        if (::rename(QFile::encodeName(prefix + preparedName).constData(),
                     QFile::encodeName(prefix + parentIdentifier).constData()) != 0) {
            printLine(QStringLiteral("Error in BlobContainer.replaceBlobFile: unable to save"));
            return false;
        }
        return true;
    }
    BlobContainer::removeFile(parentIdentifier);
    removePrepared(folder, preparedName);
    return true;
}

}  // namespace

void PendingAttachmentFiles::stageWrite(const objectstore::ManagedObject& object,
                                        std::optional<foundation::Date> modificationDate,
                                        BlobContainer container) {
    // Nothing is staged for an empty identifier, so any earlier entry of the object stays as it
    // was.
    if (container.parentIdentifier.isEmpty()) {
        printLine(QStringLiteral("Error in BlobContainer.replaceBlobFile: Empty parentIdentifier"));
        return;
    }
    // Copied before the container is moved into the entry.
    QString parentIdentifier = container.parentIdentifier;
    stage(object, modificationDate, std::move(parentIdentifier), std::move(container));
}

void PendingAttachmentFiles::stageRemoval(const objectstore::ManagedObject& object,
                                          std::optional<foundation::Date> modificationDate,
                                          const QString& parentIdentifier) {
    if (parentIdentifier.isEmpty()) {
        printLine(QStringLiteral("Error in BlobContainer.removeFile: Empty parentIdentifier"));
        return;
    }
    stage(object, modificationDate, parentIdentifier, std::nullopt);
}

// True only while the entry's object is this very object and still alive.
bool PendingAttachmentFiles::hasStagedFile(const objectstore::ManagedObject& object) {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    const auto found = shared.entries.find(&object);
    return found != shared.entries.end() && found->second.object.lock().get() == &object;
}

// Collects the operations this context's save must carry out, in staging order. Every entry of the
// context whose object is alive and in it is recorded as settled, even with no operation: a write
// for a deleted row, or an entry whose date no longer matches, is then dropped by finishSave
// without touching a file.
PendingAttachmentFiles::SaveBatch PendingAttachmentFiles::prepareSave(
    objectstore::ManagedObjectContext& context) {
    SaveBatch batch;
    batch.context = &context;
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    // With nothing staged, the context's object sets are not read.
    if (shared.entries.empty()) {
        return batch;
    }
    std::unordered_set<const objectstore::ManagedObject*> stored;
    std::unordered_set<const objectstore::ManagedObject*> deleted;
    for (const auto& object : context.insertedObjects()) {
        stored.insert(object.get());
    }
    for (const auto& object : context.updatedObjects()) {
        stored.insert(object.get());
    }
    for (const auto& object : context.deletedObjects()) {
        deleted.insert(object.get());
    }
    for (auto it = shared.entries.begin(); it != shared.entries.end();) {
        // erase returns the next element, so the loop goes on without incrementing.
        if (it->second.object.expired()) {
            it = shared.entries.erase(it);  // the object is gone
            continue;
        }
        if (it->second.context != &context) {
            ++it;  // another context's: left to its own thread
            continue;
        }
        const auto object = it->second.object.lock();
        // Skips an entry whose live object no longer matches its key or has moved to another
        // context.
        if (!object || object.get() != it->first || object->managedObjectContext() != &context) {
            ++it;
            continue;
        }
        const Entry& entry = it->second;
        batch.settled.emplace_back(object.get(), entry.operation.sequence);
        const bool removal = !entry.operation.container.has_value();
        const bool current = modificationDateOf(*object) == entry.modificationDate;
        // E.g. a write staged at date D for an updated row whose date is now D2 is not carried
        // out.
        if ((deleted.contains(object.get()) && removal) ||
            (stored.contains(object.get()) && current)) {
            Operation operation = entry.operation;
            operation.modificationDate = entry.modificationDate;
            operation.rowDeletion = deleted.contains(object.get());
            batch.operations.push_back(std::move(operation));
        }
        ++it;
    }
    // Map order is arbitrary; sorting by sequence writes the files in the order they were staged.
    std::sort(batch.operations.begin(), batch.operations.end(),
              [](const Operation& a, const Operation& b) { return a.sequence < b.sequence; });
    return batch;
}

// Writes each operation as its prepared file and flushes them, stopping at the first failure. A
// missing folder, a container that does not serialize, a failed write or a failed flush answers
// false after removing every prepared file written and clearing its name. An identifier that is no
// single path component gets no prepared name and is never carried out.
bool PendingAttachmentFiles::prepareFiles(SaveBatch& batch) {
    if (batch.operations.empty()) {
        return true;
    }
    const std::optional<QString> folder = folderPath();
    bool prepared = folder.has_value();
    std::vector<QString> written;
    for (Operation& operation : batch.operations) {
        if (!prepared) {
            break;
        }
        if (!ApplicationFolders::isSingleComponent(operation.parentIdentifier)) {
            // Names no file: the container refuses it with its own line.
            if (operation.container) {
                operation.container->replaceBlobFile();
            }
            continue;
        }
        operation.preparedName = preparedName(operation);
        QByteArray contents;
        if (operation.container) {
            const std::optional<QByteArray> data = operation.container->serializedData();
            if (!data) {
                prepared = false;
                break;
            }
            contents = *data;
        }
        // Written without waiting for the disk: the flush below makes the
        // whole batch durable before the transaction commits.
        prepared = ApplicationFolders::createScratchFile(CustomDirectory::blobContainers,
                                                         operation.preparedName, contents)
                       .has_value();
        if (prepared) {
            written.push_back(operation.preparedName);
        }
    }
    if (prepared && !written.empty()) {
        prepared = flushToDisk(*folder, written);
    }
    if (!prepared) {
        printLine(QStringLiteral("Error in BlobContainer.replaceBlobFile: unable to save"));
        if (folder) {
            for (Operation& operation : batch.operations) {
                if (!operation.preparedName.isEmpty()) {
                    removePrepared(*folder, operation.preparedName);
                    operation.preparedName.clear();
                }
            }
        }
    }
    return prepared;
}

void PendingAttachmentFiles::finishSave(const SaveBatch& batch, bool saved) {
    // The folder is looked up only when there are operations.
    const std::optional<QString> folder = batch.operations.empty() ? std::nullopt : folderPath();
    // After a failed save the prepared files are deleted and the registry is left alone, so the
    // entries stay staged for the next save.
    if (!saved) {
        for (const Operation& operation : batch.operations) {
            if (folder && !operation.preparedName.isEmpty()) {
                removePrepared(*folder, operation.preparedName);
            }
        }
        return;
    }
    if (batch.settled.empty()) {
        return;
    }
    {
        Registry& shared = registry();
        std::lock_guard lock(shared.mutex);
        for (const auto& [object, sequence] : batch.settled) {
            const auto found = shared.entries.find(object);
            // An entry restaged during the save has a newer sequence and survives; e.g. settled as
            // 5 but now 9 keeps the entry.
            if (found != shared.entries.end() && found->second.operation.sequence == sequence) {
                shared.entries.erase(found);
            }
        }
    }
    for (const Operation& operation : batch.operations) {
        if (folder && !operation.preparedName.isEmpty()) {
            // A failed rename leaves the prepared file for the next start.
            carryOut(*folder, operation.preparedName, operation.parentIdentifier,
                     operation.container.has_value());
        }
    }
}

// Each hidden name holding two '~' is settled: a prepared operation is carried out when its save
// evidently committed and removed otherwise. Owners are sought among events, then persons.
void PendingAttachmentFiles::reconcilePreparedFiles(objectstore::ManagedObjectContext& context) {
    const std::optional<QString> folder = folderPath();
    if (!folder) {
        return;
    }
    const QStringList names =
        QDir(*folder).entryList({QStringLiteral(".*~*~*")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const bool write = name.endsWith(pendingSuffix);
        const bool rowDeletion = name.endsWith(deletionSuffix);
        if (!write && !rowDeletion && !name.endsWith(removalSuffix)) {
            // The unfinished temporary file of a prepared file's own write.
            if (name.contains(pendingSuffix + QLatin1Char('.')) ||
                name.contains(removalSuffix + QLatin1Char('.')) ||
                name.contains(deletionSuffix + QLatin1Char('.'))) {
                removePrepared(*folder, name);
            }
            // A name without one of the three endings goes no further; those that are no temporary
            // file stay untouched.
            continue;
        }
        // For ".abc~none~7.pending" the parts are "abc", "none" and "7.pending"; the identifier is
        // everything before the last two parts, so it may itself contain '~'.
        const QStringList parts = name.mid(1).split(QLatin1Char('~'));
        if (parts.size() < 3) {
            continue;
        }
        const QString parentIdentifier = parts.mid(0, parts.size() - 2).join(QLatin1Char('~'));
        const QString token = parts[parts.size() - 2];
        std::shared_ptr<CloudSyncableManagedObject> owner =
            EventManagedObject::fetchObjectWithIdentifier(parentIdentifier, context);
        if (!owner) {
            owner = PersonManagedObject::fetchObjectWithIdentifier(parentIdentifier, context);
        }
        // A deletion committed if no row bears the identifier; a write or removal committed if the
        // row carries exactly the date the file was prepared with, compared as token text.
        const bool committed =
            rowDeletion ? !owner : owner && dateToken(owner->rawLastModificationDate()) == token;
        // The identifier is checked again before it is used as a file name.
        if (committed && ApplicationFolders::isSingleComponent(parentIdentifier)) {
            carryOut(*folder, name, parentIdentifier, write);
        } else {
            removePrepared(*folder, name);
        }
    }
}
