#pragma once

// The store's pass state as the shell asks for it. Until the sync loop
// reports load failures itself, a pass that ended without a loaded journal
// is reported through `onLoadFailure` with the pass's error.

#include "app/shell/ShellInterfaces.h"

#include <functional>

class CloudKitStore;

class CloudKitStorePassState : public SyncPassState {
public:
    // The shared store (created on first use) unless another is given.
    explicit CloudKitStorePassState(CloudKitStore* store = nullptr) : m_store(store) {}

    bool isRunning() const override;
    bool hasPendingDelayedPass() const override;
    void cancelPending() override;
    void startPass() override;
    bool isSynchronizationTurnedOff() const override;
    std::optional<QString> lastSyncErrorDescription() const override;

    std::function<void(const QString& reason)> onLoadFailure;

private:
    CloudKitStore& store() const;
    CloudKitStore* m_store;
};
