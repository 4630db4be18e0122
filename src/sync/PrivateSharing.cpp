/*
 * Manages the private share of the store's data: creating it, inviting and removing participants,
 * ending it, and accepting invitations from others. Instance methods work through the sync loop's
 * store, whose privateShareRecord is the kept copy of the share; the static ones take the store
 * directly. Every container reply is brought back to the main queue through onMain and dropped if
 * the store is gone. removeParticipant and stopSharing lock the store and set it busy for the
 * request's duration, then restore idle, record the error and post didChangeNotification.
 */
#include "sync/PrivateSharing.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QFile>

#include <algorithm>

using cloud::CloudError;
using cloud::CloudErrorCode;
using cloud::OptionalError;
using StoreStatus = CloudKitStore::StoreStatus;

namespace {

// The generic error for a missing container, or for a reply that carries neither a result nor an
// error.
CloudError internalError() { return CloudError(CloudErrorCode::internalError); }

// Runs the block on the main queue while the store lives.
void onMain(const std::weak_ptr<CloudKitStore>& weakStore,
            std::function<void(CloudKitStore&)> block) {
    // Only the weak pointer is captured, so a reply arriving after the store is destroyed runs
    // nothing and its completion is never called.
    foundation::MainQueue::async([weakStore, block = std::move(block)] {
        if (const auto store = weakStore.lock()) {
            block(*store);
        }
    });
}

}  // namespace

QString PrivateSharing::shareTitle(const QString& displayName) {
    // An empty name gives the plain localized title; otherwise "[APPNAME]" in the localized text
    // is replaced, so "Home" gives that text with "Home" in place of the placeholder.
    if (displayName.isEmpty()) {
        return localized(QStringLiteral("DATABASE"));
    }
    return localized(QStringLiteral("[APPNAME] DATABASE"))
        .replace(QStringLiteral("[APPNAME]"), displayName);
}

