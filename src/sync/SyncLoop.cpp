/*
 * Runs one synchronisation pass as a chain of stages listed in a table in the order of SyncStage.
 * continueSyncLoop looks up a stage, runs it (on the next main-queue turn when the table marks it
 * deferred) and hands it a one-shot completion. The StageChange the stage reports picks the next
 * stage: the same one, the next row, the first after a restart, or end. Cloud callbacks return to
 * the main queue through onMain, which drops the work once the loop or the store is gone. Every
 * stage reads and writes the shared CloudKitStore (cached zone, master, share and obtained share
 * records, status, lock, user decision), and the pass ends in endStage, which either starts
 * another cycle or calls endStoreSync. The share operations at the end run outside a pass and take
 * the same lock and busy status themselves.
 */
#include "sync/SyncLoop.h"

#include "core/AppVersion.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "sync/CloudKitStoreDownload.h"
#include "sync/CloudKitStoreFetchChanges.h"
#include "sync/CloudKitStoreUpload.h"
#include "sync/NetworkMonitor.h"

#include "platform/cloud/CloudContainer.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QUuid>

#include <array>
#include <mutex>
#include <set>

using cloud::CloudError;
using cloud::CloudErrorCode;
using cloud::OptionalError;
using StoreStatus = CloudKitStore::StoreStatus;
using UserDecision = CloudKitStore::UserDecision;

namespace {

// The master record and its share have fixed record names, so fetchObtainedShares can build the ID
// of every owner's share from the owner's name alone. The keys name the fields these records
// carry.
const QString masterRecordType = QStringLiteral("MasterRecord");
const QString masterRecordName = QStringLiteral("MASTER");
const QString shareRecordName = QStringLiteral("MasterShare.Version2");
const QString masterUniqueIdentifierKey = QStringLiteral("masterUniqueIdentifier");
const QString masterAppVersionKey = QStringLiteral("masterAppVersion");
const QString shareUniqueIdentifierKey = QStringLiteral("shareUniqueIdentifier");
const QString shareTitleKey = QStringLiteral("shareTitle");
const QString shareThumbnailKey = QStringLiteral("shareThumbnailImageData");

// A failure without a cloud error of its own is reported as internalError, with an optional
// description.
CloudError internalError(const QString& description = {}) {
    return CloudError(CloudErrorCode::internalError, description);
}

// A fresh identifier for each new master record and each new share: a random UUID in upper case
// without braces. Comparing it with the linked identifier tells a pass whether the record was
// replaced elsewhere.
QString freshIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

void post(const QString& name) { foundation::NotificationCenter::defaultCenter().post(name); }

cloud::RecordID masterRecordID() {
    return cloud::RecordID{masterRecordName, CloudKitStoreSync::zoneID()};
}

// Without an owner it names this user's own share; with another owner's name it names that owner's
// share, as fetched from the shared database.
cloud::RecordID shareRecordID(const QString& ownerName = cloud::currentUserDefaultName()) {
    return cloud::RecordID{shareRecordName, CloudKitStoreSync::zoneID(ownerName)};
}

// Prints one line for each record that failed within a partial failure; an error without
// per-record errors prints nothing.
void printRecordErrors(const OptionalError& error) {
    if (!error) {
        return;
    }
    for (const auto& [recordID, recordError] : error->partialErrorsByItemID()) {
        printLine(QStringLiteral("CloudKit error: ") + recordError.localizedDescription());
    }
}

bool isOneOf(StoreStatus status, std::initializer_list<StoreStatus> statuses) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

}  // namespace

// One row of the stage table; run is a member function pointer, called as (loop.*run)(done).
struct SyncLoop::StageEntry {
    SyncStage stage;
    const char* name;
    // The stage's work waits for the next turn of the main queue.
    bool deferred;
    void (SyncLoop::*run)(StageCompletion);
};

namespace {
using S = SyncStage;
}  // namespace

// Rows are looked up by the enum's numeric value, so they must stay in SyncStage's order: a
// forward step takes the stage numbered one higher, and a row out of place would run the wrong
// stage without notice. at throws for a value beyond the 25 rows. The early and late
// incompatibility checks share one function but run at two points of the pass.
const SyncLoop::StageEntry& SyncLoop::entry(SyncStage stage) {
    static const std::array<StageEntry, 25> table{{
        {S::initial, "initial", true, &SyncLoop::initial},
        {S::prepareCoreDataStack, "prepareCoreDataStack", true, &SyncLoop::prepareCoreDataStack},
        {S::getAccountStatus, "getAccountStatus", false, &SyncLoop::getAccountStatus},
        {S::checkIfTurnedOff, "checkIfTurnedOff", true, &SyncLoop::checkIfTurnedOff},
        {S::checkUserName, "checkUserName", false, &SyncLoop::checkUserName},
        {S::endEarlyIfFoundPrivateIncompatibleElement, "endEarlyIfFoundPrivateIncompatibleElement",
         true, &SyncLoop::endIfFoundPrivateIncompatibleElement},
        {S::pregetPrivateSharingRecordIfNeeded, "pregetPrivateSharingRecordIfNeeded", true,
         &SyncLoop::pregetPrivateSharingRecordIfNeeded},
        {S::executeUserDecision, "executeUserDecision", false, &SyncLoop::executeUserDecision},
        {S::checkNetworkConnection, "checkNetworkConnection", true,
         &SyncLoop::checkNetworkConnection},
        {S::getPrivateMasterZone, "getPrivateMasterZone", false, &SyncLoop::getPrivateMasterZone},
        {S::getPrivateMasterRecord, "getPrivateMasterRecord", false,
         &SyncLoop::getPrivateMasterRecord},
        {S::setupPrivateSubscription, "setupPrivateSubscription", false,
         &SyncLoop::setupPrivateSubscription},
        {S::setupSharedSubscription, "setupSharedSubscription", false,
         &SyncLoop::setupSharedSubscription},
        {S::acceptPendingShares, "acceptPendingShares", false, &SyncLoop::acceptPendingShares},
        {S::getPrivateSharingRecord, "getPrivateSharingRecord", false,
         &SyncLoop::getPrivateSharingRecord},
        {S::getObtainedSharingRecords, "getObtainedSharingRecords", false,
         &SyncLoop::getObtainedSharingRecords},
        {S::lockContentChanges, "lockContentChanges", true, &SyncLoop::lockContentChanges},
        {S::fetchPrivateDatabaseChanges, "fetchPrivateDatabaseChanges", false,
         &SyncLoop::fetchPrivateDatabaseChanges},
        {S::endLateIfFoundPrivateIncompatibleElement, "endLateIfFoundPrivateIncompatibleElement",
         true, &SyncLoop::endIfFoundPrivateIncompatibleElement},
        {S::fetchSharedDatabaseChanges, "fetchSharedDatabaseChanges", false,
         &SyncLoop::fetchSharedDatabaseChanges},
        {S::downloadPrivateContentRecords, "downloadPrivateContentRecords", false,
         &SyncLoop::downloadPrivateContentRecords},
        {S::uploadContentRecords, "uploadContentRecords", false, &SyncLoop::uploadContentRecords},
        {S::signalErrorIfFoundAnyIncompatibleElement, "signalErrorIfFoundAnyIncompatibleElement",
         true, &SyncLoop::signalErrorIfFoundAnyIncompatibleElement},
        {S::goIdle, "goIdle", true, &SyncLoop::goIdle},
        {S::end, "end", false, &SyncLoop::endStage},
    }};
    return table.at(static_cast<std::size_t>(stage));
}

