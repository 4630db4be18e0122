#pragma once

// What the cloud sync pane shows, as a plain function of the store's state:
// the spinner, the status area (the retry button and the status text), the
// turn-on/off area, the linked user line and the share button. The pane
// reads the facts, asks this model and applies the answer; nothing here
// touches a widget or the store.

#include "database/CloudKitStore.h"

#include <QString>

#include <cstdint>
#include <optional>

struct CloudSyncPaneFacts {
    // "SynchronizationTurnedOff" of "tovquel.cloudKitStoreSettings".
    bool synchronizationTurnedOff = false;
    bool lockedForSyncLoop = false;
    bool connectedToNetwork = true;
    CloudKitStore::StoreStatus storeStatus = CloudKitStore::StoreStatus::idle;
    // The last pass's error described for the user; absent without one.
    std::optional<QString> lastSyncErrorDescription;
    bool quotaExceededSyncError = false;
    // The last correct synchronisation date, already formatted.
    std::optional<QString> lastCorrectSyncDateText;
    std::optional<QString> linkedUserName;
    std::int64_t uploadableObjectsCount = 0;
};

enum class CloudSyncRetryAction { initializeSync, signIn, openAppStore, cloudDataLost };
enum class CloudSyncTurnAction { turnOn, turnOff };

struct CloudSyncPaneState {
    bool progressIndicatorVisible = false;
    // Which row of the status table applied (1 to 6).
    int statusRow = 0;
    QString retryTitle;
    CloudSyncRetryAction retryAction = CloudSyncRetryAction::initializeSync;
    bool retryEnabled = false;
    QString retryMessage;
    QString turnOnOffTitle;
    CloudSyncTurnAction turnOnOffAction = CloudSyncTurnAction::turnOff;
    bool turnOnOffEnabled = false;
    QString turnOnOffMessage;
    QString linkedUserLine;
    // The share button of the pane.
    bool sharingEnabled = false;

    bool operator==(const CloudSyncPaneState&) const = default;
};

// The statuses of the three fixed sets.
bool isProblemStatus(CloudKitStore::StoreStatus status);
bool allowsTurningOn(CloudKitStore::StoreStatus status);
bool allowsSharing(CloudKitStore::StoreStatus status);

CloudSyncPaneState cloudSyncPaneState(const CloudSyncPaneFacts& facts);

// The linked user as shown: without "_", the first 4 and the last 6
// user-perceived characters joined by "***", upper-cased; the localised
// "UNKNOWN / USER ID" without a name.
QString displayedLinkedUserName(const std::optional<QString>& linkedUserName);

// The turn-on confirmation's informative text and first button: about
// merging when data is stored on this machine.
struct TurnOnAlertTexts {
    QString informativeText;
    QString confirmTitle;
};
TurnOnAlertTexts turnOnAlertTexts(bool hasOwnedContent);