std::optional<QByteArray> PrivateSharing::shareThumbnailData(const QString& path) {
    QFile file(path);
    // A missing or unreadable thumbnail gives none, which is passed on as it is to
    // syncNewShareRecord.
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

bool PrivateSharing::presentPrivateMasterSharingService(std::function<void()> show) {
    static const QString function = QStringLiteral("presentPrivateMasterSharingService(_:)");
    // Only idle or an earlier start-over or sharing failure permit sharing, so a retry after those
    // failures is allowed while any other status blocks it.
    const StoreStatus status = m_loop->store().storeStatus();
    if (status != StoreStatus::idle && status != StoreStatus::failedToStartOver &&
        status != StoreStatus::failedToShare) {
        LOG_ERROR(QStringLiteral("Store status does not permit sharing"), function);
        return false;
    }
    const std::weak_ptr<SyncLoop> weakLoop = m_loop;
    // show runs only after the refetch succeeds; on an error it is never called and a store sync
    // is started instead.
    m_loop->refetchExistingPrivateMasterShareRecords([weakLoop, show = std::move(show)](
                                                         const OptionalError& error) {
        const auto loop = weakLoop.lock();
        if (!loop) {
            return;
        }
        if (error) {
            LOG_ERROR(QStringLiteral("Error refetching private masterRecord and share"), function);
            loop->store().startStoreSync();
            return;
        }
        show();
    });
    // True means the refetch was begun, not that show ran.
    return true;
}

std::optional<cloud::Record> PrivateSharing::share() const {
    return m_loop->store().privateShareRecord;
}

std::vector<cloud::ShareParticipant> PrivateSharing::participants() const {
    std::vector<cloud::ShareParticipant> found;
    const auto& record = m_loop->store().privateShareRecord;
    if (!record || !record->share()) {
        return found;
    }
    for (const auto& participant : record->share()->participants) {
        // The owner is left out, so the list holds invited users only; it is empty without a share
        // record or when the record carries no share.
        if (participant.role != cloud::ShareParticipantRole::owner) {
            found.push_back(participant);
        }
    }
    return found;
}

void PrivateSharing::invite(const QString& participantUserName, const QString& displayName,
                            TokenCompletion completion) {
    // The name is trimmed before the check and each use, so a name of spaces is refused with
    // invalidArguments and " ann " invites "ann".
    if (participantUserName.trimmed().isEmpty()) {
        completion(std::nullopt, CloudError(CloudErrorCode::invalidArguments));
        return;
    }
    // An existing share is reused; otherwise one is created first and the invitation follows in
    // its completion.
    if (const auto& existing = m_loop->store().privateShareRecord) {
        createInvitation(existing->recordID(), participantUserName.trimmed(),
                         std::move(completion));
        return;
    }
    // The completion works on a copy of this object, so the caller's PrivateSharing need not
    // outlive the call.
    auto self = *this;
    m_loop->syncNewShareRecord(
        shareTitle(displayName), shareThumbnailData(m_thumbnailPath),
        [self, participantUserName, completion](const std::optional<cloud::Record>& share,
                                                const OptionalError& error) mutable {
            // A reply with neither share nor error becomes internalError, so the completion always
            // gets an error when it gets no token.
            if (error || !share) {
                completion(std::nullopt, error.value_or(internalError()));
                return;
            }
            self.createInvitation(share->recordID(), participantUserName.trimmed(), completion);
        });
}

void PrivateSharing::createInvitation(const cloud::RecordID& shareID,
                                      const QString& participantUserName,
                                      TokenCompletion completion) {
    CloudKitStore& store = m_loop->store();
    const auto& container = store.cloudContainer();
    // Without a container the call fails at once, before any request.
    if (!container) {
        completion(std::nullopt, internalError());
        return;
    }
    const std::weak_ptr<CloudKitStore> weakStore = store.weak_from_this();
    container->createShareInvitation(
        shareID, participantUserName, invitationValidForSeconds,
        [weakStore, completion, shareID, participantUserName](const std::optional<QString>& token,
                                                              const OptionalError& error) {
            onMain(weakStore, [completion, token, error, shareID,
                               participantUserName](CloudKitStore& store) {
                // The kept share shows the invited user as the server does.
                auto& share = store.privateShareRecord;
                // The invitee is added only when the kept share is still the one invited to, since
                // it may have been replaced before the reply; matching by userRecordName keeps a
                // repeated invitation from adding a duplicate, and a new one enters as a pending
                // read-only private user.
                if (!error && token && share && share->recordID() == shareID &&
                    share->mutableShare()) {
                    auto& participants = share->mutableShare()->participants;
                    if (std::none_of(participants.begin(), participants.end(),
                                     [&](const cloud::ShareParticipant& participant) {
                                         return participant.userRecordName == participantUserName;
                                     })) {
                        participants.push_back(cloud::ShareParticipant{
                            participantUserName, cloud::ShareParticipantRole::privateUser,
                            cloud::ShareParticipantPermission::readOnly,
                            cloud::ShareParticipantAcceptanceStatus::pending});
                    }
                }
                // The token is passed only on success; with an error it is none even if one
                // arrived.
                completion(error ? std::nullopt : token, error);
            });
        });
}

void PrivateSharing::removeParticipant(const QString& participantUserName,
                                       std::function<void(const OptionalError&)> completion) {
    CloudKitStore& store = m_loop->store();
    // Refused when there is no share, the sync loop holds the lock, there is no container, or the
    // name is blank; nothing changes then.
    if (!store.privateShareRecord || store.isLockedForSyncLoop() || !store.cloudContainer() ||
        participantUserName.trimmed().isEmpty()) {
        completion(internalError());
        return;
    }
    // The lock and busy status are set before the request, so no sync pass or other share change
    // starts until the reply clears them.
    store.setLockedForSyncLoop(true);
    store.setStoreStatus(StoreStatus::busy);
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    const std::weak_ptr<CloudKitStore> weakStore = store.weak_from_this();
    store.cloudContainer()->removeShareParticipant(
        store.privateShareRecord->recordID(), participantUserName.trimmed(),
        [weakStore, completion](const std::optional<cloud::Record>& share,
                                const OptionalError& error) {
            onMain(weakStore, [completion, share, error](CloudKitStore& store) {
                // The kept share is replaced only by the share the server returns; on an error the
                // old one stays, and the error becomes the last sync error, which success clears.
                if (!error && share) {
                    store.privateShareRecord = share;
                }
                store.setStoreStatus(StoreStatus::idle);
                store.setLastSyncError(error);
                store.setLockedForSyncLoop(false);
                foundation::NotificationCenter::defaultCenter().post(
                    CloudKitStore::didChangeNotification());
                completion(error);
            });
        });
}

void PrivateSharing::stopSharing(std::function<void(const OptionalError&)> completion) {
    CloudKitStore& store = m_loop->store();
    if (!store.privateShareRecord || store.isLockedForSyncLoop() || !store.cloudContainer()) {
        completion(internalError());
        return;
    }
    store.setLockedForSyncLoop(true);
    store.setStoreStatus(StoreStatus::busy);
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    const std::weak_ptr<CloudKitStore> weakStore = store.weak_from_this();
    cloud::ModifyRecordsOperation operation;
    // Sharing ends by deleting the share record from the private database.
    operation.recordIDsToDelete = {store.privateShareRecord->recordID()};
    operation.completion = [weakStore, completion](const std::vector<cloud::Record>&,
                                                   const std::vector<cloud::RecordID>&,
                                                   const OptionalError& error) {
        onMain(weakStore, [completion, error](CloudKitStore& store) {
            if (!error) {
                // The kept share is dropped only when the deletion succeeded.
                store.privateShareRecord.reset();
            }
            store.setStoreStatus(StoreStatus::idle);
            store.setLastSyncError(error);
            store.setLockedForSyncLoop(false);
            foundation::NotificationCenter::defaultCenter().post(
                CloudKitStore::didChangeNotification());
            completion(error);
        });
    };
    store.cloudContainer()->privateCloudDatabase().modifyRecords(std::move(operation));
}

void PrivateSharing::acceptInvitation(CloudKitStore& store, const QString& invitationToken,
                                      std::function<void(const OptionalError&)> completion,
                                      SettingsStore settings) {
    const auto& container = store.cloudContainer();
    // A blank token is refused with invalidArguments; otherwise it is trimmed before the fetch.
    if (!container || invitationToken.trimmed().isEmpty()) {
        completion(CloudError(CloudErrorCode::invalidArguments));
        return;
    }
    const std::weak_ptr<CloudKitStore> weakStore = store.weak_from_this();
    container->fetchShareMetadata(
        invitationToken.trimmed(),
        [weakStore, completion, settings](const std::optional<cloud::ShareMetadata>& metadata,
                                          const OptionalError& error) {
            onMain(weakStore, [completion, metadata, error, settings](CloudKitStore& store) {
                if (error || !metadata) {
                    completion(error.value_or(internalError()));
                    return;
                }
                // Entries are keyed by share record ID, so fetching the same invitation again
                // replaces the earlier one.
                store.pendingShareMetadataByShareRecordID[metadata->shareRecordID] = *metadata;
                CloudKitStoreSync sync(store, settings);
                const auto status = store.storeStatus();
                // With synchronization off and the store unlocked in a status that allows it,
                // turning synchronization on starts the pass; otherwise a store sync is asked for.
                if (sync.synchronizationTurnedOff() && !store.isLockedForSyncLoop() &&
                    (status == StoreStatus::idle || status == StoreStatus::invalidUserName ||
                     status == StoreStatus::invalidAppVersion)) {
                    // Starts the pass that accepts the invitation.
                    sync.handleTurnOnSynchronization();
                } else {
                    store.startStoreSync();
                }
                // Success means the invitation was recorded and a pass requested, not that it was
                // accepted.
                completion(std::nullopt);
            });
        });
}

std::vector<cloud::ShareMetadata> PrivateSharing::pendingInvitations(const CloudKitStore& store) {
    std::vector<cloud::ShareMetadata> pending;
    // The order is the map's iteration order.
    for (const auto& [recordID, metadata] : store.pendingShareMetadataByShareRecordID) {
        pending.push_back(metadata);
    }
    return pending;
}

bool PrivateSharing::removePendingInvitation(CloudKitStore& store,
                                             const cloud::RecordID& shareRecordID) {
    // While the sync loop holds the lock the map is left alone; true only when an entry was
    // actually removed.
    if (store.isLockedForSyncLoop()) {
        return false;
    }
    return store.pendingShareMetadataByShareRecordID.erase(shareRecordID) > 0;
}