// The table's name for the stage, used in logs such as a stage reported twice.
QString SyncLoop::stageName(SyncStage stage) { return QString::fromLatin1(entry(stage).name); }

// --- the engine

SyncTransferOperations SyncTransferOperations::standard() {
    // The default transfers call the free functions of the same names, hence the leading ::, on
    // the loop's store and settings. Other operations can be handed in instead, and runTransfer
    // skips any left empty.
    SyncTransferOperations operations;
    operations.fetchPrivateDatabaseChanges = [](SyncLoop& loop, StageCompletion done) {
        ::fetchPrivateDatabaseChanges(loop.store(), std::move(done), loop.settings());
    };
    operations.fetchSharedDatabaseChanges = [](SyncLoop& loop, StageCompletion done) {
        ::fetchSharedDatabaseChanges(loop.store(), std::move(done), loop.settings());
    };
    operations.downloadPrivateContentRecords = [](SyncLoop& loop, StageCompletion done) {
        ::downloadPrivateContentRecords(loop.store(), std::move(done));
    };
    operations.uploadContentRecords = [](SyncLoop& loop, StageCompletion done) {
        ::uploadContentRecords(loop.store(), std::move(done));
    };
    return operations;
}

// The store keeps the engine, and the engine's lambda holds the loop's shared_ptr, so the loop
// lives as long as the store keeps the engine. Each pass begins with a fresh restart count and no
// remembered cause, then starts at the first stage.
std::shared_ptr<SyncLoop> SyncLoop::install(CloudKitStore& store, SyncTransferOperations transfers,
                                            SettingsStore settings) {
    auto loop = std::make_shared<SyncLoop>(store, std::move(transfers), settings);
    // The store owns the engine; the loop only refers back to the store.
    store.setPassEngine([loop](CloudKitStore&) {
        loop->m_restartsThisPass = 0;
        loop->m_lastRestartCause.reset();
        loop->continueSyncLoop(SyncStage::initial, std::nullopt);
    });
    return loop;
}

// weak_from_this gives an empty pointer when the store is not owned by a shared_ptr; then every
// onMain block and every stage completion of this loop is dropped.
SyncLoop::SyncLoop(CloudKitStore& store, SyncTransferOperations transfers, SettingsStore settings)
    : m_store(&store),
      m_weakStore(store.weak_from_this()),
      m_transfers(std::move(transfers)),
      m_settings(settings) {}

// Runs the block on a later turn of the main queue, and only while both the loop and the store
// exist. Otherwise it is dropped, and any completion it would call is never called, so the pass
// stops without endStoreSync.
void SyncLoop::onMain(std::function<void(SyncLoop&)> block) {
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    const std::weak_ptr<CloudKitStore> weakStore = m_weakStore;
    foundation::MainQueue::async([weakLoop, weakStore, block = std::move(block)] {
        const auto loop = weakLoop.lock();
        const auto store = weakStore.lock();
        if (loop && store) {
            block(*loop);
        }
    });
}

void SyncLoop::continueSyncLoop(std::optional<SyncStage> stage, const OptionalError& error) {
    // An error ends the pass at once, whatever stage was asked for: endStoreSync runs directly,
    // not through the end stage, so no further cycle starts.
    if (error) {
        endStoreSync(error);
        return;
    }
    // A missing stage comes only from a forward step past end.
    if (!stage) {
        LOG_ERROR(QStringLiteral("Invalid stage change"),
                  QStringLiteral("continueSyncLoop(withStage:error:)"));
        endStoreSync(std::nullopt);
        return;
    }
    const StageEntry& stageEntry = entry(*stage);
    // The stages from the user check to the obtained shares talk to the
    // cloud service; the account may have been signed out meanwhile.
    const bool needsContainer =
        *stage >= SyncStage::checkUserName && *stage <= SyncStage::getObtainedSharingRecords;
    // The range is by enum value, so any stage placed between checkUserName and
    // getObtainedSharingRecords gets the check too. The container is looked up when the stage
    // actually runs, which for a deferred stage is after the hop to the main queue.
    const auto run = [needsContainer, run = stageEntry.run](SyncLoop& loop, StageCompletion done) {
        if (needsContainer && !loop.store().cloudContainer()) {
            done(StageChange::end, internalError(QStringLiteral("No cloudContainer")));
            return;
        }
        (loop.*run)(std::move(done));
    };
    // Each run of a stage gets its own completion and its own once-only flag; a stage rerun after
    // noChange gets a new one.
    StageCompletion done = continueSyncLoopAfterStage(*stage);
    // A deferred stage starts on the next main-queue turn; any other starts within this call, so
    // its completion may re-enter continueSyncLoop before this call returns.
    if (stageEntry.deferred) {
        onMain([run, done](SyncLoop& loop) { run(loop, done); });
    } else {
        run(*this, std::move(done));
    }
}

StageCompletion SyncLoop::continueSyncLoopAfterStage(SyncStage stage) {
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    // The flag is shared by every copy of the completion, so a copy captured in a retry or in an
    // error path still counts toward the single report.
    auto reported = std::make_shared<bool>(false);
    return [weakLoop, stage, reported](StageChange change, const OptionalError& error) {
        const auto loop = weakLoop.lock();
        // With the loop or the store gone, the report is dropped and the pass stops where it is.
        if (!loop || !loop->m_weakStore.lock()) {
            return;
        }
        if (std::exchange(*reported, true)) {
            // A second report of one stage would run two stages at once.
            LOG_ERROR(QStringLiteral("Stage reported twice: ") + stageName(stage),
                      QStringLiteral("continueSyncLoopAfterStage"));
            return;
        }
        switch (change) {
            // noChange reruns the same stage; with an error it ends the pass instead, as any
            // change with an error does in continueSyncLoop.
            case StageChange::noChange:
                loop->continueSyncLoop(stage, error);
                return;
            case StageChange::forward:
                // Forward from end gives no stage, which continueSyncLoop logs as an invalid
                // change before ending the pass.
                loop->continueSyncLoop(
                    stage == SyncStage::end
                        ? std::nullopt
                        : std::optional(static_cast<SyncStage>(static_cast<int>(stage) + 1)),
                    error);
                return;
            case StageChange::restart:
                // Only a restart without an error is counted here, since one with an error ends
                // the pass in continueSyncLoop. Once the count runs out, the pass ends with the
                // cause restartAfter recorded, or a generic error when none was.
                if (!error && !loop->hasRetriesLeft(loop->m_restartsThisPass)) {
                    loop->continueSyncLoop(
                        SyncStage::end,
                        loop->m_lastRestartCause.value_or(internalError(
                            QStringLiteral("The synchronisation restarted too often"))));
                    return;
                }
                loop->continueSyncLoop(SyncStage::initial, error);
                return;
            case StageChange::end:
                loop->continueSyncLoop(SyncStage::end, error);
                return;
        }
    };
}

// Counts first, then compares: for a limit of 3 the first three calls return true and the fourth
// false. The count is reset only when a pass or a further cycle begins.
bool SyncLoop::hasRetriesLeft(int& count) { return ++count <= maxRestartsPerPass; }

