/*
 * Runs the shared store's lifecycle, its save path and its pass loop. shared() makes one instance
 * on first use under a mutex. The save method saves the main-thread view context and, when it can,
 * records which events changed. It then replaces the token and posts the change notification.
 * startStoreSync hops to the main queue into beginPass, which either marks the running pass to
 * repeat or locks the store and hands over to the installed engine or to runPass. runPass loads
 * the container through prepareCoreDataStack and repeats while another pass is wanted;
 * endStoreSync unlocks and posts both notifications.
 */
#include "database/CloudKitStore.h"

#include "core/ApplicationFolders.h"
#include "platform/foundation/Log.h"
#include "database/EventManagedObject.h"
#include "database/ObjectPayload.h"
#include "database/PendingAttachmentFiles.h"
#include "database/StoreModel.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QDir>
#include <QUuid>

#include <mutex>

namespace {

// Function-local statics are built on first call; this mutex guards only the replacement of the
// instance, not the use of the store.
std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CloudKitStore>& sharedInstance() {
    static std::shared_ptr<CloudKitStore> instance;
    return instance;
}

void post(const QString& name) { foundation::NotificationCenter::defaultCenter().post(name); }

}  // namespace

QString CloudKitStore::didChangeNotification() {
    return QStringLiteral("tovquel.cloudKitStoreDidChangeNotification");
}

QString CloudKitStore::transferProgressDidChangeNotification() {
    return QStringLiteral("tovquel.cloudKitTransferProgressDidChangeNotification");
}

CloudKitStore& CloudKitStore::shared() {
    std::lock_guard lock(sharedMutex());
    auto& instance = sharedInstance();
    if (!instance) {
        instance = std::make_shared<CloudKitStore>();
    }
    // The reference outlives the lock and stays valid only until resetSharedForTesting replaces
    // the instance.
    return *instance;
}

void CloudKitStore::resetSharedForTesting(const std::optional<QString>& storeFolder) {
    std::shared_ptr<CloudKitStore> old;
    {
        std::lock_guard lock(sharedMutex());
        old = std::move(sharedInstance());
        sharedInstance() = std::make_shared<CloudKitStore>(storeFolder);
    }
    // The old store (and its container) ends outside the lock.
}

CloudKitStore::CloudKitStore(std::optional<QString> storeFolder)
    : m_storeFolder(std::move(storeFolder)),
      m_userInitiatedContentChangesLockDate(foundation::Environment::now()) {}

