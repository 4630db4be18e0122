#pragma once

// What the status bar under the calendar says about the synchronisation: a
// kind computed from the store's state, and for each kind its sentence, icon,
// colour and the action its button offers. The mapping is a pure function of
// a snapshot of the store, so it can be checked without a running pass.

#include "core/SettingsStore.h"
#include "database/CloudKitStore.h"

#include "platform/cloud/CloudError.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QString>

#include <optional>

enum class SyncStatusKind {
    none = 0,
    syncInProgress = 1,
    changesLocked = 2,
    noInternetAccess = 3,
    storageFull = 4,
    syncFailed = 5,
    invalidAppleID = 6,
    updateRequired = 7,
    deleteFailed = 8,
};

// The part of the store's state the status bar reads.
struct SyncStatusSnapshot {
    CloudKitStore::StoreStatus storeStatus = CloudKitStore::StoreStatus::uninitialized;
    // The store's lock date is set: a pass transfers records and saves are
    // refused.
    bool changesLocked = false;
    // The flag "SynchronizationTurnedOff" of the store's settings.
    bool synchronizationTurnedOff = false;
    // The code of the last pass's error; none without an error.
    std::optional<cloud::CloudErrorCode> lastSyncErrorCode;
    // Changes the sync loop set aside because they cannot be uploaded as
    // they stand (each is tried again once it changes).
    int setAsideUploadCount = 0;

    static SyncStatusSnapshot of(CloudKitStore& store,
                                 const SettingsStore& settings = SettingsStore::standard());
};

// The three box colours. Neutral is the palette's window colour; alert is the
// named colour "AlertBackground" of the current appearance (orange where it
// is not registered); error is the named system red.
enum class SyncStatusColor { neutral, alert, error };

QColor statusNeutralBackground(const QPalette& palette);
QColor statusAlertBackground();
QColor statusErrorBackground();
// The colour of the role, neutral taken from the palette.
QColor statusBackground(SyncStatusColor color, const QPalette& palette);

// What the status bar's action button does.
enum class SyncStatusAction { showUserGuide, fixIssue, openAppStore };

struct SyncStatusMessage {
    SyncStatusKind kind = SyncStatusKind::none;
    // Localised; empty when there is nothing to say.
    QString text;
    // The lock icon ("Icon_10pt_Locked") or none.
    QImage image;
    SyncStatusColor color = SyncStatusColor::neutral;
    // The action button's title key and its action.
    QString actionTitleKey;
    SyncStatusAction action = SyncStatusAction::showUserGuide;
};

SyncStatusKind syncStatusKind(const SyncStatusSnapshot& snapshot);
// A kind the table does not know gives the quiet message of `none`.
SyncStatusMessage syncStatusMessage(SyncStatusKind kind);

// The message of the snapshot's kind; when that kind has nothing to say and
// changes were set aside from the upload, a sentence that says how many, in
// the alert colour, so that a change that never reaches the other parent
// does not go unnoticed.
SyncStatusMessage syncStatusMessage(const SyncStatusSnapshot& snapshot);

// The same for the shared store.
SyncStatusKind syncStatusKind();
SyncStatusMessage syncStatusMessage();

// The bundled lock image (black on transparent, to be tinted), none when it
// is missing.
QImage lockedStatusImage();