// The cause is kept before the check, so a refusal, here or later in continueSyncLoopAfterStage,
// ends the pass with the real cause. The restart is counted when it is scheduled, not when the
// delay fires.
void SyncLoop::restartAfter(double seconds, const CloudError& cause) {
    m_lastRestartCause = cause;
    if (!hasRetriesLeft(m_restartsThisPass)) {
        // Restarting again would refuse saves and quitting for ever.
        continueSyncLoop(SyncStage::end, cause);
        return;
    }
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    // After the delay the pass restarts from the first stage if the loop and the store still
    // exist; it is the same pass, so the count carries on.
    foundation::MainQueue::asyncAfter(seconds, [weakLoop] {
        if (const auto loop = weakLoop.lock(); loop && loop->m_weakStore.lock()) {
            loop->continueSyncLoop(SyncStage::initial, std::nullopt);
        }
    });
}

void SyncLoop::endStoreSync(const OptionalError& error) {
    static const QString function = QStringLiteral("endStoreSync(withError:)");
    CloudKitStore& store = *m_store;
    // The error, or none, becomes the store's last error, so a pass without an error clears an
    // earlier one.
    store.setLastSyncError(error);
    if (error) {
        // A pass asked for meanwhile stays wanted: the next trigger (a save,
        // a push, the network coming back) serves it.
        LOG_WARNING(error->localizedDescription(), function);
        LOG_WARNING(QStringLiteral("(%1)").arg(error->codeValue()), function);
    }
    // Only busy returns to idle: a status a stage set on purpose, such as noAccount, cloudDataLost
    // or invalidAppVersion, stays for the interface to show.
    if (store.storeStatus() == StoreStatus::busy) {
        store.setStoreStatus(StoreStatus::idle);
    }
    // The sound plays for a failed pass or for a pass that left an error status, and only when a
    // sound was set.
    if ((error || CloudKitStoreSync::isErrorStatus(store.storeStatus())) && m_errorSound) {
        m_errorSound();
    }
    // The lock date, the requested decision and the loop lock are cleared at every ending, so the
    // next pass starts unlocked and with no decision carried over.
    store.setUserInitiatedContentChangesLockDate(std::nullopt);
    store.setRequestedUserDecision(std::nullopt);
    store.setLockedForSyncLoop(false);
    post(CloudKitStore::transferProgressDidChangeNotification());
    post(CloudKitStore::didChangeNotification());
}

// --- stages

void SyncLoop::initial(StageCompletion done) {
    // The zone and the master record are fetched anew on every run, restarts included; the share
    // and the obtained share records are refreshed by their own stages.
    m_store->privateMasterZone.reset();
    m_store->privateMasterRecord.reset();
    done(StageChange::forward, std::nullopt);
}

void SyncLoop::prepareCoreDataStack(StageCompletion done) {
    // A store that cannot be loaded ends the pass with its error text.
    if (const auto loaded = m_store->loadPersistentStoreIfNeeded(); !loaded) {
        done(StageChange::end, internalError(loaded.error()));
        return;
    }
    done(StageChange::forward, std::nullopt);
}

void SyncLoop::getAccountStatus(StageCompletion done) {
    askAccountStatus(accountStatusRetries, std::move(done));
}

// couldNotDetermine is asked again after accountStatusRetryDelay, as often as retriesLeft allows,
// always with the same completion. After the last retry, and at once for temporarilyUnavailable,
// the pass ends with the service's error or a generic one.
void SyncLoop::askAccountStatus(int retriesLeft, StageCompletion done) {
    const auto container = m_store->cloudContainer();
    if (!container) {
        // Without a signed-in account there is nothing to synchronise with.
        onMain([done](SyncLoop& loop) {
            loop.sync().turnOffSynchronization(StoreStatus::noAccount);
            done(StageChange::end, std::nullopt);
        });
        return;
    }
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    container->accountStatus(
        [weakLoop, retriesLeft, done](cloud::AccountStatus status, const OptionalError& error) {
            const auto loop = weakLoop.lock();
            if (!loop) {
                return;
            }
            loop->onMain([retriesLeft, done, status, error](SyncLoop& loop) {
                switch (status) {
                    case cloud::AccountStatus::couldNotDetermine:
                        if (retriesLeft > 0) {
                            const std::weak_ptr<SyncLoop> weakLoop = loop.weak_from_this();
                            foundation::MainQueue::asyncAfter(
                                accountStatusRetryDelay, [weakLoop, retriesLeft, done] {
                                    if (const auto loop = weakLoop.lock();
                                        loop && loop->m_weakStore.lock()) {
                                        loop->askAccountStatus(retriesLeft - 1, done);
                                    }
                                });
                            return;
                        }
                        break;
                    // Only available goes on; restricted and noAccount turn synchronisation off
                    // with a matching status and end the pass without an error.
                    case cloud::AccountStatus::available:
                        done(StageChange::forward, std::nullopt);
                        return;
                    case cloud::AccountStatus::restricted:
                        loop.sync().turnOffSynchronization(StoreStatus::restrictedAccount);
                        done(StageChange::end, std::nullopt);
                        return;
                    case cloud::AccountStatus::noAccount:
                        loop.sync().turnOffSynchronization(StoreStatus::noAccount);
                        done(StageChange::end, std::nullopt);
                        return;
                    case cloud::AccountStatus::temporarilyUnavailable:
                        break;
                }
                done(StageChange::end, error.value_or(internalError()));
            });
        });
}

// A device turned off ends here without an error and with idle as its status.
void SyncLoop::checkIfTurnedOff(StageCompletion done) {
    if (sync().synchronizationTurnedOff()) {
        m_store->setStoreStatus(StoreStatus::idle);
        done(StageChange::end, std::nullopt);
        return;
    }
    done(StageChange::forward, std::nullopt);
}

// True only when an earlier linked user is on record, differs from the signed-in user, and this
// device holds content of its own; with no earlier user on record the content is taken as this
// user's.
bool SyncLoop::ownedContentBelongsToAnotherUser(const QString& userName) const {
    const auto previous = sync().previousLinkedUserName();
    return previous && *previous != userName && sync().hasOwnedContent();
}

// The signed-in user's record name is compared with the linked user: a match goes on, and a
// different linked user turns synchronisation off. With no link yet the user is linked, unless the
// device holds another user's content and no delete or upload decision was asked for.
void SyncLoop::checkUserName(StageCompletion done) {
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    m_store->cloudContainer()->fetchUserRecordID(
        [weakLoop, done](const std::optional<cloud::RecordID>& userID, const OptionalError& error) {
            const auto loop = weakLoop.lock();
            if (!loop) {
                return;
            }
            loop->onMain([done, userID, error](SyncLoop& loop) {
                if (error) {
                    done(StageChange::end, error);
                    return;
                }
                CloudKitStoreSync sync = loop.sync();
                if (!userID) {
                    sync.turnOffSynchronization(StoreStatus::invalidUserName);
                    done(StageChange::end, std::nullopt);
                    return;
                }
                const QString& name = userID->recordName;
                if (const auto linked = sync.linkedUserName()) {
                    if (*linked == name) {
                        done(StageChange::forward, std::nullopt);
                    } else {
                        sync.turnOffSynchronization(StoreStatus::invalidUserName);
                        done(StageChange::end, std::nullopt);
                    }
                    return;
                }
                const auto decision = loop.store().requestedUserDecision();
                // Either decision settles what happens to the device's content;
                // executeUserDecision carries it out later in the same pass, after the user is
                // linked here.
                const bool decided = decision == UserDecision::deleteDeviceData ||
                                     decision == UserDecision::uploadDeviceData;
                if (!decided && loop.ownedContentBelongsToAnotherUser(name)) {
                    // The journal stays on this device until the user
                    // decides to delete it or to upload it to this account.
                    loop.store().setStoreStatus(StoreStatus::cloudDataLost);
                    done(StageChange::end, std::nullopt);
                    return;
                }
                sync.setPreviousLinkedUserName(QString());
                sync.setLinkedUserName(name);
                done(StageChange::forward, std::nullopt);
            });
        });
}