CloudKitStore::~CloudKitStore() {
    // These tokens come from keepObservation; each observation is removed so no callback reaches a
    // destroyed store.
    for (const auto token : m_observerTokens) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

namespace {

// The identifiers of the events among the context's unsaved changes (an
// identifier changed by them counts with its stored one too), or none when
// anything but events changed, an event has no identifier, or so many
// changed that reading everything again costs no more.
std::optional<QStringList> changedEventIdentifiers(objectstore::ManagedObjectContext& context) {
    static const QString identifierKey = QStringLiteral("rawEventIdentifier");
    // The limit counts inserted, updated and deleted objects together, before each set is scanned:
    // 40 inserted plus 30 updated gives 70, above 64, so the answer is none without looking at the
    // updated ones.
    constexpr size_t mostChangedObjects = 64;
    QStringList identifiers;
    size_t changed = 0;
    for (const auto& objects :
         {context.insertedObjects(), context.updatedObjects(), context.deletedObjects()}) {
        changed += objects.size();
        if (changed > mostChangedObjects) {
            return std::nullopt;
        }
        for (const objectstore::ManagedObjectPtr& object : objects) {
            // Any object that is not an event (a person, say) casts to null, so the identifier is
            // none and the whole answer is none.
            const auto event = std::dynamic_pointer_cast<EventManagedObject>(object);
            const std::optional<QString> identifier =
                event ? event->rawEventIdentifier() : std::nullopt;
            if (!identifier || identifier->isEmpty()) {
                return std::nullopt;
            }
            identifiers.append(*identifier);
            // The stored identifier also counts so that a reader drops the event listed under its
            // old identifier.
            const std::map<QString, objectstore::Value> stored = object->committedValues();
            if (const auto found = stored.find(identifierKey); found != stored.end()) {
                if (const QString* text = found->second.textIf(); text && !text->isEmpty()) {
                    identifiers.append(*text);
                }
            }
        }
    }
    // An identifier that did not change is appended twice (current and stored); one copy remains.
    identifiers.removeDuplicates();
    return identifiers;
}

}  // namespace

std::optional<QString> CloudKitStore::storeFolder() const {
    if (m_storeFolder) {
        return m_storeFolder;
    }
    return ApplicationFolders::applicationSupportPath();
}

std::optional<QStringList> CloudKitStore::eventIdentifiersChangedSince(const QString& token) const {
    // Only the last save's change is kept, so a reader whose token is two saves old gets none and
    // reads everything again.
    if (!m_lastEventChange || m_lastEventChange->fromToken != token) {
        return std::nullopt;
    }
    return m_lastEventChange->identifiers;
}

bool CloudKitStore::savePersistentContentChangesPostingNotification(bool forceTokenChange) {
    static const QString function =
        QStringLiteral("savePersistentContentChangesPostingNotification(forceTokenChange:)");
    objectstore::ManagedObjectContext* context =
        m_persistentContainer ? m_persistentContainer->viewContext() : nullptr;
    if (!context || !foundation::MainQueue::isMainThread()) {
        LOG_ERROR(QStringLiteral("Unable to get managedObjectContext"), function);
        return false;
    }
    if (context->hasChanges() || forceTokenChange) {
        std::optional<QStringList> changedEvents =
            forceTokenChange ? std::nullopt : changedEventIdentifiers(*context);
        // No version recorded yet (no save since this store began) or a different version means
        // the listed identifiers could miss another writer's changes.
        if (changedEvents &&
            (!m_dataVersionAfterSave || context->storeDataVersion() != m_dataVersionAfterSave)) {
            changedEvents.reset();  // another writer wrote since the last save
        }
        if (!saveHandlingError(*context)) {
            // Nothing was stored: no new token and no announcement.
            return false;
        }
        // Recorded only after a successful save, as the base the next save compares against.
        m_dataVersionAfterSave = context->storeDataVersion();
        m_lastEventChange.reset();
        if (changedEvents) {
            // fromToken is the token before this save, so asking with that token right after
            // returns these identifiers.
            m_lastEventChange = EventChange{m_persistentContentChangeToken, *changedEvents};
        }
        m_persistentContentChangeToken =
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    } else {
        LOG_WARNING(QStringLiteral("Attempting to save without changes"), function);
    }
    // Reached also without changes, so observers are notified even when the token stayed.
    post(didChangeNotification());
    return true;
}

void CloudKitStore::startStoreSync(std::optional<UserDecision> decision) {
    std::weak_ptr<CloudKitStore> weakStore = weak_from_this();
    // A weak pointer keeps a queued request from holding a replaced store alive; for a store not
    // owned by a shared_ptr, lock() gives null and the request does nothing.
    foundation::MainQueue::async([weakStore, decision] {
        if (auto store = weakStore.lock()) {
            store->beginPass(decision);
        }
    });
}

void CloudKitStore::beginPass(std::optional<UserDecision> decision) {
    if (m_isLockedForSyncLoop) {
        // Served when the running pass reaches its end; a decision waits for
        // that run instead of being lost or re-running the current one.
        m_wantsNextTransmittionCycle = true;
        if (decision) {
            m_pendingUserDecision = decision;
        }
        return;
    }
    m_isLockedForSyncLoop = true;
    m_wantsNextTransmittionCycle = false;
    m_lastSyncError.reset();
    m_storeStatus = StoreStatus::busy;
    // A decision passed in wins; only without one is the pending decision taken.
    m_requestedUserDecision = decision ? decision : takePendingUserDecision();
    if (decision) {
        m_pendingUserDecision.reset();
    }
    post(didChangeNotification());
    // With an engine, runPass is not called: the engine must end the pass itself, or the store
    // stays locked.
    if (m_passEngine) {
        // Keeps the store alive while the engine starts.
        const auto keepAlive = weak_from_this().lock();
        m_passEngine(*this);
        return;
    }
    runPass();
}

void CloudKitStore::runPass() {
    // Keeps the store alive while observers of its notifications run.
    const auto keepAlive = weak_from_this().lock();
    // Repeats the load step while a request arrived during the pass, clearing the flag before each
    // repeat.
    for (;;) {
        if (const auto loaded = prepareCoreDataStack(); !loaded) {
            endStoreSync(loaded.error());
            return;
        }
        // The cloud stages follow here once synchronisation exists.
        if (!m_wantsNextTransmittionCycle) {
            break;
        }
        m_wantsNextTransmittionCycle = false;
    }
    endStoreSync(std::nullopt);
}

objectstore::Status CloudKitStore::prepareCoreDataStack() {
    // An already loaded container answers at once, so later passes do not reload the store.
    if (m_persistentContainer) {
        return objectstore::Status::success();
    }
    const auto folder = storeFolder();
    if (!folder) {
        return objectstore::Status::failure(QStringLiteral("No application support folder"));
    }
    auto container = std::make_unique<objectstore::PersistentContainer>(StoreModel::containerName(),
                                                                        StoreModel::shared());
    const QString path = QDir(*folder).filePath(container->storeFileName());
    if (const auto loaded = container->loadPersistentStore(path); !loaded) {
        // The container is not kept, so the next pass tries again.
        return loaded;
    }
    // Attachment files of a save that a crash cut off follow its outcome.
    PendingAttachmentFiles::reconcilePreparedFiles(*container->viewContext());
    // The container must be stored before the forced save below, which reads the view context
    // through it; otherwise that save would fail with "Unable to get managedObjectContext".
    m_persistentContainer = std::move(container);
    forgetKeptAnswers();  // read through the connection of another context
    m_userInitiatedContentChangesLockDate.reset();
    // Forcing records no event change, so every reader reads everything again after the load.
    savePersistentContentChangesPostingNotification(true);
    if (launchCompletionHandler) {
        launchCompletionHandler();
    }
    return objectstore::Status::success();
}

void CloudKitStore::endStoreSync(const std::optional<QString>& error) {
    m_lastSyncError.reset();
    if (error) {
        // A pass asked for meanwhile stays wanted: the next trigger runs it.
        m_lastSyncError = cloud::CloudError(cloud::CloudErrorCode::internalError, *error);
        LOG_WARNING(*error, QStringLiteral("endStoreSync(withError:)"));
    }
    // Only busy turns idle; a status an engine set, such as noAccount, stays.
    if (m_storeStatus == StoreStatus::busy) {
        m_storeStatus = StoreStatus::idle;
    }
    m_userInitiatedContentChangesLockDate.reset();
    m_requestedUserDecision.reset();
    // Unlocked before posting so that observers already see isLockedForSyncLoop as false.
    m_isLockedForSyncLoop = false;
    post(transferProgressDidChangeNotification());
    post(didChangeNotification());
}
