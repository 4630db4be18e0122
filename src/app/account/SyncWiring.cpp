#include "app/account/SyncWiring.h"

#include "app/account/SharePresenter.h"
#include "sync/CloudKitStoreSync.h"
#include "ui/SoundPlayer.h"

#include "platform/cloud/PostgresCloud.h"
#include "platform/foundation/NotificationCenter.h"

SyncWiring::ContainerFactory SyncWiring::postgres() {
    return [](const cloud::CloudAccount& account) {
        return std::make_shared<cloud::PostgresCloudContainer>(account);
    };
}

namespace {

// Set while synchronisation waits to be turned on once a pass has found the
// newly saved account available.
bool& turnOnWhenAccountAvailable() {
    static bool waiting = false;
    return waiting;
}

}  // namespace

std::shared_ptr<SyncLoop> SyncWiring::install(CloudKitStore& store, SecretStore& secrets,
                                              ContainerFactory factory, SettingsStore settings) {
    CloudKitStoreSync::registerObservers(store);
    turnOnWhenAccountAvailable() = false;
    const std::weak_ptr<CloudKitStore> weakStore = store.weak_from_this();
    store.keepObservation(foundation::NotificationCenter::defaultCenter().addObserver(
        CloudKitStore::didChangeNotification(),
        [weakStore, settings](const foundation::Notification&) {
            const auto strong = weakStore.lock();
            if (!strong || !turnOnWhenAccountAvailable() || strong->isLockedForSyncLoop()) {
                return;
            }
            turnOnWhenAccountAvailable() = false;
            CloudKitStoreSync sync(*strong, settings);
            if (strong->storeStatus() == CloudKitStore::StoreStatus::idle &&
                sync.synchronizationTurnedOff()) {
                sync.handleTurnOnSynchronization();
            }
        }));
    auto loop = SyncLoop::install(store, SyncTransferOperations::standard(), settings);
    loop->setErrorSound([] { SoundPlayer::shared().play(SoundMotive::syncError); });
    connectAccount(store, CloudAccountSettings::loadWithPassword(settings, secrets), factory);
    SharePresenter::setSyncLoop(loop);
    return loop;
}

void SyncWiring::accountDidChange(CloudKitStore& store,
                                  const std::optional<cloud::CloudAccount>& savedAccount,
                                  ContainerFactory factory, SettingsStore settings) {
    connectAccount(store, savedAccount, factory);
    const auto status = store.storeStatus();
    turnOnWhenAccountAvailable() = store.cloudContainer() &&
                                   CloudKitStoreSync(store, settings).synchronizationTurnedOff() &&
                                   (status == CloudKitStore::StoreStatus::noAccount ||
                                    status == CloudKitStore::StoreStatus::restrictedAccount);
    store.startStoreSync();
}

void SyncWiring::connectAccount(CloudKitStore& store,
                                const std::optional<cloud::CloudAccount>& account,
                                const ContainerFactory& factory) {
    store.setCloudContainer(account ? factory(*account) : nullptr);
    SyncLoop::observeRemoteNotifications(store);
}