// Only the private zone is checked. handleFetchedMasterRecord records a newer master record and
// ends the pass itself, and the map is not cleared between passes, so the early check stops later
// passes on it before any transfer.
void SyncLoop::endIfFoundPrivateIncompatibleElement(StageCompletion done) {
    if (m_store->incompatibleElementByZoneID.contains(CloudKitStoreSync::zoneID())) {
        m_store->setStoreStatus(StoreStatus::invalidAppVersion);
        done(StageChange::end, std::nullopt);
        return;
    }
    done(StageChange::forward, std::nullopt);
}

// Starting over must know whether the journal is shared, and the share record is otherwise fetched
// only later in the pass. For startOver it is fetched now with this stage's completion, whose
// forward step leads to executeUserDecision.
void SyncLoop::pregetPrivateSharingRecordIfNeeded(StageCompletion done) {
    if (m_store->requestedUserDecision() == UserDecision::startOver) {
        getPrivateSharingRecord(std::move(done));
        return;
    }
    done(StageChange::forward, std::nullopt);
}

// Starting over goes through the cloud; the other decisions only change local data, on the next
// main-queue turn, and any other decision just goes on.
void SyncLoop::executeUserDecision(StageCompletion done) {
    const auto decision = m_store->requestedUserDecision();
    if (decision == UserDecision::startOver) {
        startOver(std::move(done));
        return;
    }
    onMain([decision, done](SyncLoop& loop) {
        if (decision == UserDecision::deleteDeviceData) {
            loop.sync().purgeOwnedContentAndSyncedProperties();
        } else if (decision == UserDecision::uploadDeviceData) {
            loop.sync().resetOwnedContentSyncState();
        }
        done(StageChange::forward, std::nullopt);
    });
}

// Refused while a share record is cached, since deleting the zone would take the journal from its
// participants. Otherwise the private zone is deleted with everything in it and the device's own
// content is purged; a zone that does not exist is only purged locally.
void SyncLoop::startOver(StageCompletion done) {
    if (m_store->privateShareRecord) {
        LOG_ERROR(
            QStringLiteral("Starting over is not allowed if data is already shared (or users were "
                           "invited)."),
            QStringLiteral("executeUserDecision(completionHandler:)"));
        onMain([done](SyncLoop& loop) {
            loop.store().setStoreStatus(StoreStatus::failedToStartOver);
            done(StageChange::end, CloudError(CloudErrorCode::alreadyShared));
        });
        return;
    }
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    // The container stays alive while its operation runs, even when the
    // account is changed meanwhile.
    const auto container = m_store->cloudContainer();
    auto& database = container->privateCloudDatabase();
    auto failed = [done](SyncLoop& loop, const CloudError& error) {
        loop.store().setStoreStatus(StoreStatus::failedToStartOver);
        done(StageChange::end, error);
    };
    database.fetchAllRecordZones(
        [weakLoop, done, failed, container, &database](
            const std::optional<std::map<cloud::RecordZoneID, cloud::RecordZone>>& zones,
            const OptionalError& error) {
            const auto loop = weakLoop.lock();
            if (!loop) {
                return;
            }
            // A failed zone fetch fails the start over; a zone that is not there needs no
            // deletion, so only the local content is purged and the pass goes on.
            const bool hasZone = zones && zones->contains(CloudKitStoreSync::zoneID());
            if (error || !hasZone) {
                loop->onMain([done, failed, error](SyncLoop& loop) {
                    if (error) {
                        failed(loop, *error);
                        return;
                    }
                    loop.sync().purgeOwnedContentAndSyncedProperties();
                    done(StageChange::forward, std::nullopt);
                });
                return;
            }
            database.modifyRecordZones(
                {}, {CloudKitStoreSync::zoneID()},
                [weakLoop, done, failed](const std::vector<cloud::RecordZone>&,
                                         const std::vector<cloud::RecordZoneID>& deleted,
                                         const OptionalError& error) {
                    const auto loop = weakLoop.lock();
                    if (!loop) {
                        return;
                    }
                    loop->onMain([done, failed, deleted, error](SyncLoop& loop) {
                        if (error) {
                            failed(loop, *error);
                            return;
                        }
                        // A success that does not list the zone as deleted counts as a failure,
                        // and nothing local is purged.
                        if (std::find(deleted.begin(), deleted.end(),
                                      CloudKitStoreSync::zoneID()) == deleted.end()) {
                            failed(loop, internalError());
                            return;
                        }
                        loop.sync().purgeOwnedContentAndSyncedProperties();
                        done(StageChange::forward, std::nullopt);
                    });
                });
        });
}

// Without a status yet (the monitor was not started) the check is logged and the pass goes on;
// only a known unsatisfied path ends it with networkUnavailable.
void SyncLoop::checkNetworkConnection(StageCompletion done) {
    static const QString function = QStringLiteral("checkNetworkConnection");
    const auto status = NetworkMonitor::shared().lastKnownStatus();
    if (!status) {
        LOG_ERROR(QStringLiteral("Call startMonitoringNetwork before checking network status"),
                  function);
    } else if (*status == NetworkMonitor::PathStatus::unsatisfied) {
        done(StageChange::end, CloudError(CloudErrorCode::networkUnavailable));
        return;
    }
    done(StageChange::forward, std::nullopt);
}

// The private zone is looked up among all zones and cached for the next stage. When it is missing
// while a master record is linked and the device holds its own content, the cloud copy was lost
// and the user must decide; otherwise the zone is created.
void SyncLoop::getPrivateMasterZone(StageCompletion done) {
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    const auto container = m_store->cloudContainer();
    auto& database = container->privateCloudDatabase();
    database.fetchAllRecordZones(
        [weakLoop, done, container, &database](
            const std::optional<std::map<cloud::RecordZoneID, cloud::RecordZone>>& zones,
            const OptionalError& error) {
            const auto loop = weakLoop.lock();
            if (!loop) {
                return;
            }
            loop->onMain([done, zones, error, container, &database](SyncLoop& loop) {
                if (error) {
                    done(StageChange::end, error);
                    return;
                }
                CloudKitStore& store = loop.store();
                const auto zoneID = CloudKitStoreSync::zoneID();
                if (zones) {
                    if (const auto found = zones->find(zoneID); found != zones->end()) {
                        store.privateMasterZone = found->second;
                        done(StageChange::forward, std::nullopt);
                        return;
                    }
                }
                CloudKitStoreSync sync = loop.sync();
                if (!sync.linkedMasterRecordUniqueIdentifier().isEmpty() &&
                    sync.hasOwnedContent()) {
                    store.privateMasterRecord.reset();
                    store.setStoreStatus(StoreStatus::cloudDataLost);
                    done(StageChange::end, std::nullopt);
                    return;
                }
                const std::weak_ptr<SyncLoop> weakLoop = loop.weak_from_this();
                database.modifyRecordZones(
                    {cloud::RecordZone{zoneID}}, {},
                    [weakLoop, done, zoneID](const std::vector<cloud::RecordZone>& saved,
                                             const std::vector<cloud::RecordZoneID>&,
                                             const OptionalError& error) {
                        const auto loop = weakLoop.lock();
                        if (!loop) {
                            return;
                        }
                        loop->onMain([done, saved, zoneID, error](SyncLoop& loop) {
                            if (error) {
                                done(StageChange::end, error);
                                return;
                            }
                            // The zone must be among the saved ones; a success without it ends the
                            // pass with an internal error.
                            const auto found = std::find_if(
                                saved.begin(), saved.end(),
                                [&](const auto& zone) { return zone.zoneID == zoneID; });
                            if (found == saved.end()) {
                                done(StageChange::end, internalError());
                                return;
                            }
                            // The new zone holds no master record, so the link is cleared and the
                            // next stage treats the master it creates as the first one.
                            loop.sync().setLinkedMasterRecordUniqueIdentifier(QString());
                            loop.store().privateMasterZone = *found;
                            done(StageChange::forward, std::nullopt);
                        });
                    });
            });
        });
}

