#include "app/mainwindow/SyncStatusMessage.h"

#include "core/Localization.h"
#include "core/NamedColors.h"
#include "sync/CloudKitStoreSync.h"

#include <QFileInfo>

namespace {

using StoreStatus = CloudKitStore::StoreStatus;

bool isNetworkErrorCode(cloud::CloudErrorCode code) {
    return code == cloud::CloudErrorCode::networkUnavailable ||
           code == cloud::CloudErrorCode::networkFailure;
}

SyncStatusKind idleKind(const SyncStatusSnapshot& snapshot) {
    if (!snapshot.lastSyncErrorCode) {
        return SyncStatusKind::none;
    }
    if (isNetworkErrorCode(*snapshot.lastSyncErrorCode)) {
        return SyncStatusKind::noInternetAccess;
    }
    if (*snapshot.lastSyncErrorCode == cloud::CloudErrorCode::quotaExceeded) {
        return SyncStatusKind::storageFull;
    }
    return SyncStatusKind::syncFailed;
}

QColor systemOrange() {
    return NamedColors::currentAppearance() == Appearance::dark ? QColor(0xFF, 0x9F, 0x0A)
                                                                : QColor(0xFF, 0x95, 0x00);
}

struct MessageRow {
    SyncStatusKind kind;
    const char* textKey;  // empty: no text
    bool locked;
    SyncStatusColor color;
    const char* actionTitleKey;
    SyncStatusAction action;
};

// One row per kind; `noInternetAccess` appends the retry sentence.
constexpr MessageRow messageRows[] = {
    {SyncStatusKind::none, "", false, SyncStatusColor::neutral, "USER GUIDE",
     SyncStatusAction::showUserGuide},
    {SyncStatusKind::syncInProgress, "SYNC IN PROGRESS / SENTENCE", false, SyncStatusColor::neutral,
     "USER GUIDE", SyncStatusAction::showUserGuide},
    {SyncStatusKind::changesLocked, "SYNC IN PROGRESS / SENTENCE", true, SyncStatusColor::neutral,
     "USER GUIDE", SyncStatusAction::showUserGuide},
    {SyncStatusKind::noInternetAccess, "NO INTERNET ACCESS / SENTENCE", false,
     SyncStatusColor::alert, "USER GUIDE", SyncStatusAction::showUserGuide},
    {SyncStatusKind::storageFull, "ICLOUD STORAGE IS FULL / SENTENCE", false,
     SyncStatusColor::alert, "FIX ISSUE", SyncStatusAction::fixIssue},
    {SyncStatusKind::syncFailed, "SYNCHRONIZATION FAILED / SENTENCE", false, SyncStatusColor::error,
     "FIX ISSUE", SyncStatusAction::fixIssue},
    {SyncStatusKind::invalidAppleID, "INVALID APPLE ID / SENTENCE", false, SyncStatusColor::error,
     "FIX ISSUE", SyncStatusAction::fixIssue},
    {SyncStatusKind::updateRequired, "PLEASE UPDATE CORVINTA / SENTENCE", false,
     SyncStatusColor::error, "UPDATE", SyncStatusAction::openAppStore},
    {SyncStatusKind::deleteFailed, "FAILED TO DELETE DATA / SENTENCE", false,
     SyncStatusColor::error, "FIX ISSUE", SyncStatusAction::fixIssue},
};

}  // namespace

SyncStatusSnapshot SyncStatusSnapshot::of(CloudKitStore& store, const SettingsStore& settings) {
    SyncStatusSnapshot snapshot;
    snapshot.storeStatus = store.storeStatus();
    snapshot.changesLocked = store.userInitiatedContentChangesLockDate().has_value();
    snapshot.synchronizationTurnedOff =
        CloudKitStoreSync(store, settings).synchronizationTurnedOff();
    if (const auto& error = store.lastSyncError()) {
        snapshot.lastSyncErrorCode = error->code();
    }
    snapshot.setAsideUploadCount = static_cast<int>(store.setAsideUploads.size());
    return snapshot;
}

QColor statusNeutralBackground(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window);
}

QColor statusAlertBackground() {
    return NamedColors::color(QStringLiteral("AlertBackground")).value_or(systemOrange());
}

QColor statusErrorBackground() {
    return NamedColors::colorOr(NamedColors::redColorName(), NamedColors::redColorName());
}

QColor statusBackground(SyncStatusColor color, const QPalette& palette) {
    switch (color) {
        case SyncStatusColor::alert:
            return statusAlertBackground();
        case SyncStatusColor::error:
            return statusErrorBackground();
        case SyncStatusColor::neutral:
            break;
    }
    return statusNeutralBackground(palette);
}

SyncStatusKind syncStatusKind(const SyncStatusSnapshot& snapshot) {
    if (snapshot.changesLocked) {
        return SyncStatusKind::changesLocked;
    }
    switch (snapshot.storeStatus) {
        case StoreStatus::uninitialized:
        case StoreStatus::noAccount:
        case StoreStatus::restrictedAccount:
            return SyncStatusKind::none;
        case StoreStatus::busy:
            return snapshot.synchronizationTurnedOff ? SyncStatusKind::none
                                                     : SyncStatusKind::syncInProgress;
        case StoreStatus::idle:
            return idleKind(snapshot);
        case StoreStatus::invalidUserName:
            return SyncStatusKind::invalidAppleID;
        case StoreStatus::invalidAppVersion:
            return SyncStatusKind::updateRequired;
        case StoreStatus::failedToStartOver:
            return SyncStatusKind::deleteFailed;
        case StoreStatus::cloudDataLost:
        case StoreStatus::failedToShare:
            return SyncStatusKind::syncFailed;
    }
    return SyncStatusKind::none;
}

SyncStatusMessage syncStatusMessage(SyncStatusKind kind) {
    const MessageRow* row = &messageRows[0];
    for (const MessageRow& candidate : messageRows) {
        if (candidate.kind == kind) {
            row = &candidate;
        }
    }
    SyncStatusMessage message;
    message.kind = row->kind;
    if (*row->textKey) {
        message.text = localized(QString::fromUtf8(row->textKey));
    }
    if (row->kind == SyncStatusKind::noInternetAccess) {
        message.text +=
            QLatin1Char(' ') + localized(QStringLiteral("PRESS ⌘+R TO RETRY / SENTENCE"));
    }
    if (row->locked) {
        message.image = lockedStatusImage();
    }
    message.color = row->color;
    message.actionTitleKey = QString::fromUtf8(row->actionTitleKey);
    message.action = row->action;
    return message;
}

SyncStatusMessage syncStatusMessage(const SyncStatusSnapshot& snapshot) {
    SyncStatusMessage message = syncStatusMessage(syncStatusKind(snapshot));
    if (message.kind == SyncStatusKind::none && snapshot.setAsideUploadCount > 0) {
        message.text = localized(QStringLiteral("[COUNT] CHANGE(S) NOT UPLOADED / SENTENCE"),
                                 {{QStringLiteral("[COUNT]"),
                                   QString::number(snapshot.setAsideUploadCount)}});
        message.color = SyncStatusColor::alert;
    }
    return message;
}

SyncStatusKind syncStatusKind() {
    return syncStatusKind(SyncStatusSnapshot::of(CloudKitStore::shared()));
}

SyncStatusMessage syncStatusMessage() {
    return syncStatusMessage(SyncStatusSnapshot::of(CloudKitStore::shared()));
}

QImage lockedStatusImage() {
    const QString path = QStringLiteral(":/images/Icon_10pt_Locked.png");
    if (!QFileInfo(path).isFile()) {
        return QImage();
    }
    return QImage(path);
}
