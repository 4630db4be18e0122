// The data-access methods of CloudKitStore: the readers and writers of
// events and persons on the view context, and the save that schedules the
// next sync pass.

#include "database/CloudKitStore.h"

#include "core/Log.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"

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
        EventManagedObject::custodyEventsPredicateForIdentifiers(scope, interval, std::nullopt, std::nullopt,
                                                   std::nullopt),
        *context);
}

std::int64_t CloudKitStore::custodyEventCount(const CustodyPerson& person,
                                              bool matchingSharingUserName) {
    auto* context =
        dataAccessContext(QStringLiteral("custodyEventCount(for:matchingSharingUserName:)"));
    if (!context) {
        return 0;
    }
    return EventManagedObject::custodyEventsCount(person, matchingSharingUserName, *context);
}

std::vector<CustodyPerson> CloudKitStore::persons(PersonScope scope) {
    auto* context = dataAccessContext(QStringLiteral("persons(withScope:)"));
    if (!context) {
        return {};
    }
    return PersonManagedObject::custodyPersons(scope, *context);
}

std::map<QString, std::vector<CustodyPerson>> CloudKitStore::primaryPersonsBySharingUserName() {
    auto* context = dataAccessContext(QStringLiteral("primaryPersonsBySharingUserName()"));
    if (!context) {
        return {};
    }
    return PersonManagedObject::primaryPersonsBySharingUserName(*context);
}

bool CloudKitStore::updateOrInsertPerson(const CustodyPerson& person,
                                         const std::optional<CustodyPerson>& unmodifiedPerson,
                                         bool saveAndSync) {
    static const QString function =
        QStringLiteral("updateOrInsertPerson(_:unmodifiedCustodyPerson:saveAndSync:)");
    auto* context = dataAccessContext(function);
    if (!context) {
        return false;
    }
    bool written = false;
    if (person.managedObjectID) {
        if (!unmodifiedPerson) {
            LOG_ERROR(QStringLiteral("Invalid agruments"), function);
            return false;
        }
        written = PersonManagedObject::updatePerson(*unmodifiedPerson, person, *context);
    } else {
        written = PersonManagedObject::insertPerson(person, *context) != nullptr;
    }
    if (!written) {
        return false;
    }
    return !saveAndSync || saveAndScheduleSync(0);
}

bool CloudKitStore::deletePerson(const CustodyPerson& person, bool saveAndSync) {
    auto* context = dataAccessContext(QStringLiteral("deletePerson(_:saveAndSync:)"));
    if (!context || !PersonManagedObject::deletePerson(person, *context)) {
        return false;
    }
    return !saveAndSync || saveAndScheduleSync(0);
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