void SyncLoop::getPrivateMasterRecord(StageCompletion done) {
    // The zone is cached by the previous stage of this run; without it the pass ends on the next
    // main-queue turn.
    if (!m_store->privateMasterZone) {
        onMain([done](SyncLoop&) { done(StageChange::end, internalError()); });
        return;
    }
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    cloud::FetchRecordsOperation operation;
    operation.recordIDs = {masterRecordID()};
    operation.completion = [weakLoop, done](const std::map<cloud::RecordID, cloud::Record>& records,
                                            const OptionalError& error) {
        const auto loop = weakLoop.lock();
        if (!loop) {
            return;
        }
        loop->onMain([done, records, error](SyncLoop& loop) {
            if (!error) {
                const auto found = records.find(masterRecordID());
                loop.handleFetchedMasterRecord(
                    found == records.end() ? std::nullopt : std::optional(found->second), done);
                return;
            }
            // Only a partial failure whose error for the master record is unknownItem means the
            // record does not exist; any other error ends the pass. A successful fetch that lacks
            // the record goes to handleFetchedMasterRecord, which ends with an internal error.
            const auto& perRecord = error->partialErrorsByItemID();
            const auto masterError = perRecord.find(masterRecordID());
            if (error->code() != CloudErrorCode::partialFailure || masterError == perRecord.end() ||
                masterError->second.code() != CloudErrorCode::unknownItem) {
                done(StageChange::end, error);
                return;
            }
            CloudKitStoreSync sync = loop.sync();
            // Same rule as for a missing zone: linked content whose master record was lost needs
            // the user's decision.
            if (!sync.linkedMasterRecordUniqueIdentifier().isEmpty() && sync.hasOwnedContent()) {
                loop.store().privateMasterRecord.reset();
                loop.store().setStoreStatus(StoreStatus::cloudDataLost);
                done(StageChange::end, std::nullopt);
                return;
            }
            // Nothing of this device's content hangs on the lost record (or
            // none was ever linked): a new master record replaces it.
            loop.createMasterRecord(done);
        });
    };
    m_store->cloudContainer()->privateCloudDatabase().fetchRecords(std::move(operation));
}

// The record must carry a non-empty identifier. A version for which isLowerVersion holds against
// the app's own marks the private zone incompatible and ends with invalidAppVersion. A changed
// identifier relinks the device before the record is cached.
void SyncLoop::handleFetchedMasterRecord(const std::optional<cloud::Record>& record,
                                         StageCompletion done) {
    const auto identifier = record ? record->text(masterUniqueIdentifierKey) : std::nullopt;
    if (!identifier || identifier->isEmpty()) {
        done(StageChange::end, internalError());
        return;
    }
    CloudKitStoreSync sync = this->sync();
    const auto version = record->text(masterAppVersionKey);
    if (version && strings::isLowerVersion(appVersion(), *version)) {
        m_store->incompatibleElementByZoneID[CloudKitStoreSync::zoneID()] =
            CloudKitStore::IncompatibleElement::newerPrivateMasterRecord;
        m_store->setStoreStatus(StoreStatus::invalidAppVersion);
        done(StageChange::end, std::nullopt);
        return;
    }
    const QString linked = sync.linkedMasterRecordUniqueIdentifier();
    if (linked != *identifier) {
        // An empty link means no master was linked to the device's content yet, so its sync state
        // is reset and nothing is purged.
        if (linked.isEmpty()) {
            sync.resetOwnedContentSyncState();
        } else {
            // Replaced elsewhere (started over): what the old record held goes,
            // edits never uploaded follow into the new one.
            sync.purgeOwnedContentKeepingPendingEdits();
        }
        sync.setLinkedMasterRecordUniqueIdentifier(*identifier);
    }
    m_store->privateMasterRecord = record;
    done(StageChange::forward, std::nullopt);
}

// The new record carries a fresh identifier and a fixed version text, and is saved atomically with
// a policy that does not overwrite a server record changed meanwhile. Such a conflict ends the
// pass with the service's error, and the next pass fetches whichever record the server holds.
void SyncLoop::createMasterRecord(StageCompletion done) {
    cloud::Record master(masterRecordType, masterRecordID());
    master.setValue(masterAppVersionKey, QStringLiteral("0.1"));
    master.setValue(masterUniqueIdentifierKey, freshIdentifier());
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    cloud::ModifyRecordsOperation operation;
    operation.recordsToSave = {master};
    operation.savePolicy = cloud::RecordSavePolicy::ifServerRecordUnchanged;
    operation.atomic = true;
    operation.completion = [weakLoop, done](const std::vector<cloud::Record>& saved,
                                            const std::vector<cloud::RecordID>&,
                                            const OptionalError& error) {
        const auto loop = weakLoop.lock();
        if (!loop) {
            return;
        }
        loop->onMain([done, saved, error](SyncLoop& loop) {
            printRecordErrors(error);
            if (error) {
                done(StageChange::end, error);
                return;
            }
            const auto found = std::find_if(saved.begin(), saved.end(), [](const auto& record) {
                return record.recordID() == masterRecordID();
            });
            const auto identifier =
                found == saved.end() ? std::nullopt : found->text(masterUniqueIdentifierKey);
            // The identifier is read back from the saved record, which must be in the answer.
            if (!identifier || identifier->isEmpty()) {
                done(StageChange::end, internalError());
                return;
            }
            CloudKitStoreSync sync = loop.sync();
            // The sync state is reset, the record cached and its identifier linked, so on the next
            // pass handleFetchedMasterRecord finds the identifiers equal and changes nothing.
            sync.resetOwnedContentSyncState();
            loop.store().privateMasterRecord = *found;
            sync.setLinkedMasterRecordUniqueIdentifier(*identifier);
            done(StageChange::forward, std::nullopt);
        });
    };
    m_store->cloudContainer()->privateCloudDatabase().modifyRecords(std::move(operation));
}

// --- subscriptions

std::optional<QString> SyncLoop::subscriptionID(cloud::DatabaseScope scope) {
    // One fixed identifier per database; the public database has none, which setupSubscription
    // turns into an internal error.
    switch (scope) {
        case cloud::DatabaseScope::privateScope:
            return QStringLiteral("PrivateDatabaseSubscription.Version1");
        case cloud::DatabaseScope::sharedScope:
            return QStringLiteral("SharedDatabaseSubscription.Version1");
        case cloud::DatabaseScope::publicScope:
            break;
    }
    printLine(QStringLiteral("Unsupported database scope"));
    return std::nullopt;
}

