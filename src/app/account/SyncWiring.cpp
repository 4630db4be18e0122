#include "app/account/SyncWiring.h"

#include "app/account/SharePresenter.h"
#include "sync/CloudKitStoreSync.h"
#include "ui/SoundPlayer.h"

#include "platform/cloud/PostgresCloud.h"

SyncWiring::ContainerFactory SyncWiring::postgres() {
    return [](const cloud::CloudAccount& account) {
        return std::make_shared<cloud::PostgresCloudContainer>(account);
    };
}

std::shared_ptr<SyncLoop> SyncWiring::install(CloudKitStore& store, SecretStore& secrets,
                                              ContainerFactory factory, SettingsStore settings) {
    CloudKitStoreSync::registerObservers(store);
    auto loop = SyncLoop::install(store, SyncTransferOperations::standard(), settings);
    loop->setErrorSound([] { SoundPlayer::shared().play(SoundMotive::syncError); });
    connectAccount(store, secrets, factory, settings);
    SharePresenter::setSyncLoop(loop);
    return loop;
}

void SyncWiring::accountDidChange(CloudKitStore& store, SecretStore& secrets,
                                  ContainerFactory factory, SettingsStore settings) {
    connectAccount(store, secrets, factory, settings);
    const CloudKitStoreSync sync(store, settings);
    const auto status = store.storeStatus();
    if (store.cloudContainer() && !store.isLockedForSyncLoop() && sync.synchronizationTurnedOff() &&
        (status == CloudKitStore::StoreStatus::noAccount ||
         status == CloudKitStore::StoreStatus::restrictedAccount)) {
        sync.setSynchronizationTurnedOff(false);
    }
    store.startStoreSync();
}

void SyncWiring::connectAccount(CloudKitStore& store, SecretStore& secrets,
                                const ContainerFactory& factory, const SettingsStore& settings) {
    const auto account = CloudAccountSettings::loadWithPassword(settings, secrets);
    store.setCloudContainer(account ? factory(*account) : nullptr);
    SyncLoop::observeRemoteNotifications(store);
}
