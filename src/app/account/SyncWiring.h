#pragma once

// The cloud half of the running application put together: the sync loop as
// the store's pass engine, playing the interface's error sound when a pass
// fails; the store's observers of network changes; the cloud service of the
// saved account with its pushes; and the loop the sharing dialogs work with.
// Main thread.

#include "core/SettingsStore.h"
#include "sync/CloudAccountSettings.h"
#include "sync/SyncLoop.h"

#include "platform/cloud/CloudContainer.h"

#include <functional>
#include <memory>
#include <optional>

class SyncWiring {
public:
    using ContainerFactory =
        std::function<std::shared_ptr<cloud::CloudContainer>(const cloud::CloudAccount&)>;

    // The PostgreSQL service of the account.
    static ContainerFactory postgres();

    // At launch, once the store exists and before its first pass. Reads the
    // saved account's password from the keyring, which may wait.
    static std::shared_ptr<SyncLoop> install(CloudKitStore& store, SecretStore& secrets,
                                             ContainerFactory factory = postgres(),
                                             SettingsStore settings = SettingsStore::standard());

    // After the user saved the account (none when it was cleared): the store
    // talks to its service at once, with the password just saved, and a pass
    // is asked for. The keyring is not asked again: right after storing it
    // may be slow to answer, and its wait would hold the window's input and
    // the old state on the sync pane. When synchronisation was off for want
    // of a usable account (status no account or restricted), it is turned on
    // as soon as that pass has found the account available (status idle),
    // the way the user would turn it on.
    static void accountDidChange(CloudKitStore& store,
                                 const std::optional<cloud::CloudAccount>& savedAccount,
                                 ContainerFactory factory = postgres(),
                                 SettingsStore settings = SettingsStore::standard());

private:
    static void connectAccount(CloudKitStore& store,
                               const std::optional<cloud::CloudAccount>& account,
                               const ContainerFactory& factory);
};