void SyncLoop::setupPrivateSubscription(StageCompletion done) {
    setupSubscription(cloud::DatabaseScope::privateScope, std::move(done));
}

void SyncLoop::setupSharedSubscription(StageCompletion done) {
    setupSubscription(cloud::DatabaseScope::sharedScope, std::move(done));
}

// A subscription is created only when none with its identifier exists, so each database keeps one
// under its fixed ID and an existing one ends the step without a second request.
void SyncLoop::setupSubscription(cloud::DatabaseScope scope, StageCompletion done) {
    const auto container = m_store->cloudContainer();
    cloud::CloudDatabase& database = container->database(scope);
    const auto identifier = subscriptionID(database.databaseScope());
    if (!identifier) {
        LOG_ERROR(QStringLiteral("No subscriptionID"),
                  QStringLiteral("setupSubscription(database:completionHandler:)"));
        // Reported as the stage's own end, like every other path.
        done(StageChange::end, internalError());
        return;
    }
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    database.fetchAllSubscriptions(
        [weakLoop, done, identifier = *identifier, container, &database](
            const std::optional<std::map<QString, cloud::DatabaseSubscription>>& subscriptions,
            const OptionalError& error) {
            const auto loop = weakLoop.lock();
            if (!loop) {
                return;
            }
            loop->onMain(
                [done, identifier, subscriptions, error, container, &database](SyncLoop& loop) {
                    if (error) {
                        done(StageChange::end, error);
                        return;
                    }
                    if (subscriptions && subscriptions->contains(identifier)) {
                        done(StageChange::forward, std::nullopt);
                        return;
                    }
                    const std::weak_ptr<SyncLoop> weakLoop = loop.weak_from_this();
                    // The new subscription is saved under the fixed identifier; an error saving it
                    // ends the pass, success goes on.
                    database.modifySubscriptions(
                        {cloud::DatabaseSubscription{identifier, true}}, {},
                        [weakLoop, done](const std::vector<cloud::DatabaseSubscription>&,
                                         const std::vector<QString>&, const OptionalError& error) {
                            if (const auto loop = weakLoop.lock()) {
                                loop->onMain([done, error](SyncLoop&) {
                                    done(error ? StageChange::end : StageChange::forward, error);
                                });
                            }
                        });
                });
        });
}

// The accepted IDs must stay equal to those subscriptionID returns; a notification from another
// subscription, or one that cannot be read, starts no pass.
bool SyncLoop::supportsRemoteNotification(const foundation::PlistDictionary& userInfo) {
    const auto notification = cloud::DatabaseNotification::fromUserInfo(userInfo);
    if (!notification) {
        LOG_ERROR(QStringLiteral("Unable to interpret userInfo"),
                  QStringLiteral("supportsRemoteNotification(withUserInfo:)"));
        return false;
    }
    return notification->subscriptionID == QLatin1String("PrivateDatabaseSubscription.Version1") ||
           notification->subscriptionID == QLatin1String("SharedDatabaseSubscription.Version1");
}

// Installed only when a container exists at this call. Each accepted notification starts a pass on
// the main queue while the store still exists.
void SyncLoop::observeRemoteNotifications(CloudKitStore& store) {
    const auto& container = store.cloudContainer();
    if (!container) {
        return;
    }
    const std::weak_ptr<CloudKitStore> weakStore = store.weak_from_this();
    container->setNotificationHandler([weakStore](const foundation::PlistDictionary& userInfo) {
        foundation::MainQueue::async([weakStore, userInfo] {
            const auto store = weakStore.lock();
            if (store && supportsRemoteNotification(userInfo)) {
                store->startStoreSync();
            }
        });
    });
}

// --- shares

void SyncLoop::acceptPendingShares(StageCompletion done) {
    // Every pending invitation goes out in one request. The per-share callback may run off the
    // main thread, hence the mutex around the list of successes; the final callback copies that
    // list before going to the main queue, where the accepted ones leave the pending map.
    std::vector<cloud::ShareMetadata> metadatas;
    for (const auto& [recordID, metadata] : m_store->pendingShareMetadataByShareRecordID) {
        metadatas.push_back(metadata);
    }
    if (metadatas.empty()) {
        onMain([done](SyncLoop&) { done(StageChange::forward, std::nullopt); });
        return;
    }
    // Only the accepted ones leave the pending list: a failed acceptance is
    // tried again by later passes until it succeeds or the user removes it.
    struct Accepted {
        std::mutex mutex;
        std::vector<cloud::RecordID> recordIDs;
    };
    auto accepted = std::make_shared<Accepted>();
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    m_store->cloudContainer()->acceptShares(
        std::move(metadatas),
        [accepted](const cloud::ShareMetadata& metadata, const std::optional<cloud::Record>&,
                   const OptionalError& error) {
            if (!error) {
                std::lock_guard lock(accepted->mutex);
                accepted->recordIDs.push_back(metadata.shareRecordID);
            }
        },
        [weakLoop, done, accepted](const OptionalError& error) {
            const auto loop = weakLoop.lock();
            if (!loop) {
                return;
            }
            std::vector<cloud::RecordID> recordIDs;
            {
                std::lock_guard lock(accepted->mutex);
                recordIDs = accepted->recordIDs;
            }
            loop->onMain([done, recordIDs, error](SyncLoop& loop) {
                for (const auto& recordID : recordIDs) {
                    loop.store().pendingShareMetadataByShareRecordID.erase(recordID);
                }
                // An overall error ends the pass, but the shares accepted before it stay removed
                // from the pending map.
                done(error ? StageChange::end : StageChange::forward, error);
            });
        });
}

// Caches this user's own share, or clears the cache when there is none. A partial failure is
// accepted only when every record's error is unknownItem, meaning no share exists; a record under
// the share name that is not a share clears the cache too.
void SyncLoop::getPrivateSharingRecord(StageCompletion done) {
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    cloud::FetchRecordsOperation operation;
    operation.recordIDs = {shareRecordID()};
    operation.completion = [weakLoop, done](const std::map<cloud::RecordID, cloud::Record>& records,
                                            const OptionalError& error) {
        const auto loop = weakLoop.lock();
        if (!loop) {
            return;
        }
        loop->onMain([done, records, error](SyncLoop& loop) {
            CloudKitStore& store = loop.store();
            if (error) {
                if (error->code() != CloudErrorCode::partialFailure) {
                    done(StageChange::end, error);
                    return;
                }
                for (const auto& [recordID, recordError] : error->partialErrorsByItemID()) {
                    if (recordError.code() != CloudErrorCode::unknownItem) {
                        done(StageChange::end, error);
                        return;
                    }
                }
            }
            const auto found = records.find(shareRecordID());
            if (found != records.end() && found->second.isShare()) {
                store.privateShareRecord = found->second;
            } else {
                store.privateShareRecord.reset();
            }
            done(StageChange::forward, std::nullopt);
        });
    };
    m_store->cloudContainer()->privateCloudDatabase().fetchRecords(std::move(operation));
}

void SyncLoop::purgeOwner(const QString& ownerName) {
    sync().purgeObtainedContentAndSyncedProperties({ownerName});
}

