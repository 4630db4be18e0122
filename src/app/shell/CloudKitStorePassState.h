#pragma once

// The store's pass state as the shell asks for it. Until the sync loop
// reports load failures itself, a pass that ended without a loaded journal
// is reported through `onLoadFailure` with the pass's error. A pass starts
// on a later turn of the main loop, so the check waits for its end.

#include "app/common/ShellInterfaces.h"

#include <cstdint>
#include <functional>

class CloudKitStore;

class CloudKitStorePassState : public SyncPassState {
public:
    // The shared store (created on first use) unless another is given.
    explicit CloudKitStorePassState(CloudKitStore* store = nullptr) : m_store(store) {}
    ~CloudKitStorePassState() override;
    CloudKitStorePassState(const CloudKitStorePassState&) = delete;
    CloudKitStorePassState& operator=(const CloudKitStorePassState&) = delete;

    bool isRunning() const override;
    bool hasPendingDelayedPass() const override;
    void cancelPending() override;
    void startPass() override;
    bool isSynchronizationTurnedOff() const override;
    std::optional<QString> lastSyncErrorDescription() const override;

    std::function<void(const QString& reason)> onLoadFailure;

private:
    CloudKitStore& store() const;
    void passDidChange();
    CloudKitStore* m_store;
    std::uint64_t m_observer = 0;
    bool m_awaitingPassEnd = false;
};
