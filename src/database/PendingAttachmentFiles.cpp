#include "database/PendingAttachmentFiles.h"

#include "core/Log.h"

#include "database/CloudSyncableManagedObject.h"

#include "platform/objectstore/ManagedObjectContext.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

struct Entry {
    std::weak_ptr<const objectstore::ManagedObject> object;
    // The object's context when it was staged: objects of other contexts
    // belong to other threads and are not looked at.
    const objectstore::ManagedObjectContext* context = nullptr;
    std::optional<foundation::Date> modificationDate;
    PendingAttachmentFiles::Operation operation;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<const objectstore::ManagedObject*, Entry> entries;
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

void stage(const objectstore::ManagedObject& object, std::optional<foundation::Date> date,
           QString parentIdentifier, std::optional<BlobContainer> container) {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    Entry entry;
    entry.object = object.weak_from_this();
    entry.context = object.managedObjectContext();
    entry.modificationDate = date;
    entry.operation.sequence = shared.nextSequence++;
    entry.operation.parentIdentifier = std::move(parentIdentifier);
    entry.operation.container = std::move(container);
    shared.entries[&object] = std::move(entry);
}

}  // namespace

void PendingAttachmentFiles::stageWrite(const objectstore::ManagedObject& object,
                                        std::optional<foundation::Date> modificationDate,
                                        BlobContainer container) {
    if (container.parentIdentifier.isEmpty()) {
        printLine(QStringLiteral("Error in BlobContainer.replaceBlobFile: Empty parentIdentifier"));
        return;
    }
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

bool PendingAttachmentFiles::hasStagedFile(const objectstore::ManagedObject& object) {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    const auto found = shared.entries.find(&object);
    return found != shared.entries.end() && found->second.object.lock().get() == &object;
}

PendingAttachmentFiles::SaveBatch PendingAttachmentFiles::prepareSave(
    objectstore::ManagedObjectContext& context) {
    SaveBatch batch;
    batch.context = &context;
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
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
        if (it->second.object.expired()) {
            it = shared.entries.erase(it);  // the object is gone
            continue;
        }
        if (it->second.context != &context) {
            ++it;  // another context's: left to its own thread
            continue;
        }
        const auto object = it->second.object.lock();
        if (!object || object.get() != it->first || object->managedObjectContext() != &context) {
            ++it;
            continue;
        }
        const Entry& entry = it->second;
        batch.settled.emplace_back(object.get(), entry.operation.sequence);
        const bool removal = !entry.operation.container.has_value();
        const bool current = modificationDateOf(*object) == entry.modificationDate;
        if ((deleted.contains(object.get()) && removal) ||
            (stored.contains(object.get()) && current)) {
            batch.operations.push_back(entry.operation);
        }
        ++it;
    }
    std::sort(batch.operations.begin(), batch.operations.end(),
              [](const Operation& a, const Operation& b) { return a.sequence < b.sequence; });
    return batch;
}

void PendingAttachmentFiles::finishSave(const SaveBatch& batch, bool saved) {
    if (!saved || batch.settled.empty()) {
        return;
    }
    {
        Registry& shared = registry();
        std::lock_guard lock(shared.mutex);
        for (const auto& [object, sequence] : batch.settled) {
            const auto found = shared.entries.find(object);
            if (found != shared.entries.end() && found->second.operation.sequence == sequence) {
                shared.entries.erase(found);
            }
        }
    }
    for (const Operation& operation : batch.operations) {
        if (operation.container) {
            operation.container->replaceBlobFile();
        } else {
            BlobContainer::removeFile(operation.parentIdentifier);
        }
    }
}