// Each owner with a zone of the private zone's name in the shared database is a user whose journal
// this device reads. Linked owners missing from that list lost their share and their content is
// purged; the rest have their shares fetched. With owners A and B linked and only A's zone listed,
// B is purged and A's share fetched.
void SyncLoop::getObtainedSharingRecords(StageCompletion done) {
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    m_store->cloudContainer()->sharedCloudDatabase().fetchAllRecordZones(
        [weakLoop, done](
            const std::optional<std::map<cloud::RecordZoneID, cloud::RecordZone>>& zones,
            const OptionalError& error) {
            const auto loop = weakLoop.lock();
            if (!loop) {
                return;
            }
            loop->onMain([done, zones, error](SyncLoop& loop) {
                if (error) {
                    done(StageChange::end, error);
                    return;
                }
                if (!zones) {
                    // A malformed answer says nothing about withdrawn shares:
                    // nothing obtained is purged on it.
                    LOG_WARNING(QStringLiteral("Warning: Unable to get zones, recordZoneByID "
                                               "dictionary is invalid or nil"),
                                QStringLiteral("getObtainedSharingRecords(completionHandler:)"));
                    done(StageChange::end, internalError());
                    return;
                }
                QStringList owners;
                for (const auto& [zoneID, zone] : *zones) {
                    // Owners are told apart by owner name, and each is listed once.
                    if (zoneID.zoneName == CloudKitStoreSync::privateZoneName() &&
                        !owners.contains(zoneID.ownerName)) {
                        owners << zoneID.ownerName;
                    }
                }
                QStringList lost;
                for (const auto& [userName, identifier] :
                     loop.sync().linkedShareRecordUniqueIdentifiersByUserName()) {
                    if (!owners.contains(userName)) {
                        lost << userName;
                    }
                }
                loop.sync().purgeObtainedContentAndSyncedProperties(lost);
                // With no owner left nothing is fetched; the purge above has already dropped every
                // linked owner.
                if (owners.isEmpty()) {
                    done(StageChange::forward, std::nullopt);
                    return;
                }
                loop.fetchObtainedShares(owners, done);
            });
        });
}

// The shares of all listed owners are fetched in one request. An owner whose share or zone is gone
// (unknownItem or zoneNotFound) is purged; any other per-record error ends the pass after those
// purges.
void SyncLoop::fetchObtainedShares(const QStringList& owners, StageCompletion done) {
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    cloud::FetchRecordsOperation operation;
    for (const QString& owner : owners) {
        operation.recordIDs.push_back(shareRecordID(owner));
    }
    operation.completion = [weakLoop, done](const std::map<cloud::RecordID, cloud::Record>& records,
                                            const OptionalError& error) {
        const auto loop = weakLoop.lock();
        if (!loop) {
            return;
        }
        loop->onMain([done, records, error](SyncLoop& loop) {
            if (error) {
                if (error->code() != CloudErrorCode::partialFailure) {
                    done(StageChange::end, error);
                    return;
                }
                bool otherErrors = false;
                for (const auto& [recordID, recordError] : error->partialErrorsByItemID()) {
                    if (recordError.code() == CloudErrorCode::unknownItem ||
                        recordError.code() == CloudErrorCode::zoneNotFound) {
                        loop.purgeOwner(recordID.zoneID.ownerName);
                    } else {
                        otherErrors = true;
                    }
                }
                if (otherErrors) {
                    done(StageChange::end, error);
                    return;
                }
            }
            CloudKitStoreSync sync = loop.sync();
            // A share without an identifier purges its owner and is skipped. One whose identifier
            // differs from the linked one was replaced: the owner's old content is purged and the
            // map reread, since the purge changes it, before the new identifier is linked. Owner A
            // linked to X and now sharing Y is purged, then linked to Y.
            for (const auto& [recordID, share] : records) {
                const QString owner = recordID.zoneID.ownerName;
                const auto identifier = share.text(shareUniqueIdentifierKey);
                if (!identifier) {
                    LOG_WARNING(QStringLiteral("No uniqueIdentifier in shareRecord: ") +
                                    share.description(),
                                QStringLiteral("getObtainedSharingRecords(completionHandler:)"));
                    loop.purgeOwner(owner);
                    continue;
                }
                auto linked = sync.linkedShareRecordUniqueIdentifiersByUserName();
                if (const auto found = linked.find(owner);
                    found != linked.end() && found->second != *identifier) {
                    loop.purgeOwner(owner);
                    linked = sync.linkedShareRecordUniqueIdentifiersByUserName();
                }
                linked[owner] = *identifier;
                sync.setLinkedShareRecordUniqueIdentifiersByUserName(linked);
                loop.store().obtainedShareRecordsByUserName[owner] = share;
            }
            done(StageChange::forward, std::nullopt);
        });
    };
    m_store->cloudContainer()->sharedCloudDatabase().fetchRecords(std::move(operation));
}

// --- transfer

void SyncLoop::lockContentChanges(StageCompletion done) {
    // A date already set by an earlier cycle of the same pass is kept; endStoreSync clears it when
    // the pass ends.
    if (!m_store->userInitiatedContentChangesLockDate()) {
        m_store->setUserInitiatedContentChangesLockDate(foundation::Environment::now());
    }
    post(CloudKitStore::didChangeNotification());
    post(CloudKitStore::transferProgressDidChangeNotification());
    done(StageChange::forward, std::nullopt);
}

// An empty transfer still reports on a later main-queue turn, so the stage behaves like one that
// did work.
void SyncLoop::runTransfer(const SyncTransferOperations::Operation& operation,
                           StageCompletion done) {
    if (operation) {
        operation(*this, std::move(done));
        return;
    }
    onMain([done](SyncLoop&) { done(StageChange::forward, std::nullopt); });
}

void SyncLoop::fetchPrivateDatabaseChanges(StageCompletion done) {
    runTransfer(m_transfers.fetchPrivateDatabaseChanges, std::move(done));
}

void SyncLoop::fetchSharedDatabaseChanges(StageCompletion done) {
    runTransfer(m_transfers.fetchSharedDatabaseChanges, std::move(done));
}

void SyncLoop::downloadPrivateContentRecords(StageCompletion done) {
    runTransfer(m_transfers.downloadPrivateContentRecords, std::move(done));
}

void SyncLoop::uploadContentRecords(StageCompletion done) {
    runTransfer(m_transfers.uploadContentRecords, std::move(done));
}

// Unlike the early and late checks, this one stops on an incompatible element of any zone, shared
// zones included.
void SyncLoop::signalErrorIfFoundAnyIncompatibleElement(StageCompletion done) {
    if (!m_store->incompatibleElementByZoneID.empty()) {
        m_store->setStoreStatus(StoreStatus::invalidAppVersion);
        done(StageChange::end, std::nullopt);
        return;
    }
    done(StageChange::forward, std::nullopt);
}

// Only a run that reaches this stage records a correct sync date; the pass then ends through
// endStage.
void SyncLoop::goIdle(StageCompletion done) {
    m_store->setStoreStatus(StoreStatus::idle);
    sync().setLastCorrectSyncDate(foundation::Environment::now());
    done(StageChange::end, std::nullopt);
}

// Never calls its completion. Without a further cycle wanted it ends the pass; otherwise it clears
// the wish, takes any pending user decision and restarts from the first stage with a fresh restart
// count.
void SyncLoop::endStage(StageCompletion) {
    CloudKitStore& store = *m_store;
    if (!store.wantsNextTransmittionCycle()) {
        endStoreSync(std::nullopt);
        return;
    }
    // One more run inside the same pass. The decision that started the pass
    // has run; only one asked for meanwhile runs now.
    store.setWantsNextTransmittionCycle(false);
    store.setRequestedUserDecision(store.takePendingUserDecision());
    m_restartsThisPass = 0;
    m_lastRestartCause.reset();
    continueSyncLoop(SyncStage::initial, std::nullopt);
}

