// The data-access methods of CloudKitStore: the readers and writers of
// events and persons on the view context, and the save that schedules the
// next sync pass.

#include "database/CloudKitStore.h"

#include "core/Log.h"
#include "database/EventManagedObject.h"

#include "platform/objectstore/ManagedObjectContext.h"

objectstore::ManagedObjectContext* CloudKitStore::dataAccessContext(const QString& function) const {
    objectstore::ManagedObjectContext* context =
        m_persistentContainer ? m_persistentContainer->viewContext() : nullptr;
    if (!context) {
        LOG_ERROR(QStringLiteral("Unable to get persistent context"), function);
    }
    return context;
}

std::int64_t CloudKitStore::custodyEventCount(
    EventScope scope, const std::optional<foundation::DateInterval>& interval) {
    auto* context = dataAccessContext(QStringLiteral("custodyEventCount(withScope:interval:)"));
    if (!context) {
        return 0;
    }
    return EventManagedObject::countObjects(
        EventManagedObject::custodyEventsPredicate(scope, interval, std::nullopt, std::nullopt,
                                                   std::nullopt),
        *context);
}

bool CloudKitStore::saveAndScheduleSync(int delaySeconds) {
    if (!savePersistentContentChangesPostingNotification(false)) {
        return false;
    }
    if (m_delayedSyncWorkItem) {
        m_delayedSyncWorkItem->cancel();
        m_delayedSyncWorkItem.reset();
    }
    if (delaySeconds < 1) {
        startStoreSync();
        return true;
    }
    std::weak_ptr<CloudKitStore> weakStore = weak_from_this();
    auto item = foundation::DispatchWorkItem::create([weakStore] {
        if (auto store = weakStore.lock()) {
            store->performDelayedSync();
        }
    });
    m_delayedSyncWorkItem = item;
    foundation::MainQueue::asyncAfter(static_cast<double>(delaySeconds), item);
    return true;
}

void CloudKitStore::performDelayedSync() {
    m_delayedSyncWorkItem.reset();
    startStoreSync();
}
