#include "app/shell/CloudKitStorePassState.h"

#include "core/Localization.h"
#include "database/CloudKitStore.h"
#include "sync/CloudKitStoreSync.h"

#include "platform/foundation/NotificationCenter.h"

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

CloudKitStorePassState::~CloudKitStorePassState() {
    if (m_observer != 0) {
        foundation::NotificationCenter::defaultCenter().removeObserver(m_observer);
    }
}

void CloudKitStorePassState::startPass() {
    if (m_observer == 0) {
        m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
            CloudKitStore::didChangeNotification(),
            [this](const foundation::Notification&) { passDidChange(); });
    }
    m_awaitingPassEnd = true;
    store().startStoreSync();
}

void CloudKitStorePassState::passDidChange() {
    if (!m_awaitingPassEnd || store().isLockedForSyncLoop()) {
        return;
    }
    m_awaitingPassEnd = false;
    if (!store().persistentContainer() && onLoadFailure) {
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
