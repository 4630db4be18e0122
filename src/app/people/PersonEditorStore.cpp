#include "app/people/PersonEditorStore.h"

#include "database/CloudKitStore.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

namespace {

// Drops what a failed write left pending in the view context.
void discardPendingChanges(CloudKitStore& store) {
    if (objectstore::PersistentContainer* container = store.persistentContainer()) {
        if (objectstore::ManagedObjectContext* context = container->viewContext()) {
            context->rollback();
        }
    }
}

}  // namespace

QString PersonEditorStore::didChangeNotification() {
    return CloudKitStore::didChangeNotification();
}

SharedPersonEditorStore& SharedPersonEditorStore::shared() {
    static SharedPersonEditorStore store;
    return store;
}

QString SharedPersonEditorStore::persistentContentChangeToken() const {
    return CloudKitStore::shared().persistentContentChangeToken();
}

bool SharedPersonEditorStore::refusesUserChanges() const {
    return CloudKitStore::shared().userInitiatedContentChangesLockDate().has_value();
}

std::vector<CustodyPerson> SharedPersonEditorStore::persons() {
    return CloudKitStore::shared().persons(PersonScope::primary);
}

std::int64_t SharedPersonEditorStore::custodyEventCount(const CustodyPerson& person) {
    return CloudKitStore::shared().custodyEventCount(person, true);
}

bool SharedPersonEditorStore::updateOrInsertPerson(
    const CustodyPerson& person, const std::optional<CustodyPerson>& unmodifiedPerson) {
    CloudKitStore& store = CloudKitStore::shared();
    if (!store.updateOrInsertPerson(person, unmodifiedPerson, true)) {
        discardPendingChanges(store);
        return false;
    }
    return true;
}

bool SharedPersonEditorStore::deletePerson(const CustodyPerson& person) {
    CloudKitStore& store = CloudKitStore::shared();
    if (!store.deletePerson(person, true)) {
        discardPendingChanges(store);
        return false;
    }
    return true;
}
