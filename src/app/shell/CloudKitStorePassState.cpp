#include "app/shell/CloudKitStorePassState.h"

#include "core/Localization.h"
#include "database/CloudKitStore.h"
#include "sync/CloudKitStoreSync.h"

CloudKitStore& CloudKitStorePassState::store() const {
    return m_store ? *m_store : CloudKitStore::shared();
}

bool CloudKitStorePassState::isRunning() const { return store().isLockedForSyncLoop(); }

bool CloudKitStorePassState::hasPendingDelayedPass() const {
    const auto& item = store().delayedSyncWorkItem();
    return item && !item->isCancelled();
}

void CloudKitStorePassState::cancelPending() {
    if (const auto& item = store().delayedSyncWorkItem()) {
        item->cancel();
    }
}

void CloudKitStorePassState::startPass() {
    store().startStoreSync();
    if (!store().persistentContainer() && !store().isLockedForSyncLoop() && onLoadFailure) {
        onLoadFailure(lastSyncErrorDescription().value_or(
            localized(QStringLiteral("THE JOURNAL FILE COULD NOT BE READ"))));
    }
}

bool CloudKitStorePassState::isSynchronizationTurnedOff() const {
    return CloudKitStoreSync(store()).synchronizationTurnedOff();
}

std::optional<QString> CloudKitStorePassState::lastSyncErrorDescription() const {
    if (!store().lastSyncError()) {
        return std::nullopt;
    }
    return store().lastSyncError()->localizedDescription();
}