// --- share operations for the sharing dialog

void SyncLoop::syncNewShareRecord(const QString& title,
                                  const std::optional<QByteArray>& thumbnailData,
                                  ShareCompletion completion) {
    // Runs outside a pass and refuses unless the status is idle or one of the two sharing
    // failures, a master record is cached, no pass holds the lock and a container exists. It then
    // takes the lock and the busy status itself and releases both when the service answers.
    CloudKitStore& store = *m_store;
    if (!isOneOf(store.storeStatus(),
                 {StoreStatus::idle, StoreStatus::failedToStartOver, StoreStatus::failedToShare})) {
        completion(std::nullopt, internalError());
        return;
    }
    if (!store.privateMasterRecord) {
        LOG_ERROR(QStringLiteral("No master record"),
                  QStringLiteral("syncNewShareRecord(title:thumbnailData:publicPermission:"
                                 "completion:)"));
        completion(std::nullopt, internalError());
        return;
    }
    if (store.isLockedForSyncLoop() || !store.cloudContainer()) {
        completion(std::nullopt, internalError());
        return;
    }
    store.setLockedForSyncLoop(true);
    store.setLastSyncError(std::nullopt);
    store.setStoreStatus(StoreStatus::busy);
    post(CloudKitStore::didChangeNotification());

    const cloud::Record master = *store.privateMasterRecord;
    // The share points at the master record and sits under the fixed share name in this user's
    // zone, with a fresh identifier that participants link to, the title and, when given, the
    // thumbnail bytes.
    cloud::Record share = cloud::Record::makeShare(master.recordID(), shareRecordID());
    share.setValue(shareUniqueIdentifierKey, freshIdentifier());
    share.setValue(shareTitleKey, title);
    if (thumbnailData) {
        share.setValue(shareThumbnailKey, *thumbnailData);
    }
    if (auto* data = share.mutableShare()) {
        // Private invitations only: nobody outside them reads the journal.
        data->publicPermission = cloud::ShareParticipantPermission::none;
    }
    const cloud::RecordID masterID = master.recordID();
    const cloud::RecordID shareID = share.recordID();
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    cloud::ModifyRecordsOperation operation;
    // The master record is saved in the same request as the share that points at it.
    operation.recordsToSave = {master, share};
    operation.completion = [weakLoop, completion, masterID, shareID](
                               const std::vector<cloud::Record>& saved,
                               const std::vector<cloud::RecordID>&, const OptionalError& error) {
        const auto loop = weakLoop.lock();
        if (!loop) {
            return;
        }
        loop->onMain([completion, masterID, shareID, saved, error](SyncLoop& loop) {
            printRecordErrors(error);
            CloudKitStore& store = loop.store();
            std::optional<cloud::Record> savedShare;
            if (!error) {
                // On success the cached master is replaced by the saved version, or left empty
                // when the answer lacks it, and the saved share becomes the cached share; on
                // failure both caches stay as they were.
                store.privateMasterRecord.reset();
                for (const auto& record : saved) {
                    if (record.recordID() == shareID && record.isShare()) {
                        savedShare = record;
                    } else if (record.recordID() == masterID) {
                        store.privateMasterRecord = record;
                    }
                }
                store.privateShareRecord = savedShare;
            }
            // Idle status, the error and the released lock are set on success and failure alike,
            // before the caller hears back.
            store.setStoreStatus(StoreStatus::idle);
            store.setLastSyncError(error);
            store.setLockedForSyncLoop(false);
            post(CloudKitStore::didChangeNotification());
            // A share is handed back only on success, and then only when the answer contained it.
            completion(error ? std::nullopt : savedShare, error);
        });
    };
    store.cloudContainer()->privateCloudDatabase().modifyRecords(std::move(operation));
}

// Refreshes the cached master and share under the same status gate and lock as syncNewShareRecord.
// It needs a linked identifier and a cached master, whose ID is fetched together with this user's
// share.
void SyncLoop::refetchExistingPrivateMasterShareRecords(
    std::function<void(const OptionalError&)> completion) {
    CloudKitStore& store = *m_store;
    if (sync().linkedMasterRecordUniqueIdentifier().isEmpty() || !store.privateMasterRecord) {
        LOG_ERROR(QStringLiteral("Invalid or missing retained values for private masterRecord"),
                  QStringLiteral("refetchExistingPrivateMasterShareRecords(completion:)"));
        completion(internalError());
        return;
    }
    if (!isOneOf(store.storeStatus(),
                 {StoreStatus::idle, StoreStatus::failedToStartOver, StoreStatus::failedToShare}) ||
        store.isLockedForSyncLoop() || !store.cloudContainer()) {
        completion(internalError());
        return;
    }
    store.setLockedForSyncLoop(true);
    store.setLastSyncError(std::nullopt);
    store.setStoreStatus(StoreStatus::busy);
    post(CloudKitStore::didChangeNotification());

    const cloud::RecordID masterID = store.privateMasterRecord->recordID();
    const std::weak_ptr<SyncLoop> weakLoop = weak_from_this();
    cloud::FetchRecordsOperation operation;
    operation.recordIDs = {masterID, shareRecordID()};
    operation.completion = [weakLoop, completion, masterID](
                               const std::map<cloud::RecordID, cloud::Record>& records,
                               const OptionalError& error) {
        const auto loop = weakLoop.lock();
        if (!loop) {
            return;
        }
        loop->onMain([completion, masterID, records, error](SyncLoop& loop) {
            CloudKitStore& store = loop.store();
            OptionalError result;
            // A fetch error is tolerated only as a partial failure whose every per-record error is
            // unknownItem for the share, meaning the journal is not shared; any other error
            // becomes the result.
            bool onlyShareMissing = error && error->code() == CloudErrorCode::partialFailure;
            if (error) {
                for (const auto& [recordID, recordError] : error->partialErrorsByItemID()) {
                    onlyShareMissing = onlyShareMissing && recordID == shareRecordID() &&
                                       recordError.code() == CloudErrorCode::unknownItem;
                }
            }
            if (error && !onlyShareMissing) {
                result = error;
            } else {
                const auto master = records.find(masterID);
                const auto identifier = master == records.end()
                                            ? std::nullopt
                                            : master->second.text(masterUniqueIdentifierKey);
                // The fetched master must carry the linked identifier, or the caches stay
                // untouched and the result is an internal error. A share that is missing or not a
                // share clears the cached one.
                if (identifier && *identifier == loop.sync().linkedMasterRecordUniqueIdentifier()) {
                    store.privateMasterRecord = master->second;
                    const auto share = records.find(shareRecordID());
                    store.privateShareRecord = share != records.end() && share->second.isShare()
                                                   ? std::optional(share->second)
                                                   : std::nullopt;
                } else {
                    LOG_ERROR(
                        QStringLiteral("Invalid fetched records"),
                        QStringLiteral("refetchExistingPrivateMasterShareRecords(completion:)"));
                    result = internalError();
                }
            }
            // Status, last error and lock are reset on every answer, and the caller gets the same
            // error that was stored.
            store.setStoreStatus(StoreStatus::idle);
            store.setLastSyncError(result);
            store.setLockedForSyncLoop(false);
            post(CloudKitStore::didChangeNotification());
            completion(result);
        });
    };
    store.cloudContainer()->privateCloudDatabase().fetchRecords(std::move(operation));
}
