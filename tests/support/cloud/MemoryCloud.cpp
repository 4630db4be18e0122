/*
 * Simulates a cloud record service in memory for tests: one server state, guarded by a single
 * mutex, that many per-user containers read and write. Each container runs every request on its
 * own operation queue. The queued work locks the state, computes its results, unlocks, and hands
 * the completion to deliver, which either calls it right there on the queue thread or parks it
 * while the server holds callbacks. Records are stored under their real owner, and the private and
 * shared database objects translate zone owner names to and from the client's view. Every change
 * draws from one global sequence counter, which change tokens encode together with the server
 * epoch and the zone incarnation.
 */
#include "support/cloud/MemoryCloud.h"

#include "platform/cloud/CloudLimits.h"
#include "platform/foundation/OperationQueue.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <tuple>

namespace cloud::testing {

namespace {

using ZoneKey = std::pair<QString, QString>;              // owner, zone
using RecordKey = std::tuple<QString, QString, QString>;  // owner, zone, name

// A fresh 16-byte UUID, used as server epoch and as zone incarnation; a new value makes every
// change token built on the old one expire.
QByteArray newId() { return QUuid::createUuid().toRfc4122(); }
// Record change tags are UUID strings, so every save yields a tag that differs from any earlier
// one.
QString newTag() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Invitations are kept under the SHA-256 of their token, so the stored map never holds the token
// itself; lookups hash the token the client presents.
QByteArray hashToken(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

foundation::Date toDate(const QDateTime& time) {
    return foundation::Date::fromTimeIntervalSince1970(time.toMSecsSinceEpoch() / 1000.0);
}

}  // namespace

// The part of a container that the server and other containers reach through weak pointers. post
// checks alive and queue under this mutex, and the container's destructor clears both under the
// same mutex before it destroys its queue, so a post racing the destruction either lands before it
// or is dropped.
struct MemoryCloudContainer::Link {
    std::mutex mutex;
    bool alive = true;
    QString userName;
    foundation::OperationQueue* queue = nullptr;
    // Read under the mutex by each posted push when the push runs, not when it is posted.
    std::function<void(const foundation::PlistDictionary&)> handler;

    void post(std::function<void()> block) {
        std::lock_guard lock(mutex);
        if (alive && queue) {
            queue->addOperation(QStringLiteral("cloud.callback"), std::move(block));
        }
    }
};

// A record as the server keeps it: asset bytes live beside the fields, keyed by field name, and
// output writes them back out as files for each client.
struct StoredRecord {
    Record record;  // fields without asset bytes; zone owner is the real owner
    std::map<QString, QByteArray> assets;
    // The global sequence number of the last change to this record; fetchRecordZoneChanges reports
    // the record to any token whose position is older.
    std::int64_t sequence = 0;
};

// One invitation to a share, kept in State under the token's hash. used turns true on acceptance,
// so each token admits its participant once; expires is compared with the server's injectable
// clock.
struct Invitation {
    RecordKey share;
    QString participant;
    QDateTime expires;
    bool used = false;
};

// Everything the server knows, shared by the server object and all its containers and guarded by
// mutex; every helper below expects its caller to hold that mutex.
struct MemoryCloudServer::State {
    std::mutex mutex;
    QByteArray epoch = newId();
    // One counter for all owners and zones: each save, deletion and share change takes the next
    // value, so sequences never repeat and they order all changes.
    std::int64_t sequence = 0;
    std::set<QString> users;
    std::map<QString, AccountStatus> accountStatus;
    // A zone's incarnation is drawn when the zone is created; deleting and recreating it gives a
    // new one, which expires old change tokens for that zone.
    std::map<ZoneKey, QByteArray> zones;  // incarnation
    std::map<RecordKey, StoredRecord> records;
    // Tombstones for deleted records, kept so change fetches can report deletions; saving a record
    // under the same key again removes its tombstone.
    std::map<RecordKey, std::pair<QString, std::int64_t>> deletions;  // type, sequence
    // Users who accepted each share, keyed by the share record's key; the owner is never added
    // here, since an invitation cannot name its own owner.
    std::map<RecordKey, std::set<QString>> participants;              // by share
    std::map<QByteArray, Invitation> invitations;
    // Per user, each subscription ID and the database scope it was saved through; an ID saved
    // again from the other scope moves to that scope.
    std::map<QString, std::map<QString, DatabaseScope>> subscriptions;

    // Queued errors per call kind, consumed first in, first out, one per call.
    std::map<MemoryCall, std::deque<CloudError>> callFaults;
    // One-shot errors for single record IDs, matched on the ID exactly as the client sends it.
    std::map<RecordID, CloudError> recordFaults;
    // Consumed by the next modifyRecords call, whatever that call does.
    std::optional<int> modifyFailAfter;
    bool duplicate = false;
    int changesPerBatch = 1000;
    // While holding, deliver parks completions in held instead of running them; heldChanged wakes
    // waitForHeldCallbacks each time one is parked.
    bool holding = false;
    std::vector<std::pair<std::weak_ptr<MemoryCloudContainer::Link>, std::function<void()>>> held;
    std::condition_variable heldChanged;
    // The server clock used for record dates and invitation expiry; tests may replace it with
    // setNow.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Every container made registers here; entries whose container is gone are skipped by notify,
    // never erased.
    std::vector<std::weak_ptr<MemoryCloudContainer::Link>> links;

    // Pops the oldest queued error for this call kind; an empty or missing queue means the call
    // proceeds.
    OptionalError takeFault(MemoryCall call) {
        auto found = callFaults.find(call);
        if (found == callFaults.end() || found->second.empty()) {
            return std::nullopt;
        }
        CloudError error = found->second.front();
        found->second.pop_front();
        return error;
    }

    // Returns and forgets the fault set for this exact record ID, so a retry of the same ID
    // succeeds.
    OptionalError takeRecordFault(const RecordID& id) {
        const auto found = recordFaults.find(id);
        if (found == recordFaults.end()) {
            return std::nullopt;
        }
        CloudError error = found->second;
        recordFaults.erase(found);
        return error;
    }

    // True when the user accepted any share in the zone, which makes the whole zone visible to
    // that user's shared database, while reading each record still needs canRead.
    bool acceptedIn(const QString& user, const ZoneKey& zone) const {
        for (const auto& [share, members] : participants) {
            if (std::get<0>(share) == zone.first && std::get<1>(share) == zone.second &&
                members.count(user)) {
                return true;
            }
        }
        return false;
    }

    // The owner reads everything. Anyone else must have accepted a share in the same zone: the
    // share record itself is then readable, and the roots of all such shares are gathered for the
    // parent walk below.
    bool canRead(const QString& user, const RecordKey& key) const {
        const auto& [owner, zone, name] = key;
        if (owner == user) {
            return true;
        }
        std::set<QString> roots;
        for (const auto& [share, members] : participants) {
            if (std::get<0>(share) == owner && std::get<1>(share) == zone && members.count(user)) {
                if (std::get<2>(share) == name) {
                    return true;
                }
                const auto stored = records.find(share);
                if (stored != records.end() && stored->second.record.share()) {
                    roots.insert(stored->second.record.share()->rootRecordID.recordName);
                }
            }
        }
        // Walks up the parent chain looking for a shared root. For a share rooted at A and records
        // C, B, A linked by parent, C is checked, then B, then A, which is a root, so C is
        // readable. A record missing from the store or without a parent ends in false, and the
        // 64-step cap ends a parent cycle in false too.
        QString current = name;
        for (int depth = 0; depth < 64 && !current.isEmpty(); ++depth) {
            if (roots.count(current)) {
                return true;
            }
            const auto stored = records.find({owner, zone, current});
            if (stored == records.end() || !stored->second.record.parent()) {
                return false;
            }
            current = stored->second.record.parent()->recordName;
        }
        return false;
    }

    // Drops everything tied to the zone, tombstones included, so a recreated zone starts empty and
    // has no deletions to report; the caller erases the zone entry itself.
    void removeZoneContent(const ZoneKey& zone) {
        const auto inZone = [&](const RecordKey& key) {
            return std::get<0>(key) == zone.first && std::get<1>(key) == zone.second;
        };
        std::erase_if(records, [&](const auto& entry) { return inZone(entry.first); });
        std::erase_if(deletions, [&](const auto& entry) { return inZone(entry.first); });
        std::erase_if(participants, [&](const auto& entry) { return inZone(entry.first); });
        std::erase_if(invitations, [&](const auto& entry) { return inZone(entry.second.share); });
    }

    // Pushes for a change in the zones, to the owner and the participants.
    void notify(const std::set<ZoneKey>& changed) {
        // A set, so each user's subscription gets one push per call even when several zones
        // changed or the user joined several shares in a zone.
        std::set<std::pair<QString, QString>> targets;  // user, subscription
        for (const ZoneKey& zone : changed) {
            // The owner hears through subscriptions saved from its private database; participants,
            // below, through those saved from their shared one.
            for (const auto& [id, scope] : subscriptions[zone.first]) {
                if (scope == DatabaseScope::privateScope) {
                    targets.insert({zone.first, id});
                }
            }
            for (const auto& [share, members] : participants) {
                if (std::get<0>(share) != zone.first || std::get<1>(share) != zone.second) {
                    continue;
                }
                for (const QString& member : members) {
                    for (const auto& [id, scope] : subscriptions[member]) {
                        if (scope == DatabaseScope::sharedScope) {
                            targets.insert({member, id});
                        }
                    }
                }
            }
        }
        // Runs with the state mutex held, and post takes each link's mutex inside it, so the state
        // mutex is always taken before a link's.
        for (const auto& [user, id] : targets) {
            const DatabaseScope scope = subscriptions[user][id];
            const foundation::PlistDictionary info = DatabaseNotification{id, scope}.userInfo();
            // A user may have several live containers; each gets the push on its own queue.
            for (const auto& weak : links) {
                const auto link = weak.lock();
                if (!link || link->userName != user) {
                    continue;
                }
                // With duplicate delivery on, the same push is posted twice.
                for (int copy = 0; copy < (duplicate ? 2 : 1); ++copy) {
                    link->post([link, info] {
                        // The handler is copied out under the link's mutex and called after
                        // releasing it, so a handler may call setNotificationHandler; the handler
                        // in place when the push runs is used, not the one in place when it was
                        // posted.
                        std::function<void(const foundation::PlistDictionary&)> handler;
                        {
                            std::lock_guard lock(link->mutex);
                            handler = link->handler;
                        }
                        if (handler) {
                            handler(info);
                        }
                    });
                }
            }
        }
    }
};

// The state is held through a shared pointer that each container also keeps, so containers may
// outlive the server object.
MemoryCloudServer::MemoryCloudServer() : m_state(std::make_shared<State>()) {}

// Only added users have an account: others get noAccount and notAuthenticated and cannot be
// invited.
void MemoryCloudServer::addUser(const QString& userName) {
    std::lock_guard lock(m_state->mutex);
    m_state->users.insert(userName);
}

// Each call makes a new container with its own queue and database objects; several containers may
// act as the same user. Assets fetched through it are written to assetFolder.
std::unique_ptr<MemoryCloudContainer> MemoryCloudServer::container(const QString& userName,
                                                                   const QString& assetFolder) {
    return std::unique_ptr<MemoryCloudContainer>(
        new MemoryCloudContainer(m_state, userName, assetFolder));
}

// Queues the error for the next times calls of this kind, behind any errors already queued; a
// times of zero or less queues nothing.
void MemoryCloudServer::failNextCall(MemoryCall call, CloudError error, int times) {
    std::lock_guard lock(m_state->mutex);
    for (int i = 0; i < times; ++i) {
        m_state->callFaults[call].push_back(error);
    }
}

// Replaces any earlier fault for the same ID; the fault fires on the next fetch, save or delete of
// that ID, then is gone.
void MemoryCloudServer::failRecord(const RecordID& recordID, CloudError error) {
    std::lock_guard lock(m_state->mutex);
    m_state->recordFaults.insert_or_assign(recordID, std::move(error));
}

// The next modifyRecords call fails with networkFailure if it carries more than records items,
// saves and deletions together: with 2, a call saving 2 and deleting 1 fails, while one saving 2
// goes through. That call clears the limit either way.
void MemoryCloudServer::failModifyRecordsAfter(int records) {
    std::lock_guard lock(m_state->mutex);
    m_state->modifyFailAfter = records;
}

// Applies only to added users; a status stored for an unknown user is never read, and
// accountStatus still answers noAccount.
void MemoryCloudServer::setAccountStatus(const QString& userName, AccountStatus status) {
    std::lock_guard lock(m_state->mutex);
    m_state->accountStatus[userName] = status;
}

// Affects pushes and the record changes of later change fetches, which then arrive twice.
void MemoryCloudServer::setDuplicateDelivery(bool duplicate) {
    std::lock_guard lock(m_state->mutex);
    m_state->duplicate = duplicate;
}

// Clamped to at least 1, so a zero or negative count still lets each fetch make progress.
void MemoryCloudServer::setChangesPerBatch(int records) {
    std::lock_guard lock(m_state->mutex);
    m_state->changesPerBatch = std::max(1, records);
}

// Completions from then on are parked, not run; pushes posted by notify do not go through deliver
// and are not held.
void MemoryCloudServer::holdCallbacks() {
    std::lock_guard lock(m_state->mutex);
    m_state->holding = true;
}

// The parked callbacks are taken out under the lock and posted after it is released, so they run
// on their containers' queues rather than on the caller's thread; callbacks of containers already
// destroyed are dropped.
void MemoryCloudServer::releaseCallbacks() {
    std::vector<std::pair<std::weak_ptr<MemoryCloudContainer::Link>, std::function<void()>>> held;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->holding = false;
        held.swap(m_state->held);
    }
    for (auto& [weak, callback] : held) {
        if (const auto link = weak.lock()) {
            link->post(std::move(callback));
        }
    }
}

// Blocks until at least count callbacks are parked; call it only after holdCallbacks, or nothing
// is parked to wake it.
void MemoryCloudServer::waitForHeldCallbacks(std::size_t count) {
    std::unique_lock lock(m_state->mutex);
    m_state->heldChanged.wait(lock, [&] { return m_state->held.size() >= count; });
}

// A new epoch expires every change token issued before, in all zones; the stored data stays.
void MemoryCloudServer::restoreFromBackup() {
    std::lock_guard lock(m_state->mutex);
    m_state->epoch = newId();
}

// The clock is called under the state mutex, so it must not call back into the server.
void MemoryCloudServer::setNow(std::function<QDateTime()> now) {
    std::lock_guard lock(m_state->mutex);
    m_state->now = std::move(now);
}

// ---------------------------------------------------------------------------

using State = MemoryCloudServer::State;

// One database scope of one container. Each call copies its arguments into work run on the
// container's queue and reaches the shared state and the user through the container it references,
// so it must not outlive that container, which owns it.
class MemoryCloudDatabase : public CloudDatabase {
public:
    MemoryCloudDatabase(MemoryCloudContainer& container, DatabaseScope scope)
        : m_container(container), m_scope(scope) {}

    DatabaseScope databaseScope() const override { return m_scope; }

    void fetchAllRecordZones(
        std::function<void(const std::optional<std::map<RecordZoneID, RecordZone>>&,
                           const OptionalError&)>
            completion) override {
        m_container.run([this, completion] {
            State& state = *m_container.m_state;
            std::unique_lock lock(state.mutex);
            if (OptionalError fault = state.takeFault(MemoryCall::fetchAllRecordZones)) {
                lock.unlock();
                m_container.deliver([completion, fault] { completion(std::nullopt, fault); });
                return;
            }
            std::map<RecordZoneID, RecordZone> zones;
            // Private scope lists the user's own zones; shared scope lists other owners' zones
            // where the user accepted some share.
            for (const auto& [key, incarnation] : state.zones) {
                const bool visible = m_scope == DatabaseScope::privateScope
                                         ? key.first == user()
                                         : key.first != user() && state.acceptedIn(user(), key);
                if (visible) {
                    // In the private database the owner appears as the default name, in the shared
                    // one as the real owner.
                    const RecordZoneID id{key.second, clientOwner(key.first)};
                    zones.emplace(id, RecordZone{id});
                }
            }
            lock.unlock();
            m_container.deliver([completion, zones] { completion(zones, std::nullopt); });
        });
    }

    void modifyRecordZones(
        std::vector<RecordZone> zonesToSave, std::vector<RecordZoneID> zoneIDsToDelete,
        std::function<void(const std::vector<RecordZone>&, const std::vector<RecordZoneID>&,
                           const OptionalError&)>
            completion) override {
        // All or nothing: the first failing check, in the order call fault, scope, then each
        // zone's name and ownership, fails the whole call with empty lists and changes nothing.
        m_container.run([this, zonesToSave, zoneIDsToDelete, completion] {
            State& state = *m_container.m_state;
            std::unique_lock lock(state.mutex);
            OptionalError error = state.takeFault(MemoryCall::modifyRecordZones);
            if (!error && m_scope != DatabaseScope::privateScope) {
                error = CloudError(CloudErrorCode::permissionFailure);
            }
            for (const RecordZone& zone : zonesToSave) {
                if (!error) {
                    error = CloudLimits::checkZoneName(zone.zoneID.zoneName);
                }
                if (!error && !ownerOf(zone.zoneID)) {
                    error = CloudError(CloudErrorCode::permissionFailure);
                }
            }
            for (const RecordZoneID& zoneID : zoneIDsToDelete) {
                if (!error && !ownerOf(zoneID)) {
                    error = CloudError(CloudErrorCode::permissionFailure);
                }
            }
            if (error) {
                lock.unlock();
                m_container.deliver([completion, error] { completion({}, {}, error); });
                return;
            }
            std::vector<RecordZone> saved;
            for (const RecordZone& zone : zonesToSave) {
                // try_emplace keeps an existing zone's incarnation, so saving a zone again leaves
                // its change tokens valid and its records in place; saving sends no push.
                state.zones.try_emplace({user(), zone.zoneID.zoneName}, newId());
                saved.push_back(RecordZone{{zone.zoneID.zoneName, currentUserDefaultName()}});
            }
            std::vector<RecordZoneID> deleted;
            std::set<ZoneKey> changed;
            // Deletion needs no existing zone: a missing one is still reported deleted and pushed.
            // A zone recreated later gets a new incarnation.
            for (const RecordZoneID& zoneID : zoneIDsToDelete) {
                const ZoneKey key{user(), zoneID.zoneName};
                state.removeZoneContent(key);
                state.zones.erase(key);
                deleted.push_back({zoneID.zoneName, currentUserDefaultName()});
                changed.insert(key);
            }
            // Pushes are posted while the lock is held, before the completion; subscribers get
            // them on their own queues.
            state.notify(changed);
            lock.unlock();
            m_container.deliver(
                [completion, saved, deleted] { completion(saved, deleted, std::nullopt); });
        });
    }

    void fetchRecords(FetchRecordsOperation operation) override {
        // A call fault fails the whole fetch through the completion alone, with no per-record
        // call.
        m_container.run([this, operation] {
            State& state = *m_container.m_state;
            std::unique_lock lock(state.mutex);
            if (OptionalError fault = state.takeFault(MemoryCall::fetchRecords)) {
                lock.unlock();
                m_container.deliver([operation, fault] {
                    if (operation.completion) operation.completion({}, fault);
                });
                return;
            }
            std::vector<std::tuple<RecordID, std::optional<Record>, OptionalError>> results;
            // Checks run in order: record fault, zone visible to the user (else zoneNotFound),
            // record present and readable (else unknownItem), so an unreadable record looks the
            // same as a missing one.
            for (const RecordID& id : operation.recordIDs) {
                OptionalError error = state.takeRecordFault(id);
                std::optional<Record> found;
                const std::optional<QString> owner = ownerOf(id.zoneID);
                if (!error && (!owner || !state.zones.count({*owner, id.zoneID.zoneName}) ||
                               (*owner != user() &&
                                !state.acceptedIn(user(), {*owner, id.zoneID.zoneName})))) {
                    error = CloudError(CloudErrorCode::zoneNotFound);
                }
                if (!error) {
                    const RecordKey key{*owner, id.zoneID.zoneName, id.recordName};
                    const auto stored = state.records.find(key);
                    if (stored == state.records.end() || !state.canRead(user(), key)) {
                        error = CloudError(CloudErrorCode::unknownItem);
                    } else {
                        // output may set internalError for an asset it cannot copy and still
                        // return the record without that field, so one result can carry both a
                        // record and an error.
                        found = output(stored->second, &error);
                    }
                }
                results.emplace_back(id, found, error);
            }
            lock.unlock();
            // Per-record calls come first, in the order of the IDs asked for, then the overall
            // completion with a partial failure listing every failed ID.
            m_container.deliver([operation, results] {
                std::map<RecordID, Record> records;
                CloudError::RecordErrors errors;
                for (const auto& [id, record, error] : results) {
                    if (operation.perRecordCompletion)
                        operation.perRecordCompletion(id, record, error);
                    if (record) records.emplace(id, *record);
                    if (error) errors.emplace(id, *error);
                }
                if (operation.completion) {
                    operation.completion(records, errors.empty()
                                                      ? OptionalError()
                                                      : CloudError::partialFailure(errors));
                }
            });
        });
    }

    void modifyRecords(ModifyRecordsOperation operation) override {
        // Assets are read where the client runs, before the server sees anything.
        m_container.run([this, operation] {
            // An unreadable asset file fails only its own record, with the error readAssetFile
            // gave; when several assets of one record fail, the last error wins.
            std::map<RecordID, CloudError> clientErrors;
            std::map<RecordID, std::map<QString, QByteArray>> assets;
            for (const Record& record : operation.recordsToSave) {
                for (const auto& [key, value] : record.fields()) {
                    if (const Asset* asset = std::get_if<Asset>(&value)) {
                        auto read = CloudLimits::readAssetFile(*asset);
                        if (auto* error = std::get_if<CloudError>(&read)) {
                            clientErrors.insert_or_assign(record.recordID(), *error);
                        } else {
                            assets[record.recordID()][key] = std::get<QByteArray>(read);
                        }
                    }
                }
            }
            State& state = *m_container.m_state;
            std::unique_lock lock(state.mutex);
            // Whole-call faults in order: queued call fault, too many items, then the one-shot
            // item limit; any of them fails the call before a single record is looked at.
            OptionalError fault = state.takeFault(MemoryCall::modifyRecords);
            if (!fault && operation.recordsToSave.size() + operation.recordIDsToDelete.size() >
                              CloudLimits::maxItemsPerOperation) {
                fault = CloudError(CloudErrorCode::limitExceeded);
            }
            // Taken out before the checks below, so the limit is spent even when an earlier fault
            // fails this call.
            const std::optional<int> failAfter = std::exchange(state.modifyFailAfter, std::nullopt);
            if (!fault && failAfter &&
                *failAfter <
                    int(operation.recordsToSave.size() + operation.recordIDsToDelete.size())) {
                fault = CloudError(CloudErrorCode::networkFailure);
            }
            if (fault) {
                lock.unlock();
                m_container.deliver([operation, fault] {
                    if (operation.completion) operation.completion({}, {}, fault);
                });
                return;
            }
            CloudError::RecordErrors errors;
            std::vector<std::pair<RecordKey, StoredRecord>> writes;
            std::vector<RecordKey> removals;
            std::vector<RecordKey> leaves;
            // Per-save checks in order: record fault, asset error, CloudLimits checks, private
            // scope with the user's own zone, existing zone, then the change tag. The first error
            // wins and skips the record.
            for (const Record& record : operation.recordsToSave) {
                const RecordID& id = record.recordID();
                OptionalError error = state.takeRecordFault(id);
                if (!error && clientErrors.count(id)) error = clientErrors.at(id);
                if (!error) error = CloudLimits::checkRecordForSave(record);
                const std::optional<QString> owner = ownerOf(id.zoneID);
                if (!error && (m_scope != DatabaseScope::privateScope || !owner)) {
                    error = CloudError(CloudErrorCode::permissionFailure);
                }
                if (!error && !state.zones.count({*owner, id.zoneID.zoneName})) {
                    error = CloudError(CloudErrorCode::zoneNotFound);
                }
                const RecordKey key =
                    owner ? RecordKey{*owner, id.zoneID.zoneName, id.recordName} : RecordKey{};
                // With ifServerRecordUnchanged a new record must come without a tag, else
                // unknownItem, and an existing one with the stored tag, else serverRecordChanged;
                // other policies overwrite whatever is stored.
                if (!error && operation.savePolicy == RecordSavePolicy::ifServerRecordUnchanged) {
                    const auto stored = state.records.find(key);
                    const auto& tag = record.recordChangeTag();
                    if (stored == state.records.end() && tag) {
                        error = CloudError(CloudErrorCode::unknownItem);
                    } else if (stored != state.records.end() &&
                               (!tag || *tag != stored->second.record.recordChangeTag())) {
                        error = CloudError(CloudErrorCode::serverRecordChanged);
                    }
                }
                if (error) {
                    errors.emplace(id, *error);
                    continue;
                }
                // The stored copy names the real owner and keeps only what a client may set on a
                // share: participants and public permission are reset here and filled in by the
                // server when the record is output.
                StoredRecord stored;
                stored.record = record;
                stored.record.setRecordID(
                    RecordID{id.recordName, RecordZoneID{id.zoneID.zoneName, *owner}});
                stored.record.setShare(std::nullopt);
                if (record.isShare()) {
                    ShareData data = *record.share();
                    data.rootRecordID.zoneID = RecordZoneID{id.zoneID.zoneName, *owner};
                    data.publicPermission = ShareParticipantPermission::none;
                    data.participants.clear();
                    data.ownerName = *owner;
                    stored.record.setShare(data);
                }
                // The asset bytes read earlier are kept per field; output writes them back out as
                // files.
                for (const auto& [name, bytes] : assets[id]) stored.assets[name] = bytes;
                writes.emplace_back(key, std::move(stored));
            }
            // In private scope a deletion must name the user's own zone; in shared scope the owner
            // name is taken as given.
            for (const RecordID& id : operation.recordIDsToDelete) {
                OptionalError error = state.takeRecordFault(id);
                const std::optional<QString> owner = m_scope == DatabaseScope::privateScope
                                                         ? ownerOf(id.zoneID)
                                                         : std::optional(id.zoneID.ownerName);
                const RecordKey key{owner.value_or(QString()), id.zoneID.zoneName, id.recordName};
                // Through the shared database a user may delete only a share they accepted, and
                // doing so leaves it: the share and its records stay, only the membership goes.
                // Anything else is permissionFailure.
                if (!error && m_scope == DatabaseScope::sharedScope) {
                    const auto members = state.participants.find(key);
                    if (members != state.participants.end() && members->second.count(user())) {
                        leaves.push_back(key);
                        continue;
                    }
                    error = CloudError(CloudErrorCode::permissionFailure);
                }
                if (!error && !owner) error = CloudError(CloudErrorCode::permissionFailure);
                if (error) {
                    errors.emplace(id, *error);
                    continue;
                }
                // A record not in the store is still queued; it ends up reported deleted without a
                // tombstone or push.
                removals.push_back(key);
            }
            // An atomic batch with any error applies nothing: every item without an error of its
            // own gets batchRequestFailed, while try_emplace keeps the original errors. Nothing
            // changes, so no push is sent.
            if (operation.atomic && !errors.empty()) {
                for (const Record& record : operation.recordsToSave) {
                    errors.try_emplace(record.recordID(), CloudErrorCode::batchRequestFailed);
                }
                for (const RecordID& id : operation.recordIDsToDelete) {
                    errors.try_emplace(id, CloudErrorCode::batchRequestFailed);
                }
                writes.clear();
                removals.clear();
                leaves.clear();
            }
            std::set<ZoneKey> changed;
            std::vector<std::pair<RecordID, std::optional<Record>>> saved;
            // One clock reading for the whole batch, so all saves in it share their modification
            // date.
            const QDateTime now = state.now();
            for (auto& [key, stored] : writes) {
                const auto existing = state.records.find(key);
                // The creation date survives overwrites, and the creator is set to the zone's real
                // owner, whoever saves.
                const std::optional<foundation::Date> created =
                    existing != state.records.end() ? existing->second.record.creationDate()
                                                    : std::optional(toDate(now));
                stored.record.setSystemFields(newTag(), std::get<0>(key), created, toDate(now));
                // Each write takes its own sequence number: with the counter at 10, a batch of
                // three saves gets 11, 12 and 13.
                stored.sequence = ++state.sequence;
                // A record saved after a deletion must no longer be reported as deleted.
                state.deletions.erase(key);
                state.records.insert_or_assign(key, stored);
                changed.insert({std::get<0>(key), std::get<1>(key)});
                // The client view is returned; an asset copy failure here is not reported, and the
                // record comes back without that field.
                OptionalError outputError;
                const Record out = output(stored, &outputError);
                saved.emplace_back(out.recordID(), out);
            }
            std::vector<RecordID> deleted;
            for (const RecordKey& key : removals) {
                const auto existing = state.records.find(key);
                if (existing != state.records.end()) {
                    // The tombstone takes a fresh sequence and the record's type, so a change
                    // fetch can report the deletion in order with the saves.
                    state.deletions[key] = {existing->second.record.recordType(), ++state.sequence};
                    state.records.erase(existing);
                    // Deleting a share ends its memberships and every invitation to it.
                    state.participants.erase(key);
                    std::erase_if(state.invitations,
                                  [&](const auto& entry) { return entry.second.share == key; });
                    changed.insert({std::get<0>(key), std::get<1>(key)});
                }
                deleted.push_back(
                    {std::get<2>(key), {std::get<1>(key), clientOwner(std::get<0>(key))}});
            }
            // Leaving bumps no sequence and sends no push; the share comes back in the deleted
            // list under the owner's real name, as the shared database shows it.
            for (const RecordKey& key : leaves) {
                state.participants[key].erase(user());
                deleted.push_back({std::get<2>(key), {std::get<1>(key), std::get<0>(key)}});
            }
            state.notify(changed);
            lock.unlock();
            // Successful saves, then every failure, failed deletions among them, go to
            // perRecordSaveCompletion; the completion gets the saved records, every deletion and
            // leave done, and a partial failure if anything failed.
            m_container.deliver([operation, saved, deleted, errors] {
                std::vector<Record> records;
                for (const auto& [id, record] : saved) {
                    if (operation.perRecordSaveCompletion)
                        operation.perRecordSaveCompletion(id, record, std::nullopt);
                    records.push_back(*record);
                }
                for (const auto& [id, error] : errors) {
                    if (operation.perRecordSaveCompletion)
                        operation.perRecordSaveCompletion(id, std::nullopt, error);
                }
                if (operation.completion) {
                    operation.completion(
                        records, deleted,
                        errors.empty() ? OptionalError() : CloudError::partialFailure(errors));
                }
            });
        });
    }

    void fetchRecordZoneChanges(FetchRecordZoneChangesOperation operation) override {
        m_container.run([this, operation] {
            State& state = *m_container.m_state;
            std::unique_lock lock(state.mutex);
            // A call fault ends the fetch with only the completion; otherwise every zone is
            // answered in turn, and all calls run in one delivery, in the order built.
            if (OptionalError fault = state.takeFault(MemoryCall::fetchRecordZoneChanges)) {
                lock.unlock();
                m_container.deliver([operation, fault] {
                    if (operation.completion) operation.completion(fault);
                });
                return;
            }
            std::vector<std::function<void()>> calls;
            CloudError::ZoneErrors zoneErrors;
            for (const RecordZoneID& zoneID : operation.recordZoneIDs) {
                const std::optional<QString> owner = ownerOf(zoneID);
                const auto zone =
                    owner ? state.zones.find({*owner, zoneID.zoneName}) : state.zones.end();
                OptionalError error;
                // A zone the user cannot see reads as zoneNotFound; it gets its own error call and
                // an entry in the final partial failure.
                if (zone == state.zones.end() ||
                    (*owner != user() && !state.acceptedIn(user(), zone->first))) {
                    error = CloudError(CloudErrorCode::zoneNotFound);
                }
                std::int64_t since = 0;
                const auto previous = operation.previousServerChangeTokens.find(zoneID);
                if (!error && previous != operation.previousServerChangeTokens.end() &&
                    previous->second) {
                    // A token holds epoch, zone incarnation and sequence. It expires when it does
                    // not decode, after a restore, after the zone was recreated, or when it points
                    // past the current sequence; no token means changes from the start.
                    const auto position = ZoneChangePosition::decoded(previous->second->bytes());
                    if (!position || position->serverEpoch != state.epoch ||
                        position->zoneIncarnation != zone->second ||
                        position->sequence > state.sequence) {
                        error = CloudError(CloudErrorCode::changeTokenExpired);
                    } else {
                        since = position->sequence;
                    }
                }
                if (error) {
                    zoneErrors.emplace(zoneID, *error);
                    calls.push_back([operation, zoneID, error] {
                        if (operation.recordZoneFetchCompletion)
                            operation.recordZoneFetchCompletion(zoneID, std::nullopt, std::nullopt,
                                                                false, error);
                    });
                    continue;
                }
                // Keyed by sequence, so saves and deletions come out in the order they happened;
                // sequences are unique, so no entry overwrites another.
                std::map<std::int64_t, std::function<void()>> changes;
                for (const auto& [key, stored] : state.records) {
                    if (std::get<0>(key) == *owner && std::get<1>(key) == zoneID.zoneName &&
                        stored.sequence > since && state.canRead(user(), key)) {
                        OptionalError outputError;
                        const Record record = output(stored, &outputError);
                        const int copies = state.duplicate ? 2 : 1;
                        changes[stored.sequence] = [operation, record, copies] {
                            for (int i = 0; i < copies; ++i)
                                if (operation.recordWasChanged) operation.recordWasChanged(record);
                        };
                    }
                }
                // A deletion is listed for every tombstone in the zone after the token, without
                // the read check applied to records.
                for (const auto& [key, deletion] : state.deletions) {
                    if (std::get<0>(key) == *owner && std::get<1>(key) == zoneID.zoneName &&
                        deletion.second > since) {
                        const RecordID id{std::get<2>(key), zoneID};
                        const QString type = deletion.first;
                        changes[deletion.second] = [operation, id, type] {
                            if (operation.recordWithIDWasDeleted)
                                operation.recordWithIDWasDeleted(id, type);
                        };
                    }
                }
                const auto tokenAt = [&](std::int64_t sequence) {
                    return ServerChangeToken(
                        ZoneChangePosition{state.epoch, zone->second, sequence}.encoded());
                };
                // After every changesPerBatch changes a token for the last one sent goes out
                // before the next. With a batch size of 2 and changes at 5, 7 and 9 the calls are
                // 5, 7, token 7, 9, then the final token at 9.
                int inBatch = 0;
                std::int64_t last = since;
                for (const auto& [sequence, call] : changes) {
                    if (inBatch == state.changesPerBatch) {
                        const ServerChangeToken token = tokenAt(last);
                        calls.push_back([operation, zoneID, token] {
                            if (operation.recordZoneChangeTokensUpdated)
                                operation.recordZoneChangeTokensUpdated(zoneID, token,
                                                                        std::nullopt);
                        });
                        inBatch = 0;
                    }
                    calls.push_back(call);
                    last = sequence;
                    ++inBatch;
                }
                // The final token sits at the last change sent, or at the old position when
                // nothing changed; with no token and no changes it sits at 0.
                const ServerChangeToken token = tokenAt(std::max(last, since));
                calls.push_back([operation, zoneID, token] {
                    if (operation.recordZoneFetchCompletion)
                        operation.recordZoneFetchCompletion(zoneID, token, std::nullopt, false,
                                                            std::nullopt);
                });
            }
            lock.unlock();
            m_container.deliver([operation, calls, zoneErrors] {
                // The per-zone calls run before the completion, which lists only zone errors.
                for (const auto& call : calls) call();
                if (operation.completion) {
                    operation.completion(zoneErrors.empty()
                                             ? OptionalError()
                                             : CloudError::partialFailure({}, zoneErrors));
                }
            });
        });
    }

    void fetchAllSubscriptions(
        std::function<void(const std::optional<std::map<QString, DatabaseSubscription>>&,
                           const OptionalError&)>
            completion) override {
        m_container.run([this, completion] {
            State& state = *m_container.m_state;
            std::unique_lock lock(state.mutex);
            if (OptionalError fault = state.takeFault(MemoryCall::fetchAllSubscriptions)) {
                lock.unlock();
                m_container.deliver([completion, fault] { completion(std::nullopt, fault); });
                return;
            }
            std::map<QString, DatabaseSubscription> found;
            // Only subscriptions saved through this database's scope are listed.
            for (const auto& [id, scope] : state.subscriptions[user()]) {
                if (scope == m_scope) found.emplace(id, DatabaseSubscription{id, true});
            }
            lock.unlock();
            m_container.deliver([completion, found] { completion(found, std::nullopt); });
        });
    }

    void modifySubscriptions(std::vector<DatabaseSubscription> subscriptionsToSave,
                             std::vector<QString> subscriptionIDsToDelete,
                             std::function<void(const std::vector<DatabaseSubscription>&,
                                                const std::vector<QString>&, const OptionalError&)>
                                 completion) override {
        m_container.run([this, subscriptionsToSave, subscriptionIDsToDelete, completion] {
            State& state = *m_container.m_state;
            std::unique_lock lock(state.mutex);
            OptionalError error = state.takeFault(MemoryCall::modifySubscriptions);
            // Every ID to save must be 1 to maxNameLength characters long; one bad ID fails the
            // whole call and saves nothing.
            for (const auto& subscription : subscriptionsToSave) {
                if (!error && (subscription.subscriptionID.isEmpty() ||
                               subscription.subscriptionID.size() > CloudLimits::maxNameLength)) {
                    error = CloudError(CloudErrorCode::invalidArguments);
                }
            }
            if (error) {
                lock.unlock();
                m_container.deliver([completion, error] { completion({}, {}, error); });
                return;
            }
            auto& mine = state.subscriptions[user()];
            for (const auto& subscription : subscriptionsToSave)
                mine[subscription.subscriptionID] = m_scope;
            // Deletion ignores scope: it removes the ID even if it was saved through the other
            // database, and an unknown ID is no error.
            for (const QString& id : subscriptionIDsToDelete) mine.erase(id);
            lock.unlock();
            // The completion echoes the request as given.
            m_container.deliver([completion, subscriptionsToSave, subscriptionIDsToDelete] {
                completion(subscriptionsToSave, subscriptionIDsToDelete, std::nullopt);
            });
        });
    }

    // A stored record as this client sees it: zone owner names as the
    // database shows them, participants filled in, assets copied out.
    Record output(const StoredRecord& stored, OptionalError* error) const;

private:
    const QString& user() const { return m_container.m_userName; }

    // The real owner of a zone the client names; absent where the client may
    // not name it in this database.
    std::optional<QString> ownerOf(const RecordZoneID& zoneID) const {
        // In private scope the user may name their own zone by the default name or by their own
        // name: for user ann both give ann, while the name bob gives nothing.
        if (m_scope == DatabaseScope::privateScope) {
            if (zoneID.ownerName == currentUserDefaultName() || zoneID.ownerName == user()) {
                return user();
            }
            return std::nullopt;
        }
        // In shared scope the user's own zones are out of reach, and any other name is taken as
        // the owner.
        if (zoneID.ownerName == currentUserDefaultName() || zoneID.ownerName == user()) {
            return std::nullopt;
        }
        return zoneID.ownerName;
    }

    // The reverse direction, for results: private results show the default name, shared ones the
    // real owner.
    QString clientOwner(const QString& owner) const {
        return m_scope == DatabaseScope::privateScope ? currentUserDefaultName() : owner;
    }

    MemoryCloudContainer& m_container;
    DatabaseScope m_scope;
};

Record MemoryCloudDatabase::output(const StoredRecord& stored, OptionalError* error) const {
    const State& state = *m_container.m_state;
    const RecordID& id = stored.record.recordID();
    // The zone owner is translated for this scope; the parent, below, is placed in the same zone.
    const RecordZoneID zoneID{id.zoneID.zoneName, clientOwner(id.zoneID.ownerName)};
    Record record(stored.record.recordType(), RecordID{id.recordName, zoneID});
    record.setSystemFields(stored.record.recordChangeTag(), stored.record.creatorUserRecordName(),
                           stored.record.creationDate(), stored.record.modificationDate());
    if (stored.record.parent()) {
        record.setParent(RecordID{stored.record.parent()->recordName, zoneID});
    }
    for (const auto& [key, value] : stored.record.fields()) {
        if (std::holds_alternative<Asset>(value)) {
            const auto bytes = stored.assets.find(key);
            // Each asset is written out to the container's asset folder on every output; missing
            // bytes or a failed write drop the field and set internalError.
            const auto path =
                bytes == stored.assets.end()
                    ? std::nullopt
                    : CloudLimits::writeAssetCopy(m_container.m_assetFolder, bytes->second);
            if (!path) {
                *error = CloudError(CloudErrorCode::internalError,
                                    QStringLiteral("Unable to write asset"));
                continue;
            }
            record.setValue(key, Asset{*path});
        } else {
            record.setValue(key, value);
        }
    }
    if (stored.record.share()) {
        ShareData data = *stored.record.share();
        data.rootRecordID.zoneID = zoneID;
        // Participants are rebuilt on each output: the owner first, read-write, then each accepted
        // member read-only, in name order.
        data.participants = {ShareParticipant{data.ownerName, ShareParticipantRole::owner,
                                              ShareParticipantPermission::readWrite,
                                              ShareParticipantAcceptanceStatus::accepted}};
        const RecordKey key{id.zoneID.ownerName, id.zoneID.zoneName, id.recordName};
        const auto members = state.participants.find(key);
        if (members != state.participants.end()) {
            for (const QString& member : members->second) {
                data.participants.push_back(ShareParticipant{
                    member, ShareParticipantRole::privateUser, ShareParticipantPermission::readOnly,
                    ShareParticipantAcceptanceStatus::accepted});
            }
        }
        // The owner also sees who was invited and has not accepted yet.
        if (id.zoneID.ownerName == user()) {
            std::set<QString> invited;
            // An invitation counts as pending while unused and unexpired for someone not yet a
            // member; the set lists a user once however many invitations name them.
            for (const auto& [hash, invitation] : state.invitations) {
                if (invitation.share == key && !invitation.used &&
                    invitation.expires > state.now() &&
                    (members == state.participants.end() ||
                     !members->second.count(invitation.participant))) {
                    invited.insert(invitation.participant);
                }
            }
            for (const QString& member : invited) {
                data.participants.push_back(ShareParticipant{
                    member, ShareParticipantRole::privateUser, ShareParticipantPermission::readOnly,
                    ShareParticipantAcceptanceStatus::pending});
            }
        }
        record.setShare(data);
    }
    return record;
}

// ---------------------------------------------------------------------------

MemoryCloudContainer::MemoryCloudContainer(std::shared_ptr<MemoryCloudServer::State> state,
                                           QString userName, QString assetFolder)
    : m_state(std::move(state)),
      m_link(std::make_shared<Link>()),
      m_userName(std::move(userName)),
      m_assetFolder(std::move(assetFolder)),
      m_queue(std::make_unique<foundation::OperationQueue>(
          QStringLiteral("cloud.memory"), foundation::QualityOfService::userInteractive)),
      m_private(std::make_unique<MemoryCloudDatabase>(*this, DatabaseScope::privateScope)),
      m_shared(std::make_unique<MemoryCloudDatabase>(*this, DatabaseScope::sharedScope)) {
    // The link carries the user name and queue that notify and releaseCallbacks need, and is
    // registered so pushes for this user reach this container.
    m_link->userName = m_userName;
    m_link->queue = m_queue.get();
    std::lock_guard lock(m_state->mutex);
    m_state->links.push_back(m_link);
}

// The link is cut first, under its own mutex, so no post through it can reach the queue once the
// queue is cancelled and destroyed.
MemoryCloudContainer::~MemoryCloudContainer() {
    {
        std::lock_guard lock(m_link->mutex);
        m_link->alive = false;
        m_link->queue = nullptr;
    }
    m_queue->cancelAllOperations();
    m_queue.reset();
}

// Every request runs on this container's own queue, not on the caller's thread.
void MemoryCloudContainer::run(std::function<void()> work) {
    m_queue->addOperation(QStringLiteral("cloud.operation"), std::move(work));
}

// Called from queued work after the state lock is released, since it takes that lock; unless
// holding, the callback runs at once on the queue thread.
void MemoryCloudContainer::deliver(std::function<void()> callback) {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->holding) {
            m_state->held.emplace_back(m_link, std::move(callback));
            m_state->heldChanged.notify_all();
            return;
        }
    }
    callback();
}

QString MemoryCloudContainer::containerIdentifier() const { return QStringLiteral("memory"); }

void MemoryCloudContainer::accountStatus(
    std::function<void(AccountStatus, const OptionalError&)> completion) {
    run([this, completion] {
        std::unique_lock lock(m_state->mutex);
        const OptionalError fault = m_state->takeFault(MemoryCall::accountStatus);
        // A fault gives couldNotDetermine along with the error; an unknown user gets noAccount; a
        // known user gets the status set for them, else available.
        AccountStatus status = AccountStatus::noAccount;
        if (fault) {
            status = AccountStatus::couldNotDetermine;
        } else if (m_state->users.count(m_userName)) {
            const auto set = m_state->accountStatus.find(m_userName);
            status = set == m_state->accountStatus.end() ? AccountStatus::available : set->second;
        }
        lock.unlock();
        deliver([completion, status, fault] { completion(status, fault); });
    });
}

void MemoryCloudContainer::fetchUserRecordID(
    std::function<void(const std::optional<RecordID>&, const OptionalError&)> completion) {
    run([this, completion] {
        std::unique_lock lock(m_state->mutex);
        OptionalError error = m_state->takeFault(MemoryCall::fetchUserRecordID);
        if (!error && !m_state->users.count(m_userName)) {
            error = CloudError(CloudErrorCode::notAuthenticated);
        }
        lock.unlock();
        // The user record ID is the user's name in the default zone.
        const std::optional<RecordID> id =
            error
                ? std::nullopt
                : std::optional(RecordID{m_userName, RecordZoneID{QStringLiteral("_defaultZone")}});
        deliver([completion, id, error] { completion(id, error); });
    });
}

CloudDatabase& MemoryCloudContainer::privateCloudDatabase() { return *m_private; }
CloudDatabase& MemoryCloudContainer::sharedCloudDatabase() { return *m_shared; }

void MemoryCloudContainer::createShareInvitation(
    const RecordID& shareRecordID, const QString& participantUserName, int validForSeconds,
    std::function<void(const std::optional<QString>&, const OptionalError&)> completion) {
    run([this, shareRecordID, participantUserName, validForSeconds, completion] {
        std::unique_lock lock(m_state->mutex);
        OptionalError error = m_state->takeFault(MemoryCall::createShareInvitation);
        // Only a share record in the user's own zone can be shared; the lookup always uses the
        // user's own name as owner.
        const bool ownZone = shareRecordID.zoneID.ownerName == currentUserDefaultName() ||
                             shareRecordID.zoneID.ownerName == m_userName;
        const RecordKey key{m_userName, shareRecordID.zoneID.zoneName, shareRecordID.recordName};
        const auto share = m_state->records.find(key);
        if (!error &&
            (!ownZone || share == m_state->records.end() || !share->second.record.share())) {
            error = CloudError(CloudErrorCode::unknownItem, QStringLiteral("Share not found"));
        }
        // The participant must be another added user, and the validity from 1 to
        // maxInvitationSeconds seconds.
        if (!error &&
            (participantUserName == m_userName || !m_state->users.count(participantUserName) ||
             validForSeconds <= 0 || validForSeconds > CloudLimits::maxInvitationSeconds)) {
            error =
                CloudError(CloudErrorCode::invalidArguments, QStringLiteral("Invalid invitation"));
        }
        std::optional<QString> token;
        if (!error) {
            // Eight 32-bit random words fill the 32 bytes, which base64url without padding turns
            // into a 43-character token; only its hash is stored.
            QByteArray random(32, Qt::Uninitialized);
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), 8);
            token = QString::fromLatin1(
                random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            // Several invitations to the same share and user may coexist; each token stands on its
            // own.
            m_state->invitations[hashToken(*token)] = Invitation{
                key, participantUserName, m_state->now().addSecs(validForSeconds), false};
        }
        lock.unlock();
        deliver([completion, token, error] { completion(token, error); });
    });
}

void MemoryCloudContainer::removeShareParticipant(
    const RecordID& shareRecordID, const QString& participantUserName,
    std::function<void(const std::optional<Record>&, const OptionalError&)> completion) {
    run([this, shareRecordID, participantUserName, completion] {
        std::unique_lock lock(m_state->mutex);
        OptionalError error = m_state->takeFault(MemoryCall::removeShareParticipant);
        const bool ownZone = shareRecordID.zoneID.ownerName == currentUserDefaultName() ||
                             shareRecordID.zoneID.ownerName == m_userName;
        if (!error && !ownZone) {
            error = CloudError(CloudErrorCode::permissionFailure);
        }
        const RecordKey key{m_userName, shareRecordID.zoneID.zoneName, shareRecordID.recordName};
        const auto stored = m_state->records.find(key);
        if (!error && (stored == m_state->records.end() || !stored->second.record.share())) {
            error = CloudError(CloudErrorCode::unknownItem, QStringLiteral("Share not found"));
        }
        const auto isOpenInvitation = [&](const auto& entry) {
            return entry.second.share == key && entry.second.participant == participantUserName &&
                   !entry.second.used;
        };
        // The participant must be a member or hold an unused invitation, expired ones included;
        // otherwise unknownItem.
        if (!error && !m_state->participants[key].count(participantUserName) &&
            std::none_of(m_state->invitations.begin(), m_state->invitations.end(),
                         isOpenInvitation)) {
            error =
                CloudError(CloudErrorCode::unknownItem, QStringLiteral("Participant not found"));
        }
        std::optional<Record> share;
        if (!error) {
            // The push reaches the leaving participant too.
            m_state->notify({{m_userName, shareRecordID.zoneID.zoneName}});
            m_state->participants[key].erase(participantUserName);
            std::erase_if(m_state->invitations, isOpenInvitation);
            // Removing a participant saves the share: a new tag, modification date and sequence,
            // so change fetches report it again.
            Record& record = stored->second.record;
            record.setSystemFields(newTag(), record.creatorUserRecordName(), record.creationDate(),
                                   toDate(m_state->now()));
            stored->second.sequence = ++m_state->sequence;
            OptionalError outputError;
            // Returned as the owner's private database shows it.
            share = static_cast<MemoryCloudDatabase&>(privateCloudDatabase())
                        .output(stored->second, &outputError);
        }
        lock.unlock();
        deliver([completion, share, error] { completion(share, error); });
    });
}

namespace {

// The invitation a token names, when it is open for the user.
Invitation* openInvitation(MemoryCloudServer::State& state, const QString& token,
                           const QString& user) {
    // Looked up by the token's hash; it must be unused, meant for this user, unexpired by the
    // server clock, and its share must still exist. The pointer stays valid only while the lock is
    // held and the map is untouched.
    const auto found = state.invitations.find(hashToken(token));
    if (found == state.invitations.end() || found->second.used ||
        found->second.participant != user || found->second.expires <= state.now() ||
        !state.records.count(found->second.share)) {
        return nullptr;
    }
    return &found->second;
}

// The IDs name the real owner, as the shared database shows them, and the root comes from the
// stored share data; expects an invitation that openInvitation found, so the share exists.
ShareMetadata metadataOf(const MemoryCloudServer::State& state, const Invitation& invitation,
                         const QString& token) {
    const auto& [owner, zone, name] = invitation.share;
    const RecordZoneID zoneID{zone, owner};
    const Record& share = state.records.at(invitation.share).record;
    return ShareMetadata{RecordID{name, zoneID},
                         RecordID{share.share()->rootRecordID.recordName, zoneID}, owner,
                         invitation.participant, token};
}

}  // namespace

void MemoryCloudContainer::fetchShareMetadata(
    const QString& invitationToken,
    std::function<void(const std::optional<ShareMetadata>&, const OptionalError&)> completion) {
    run([this, invitationToken, completion] {
        std::unique_lock lock(m_state->mutex);
        OptionalError error = m_state->takeFault(MemoryCall::fetchShareMetadata);
        std::optional<ShareMetadata> metadata;
        // Fetching metadata does not use the invitation up; only acceptance does.
        if (!error) {
            if (const Invitation* invitation =
                    openInvitation(*m_state, invitationToken, m_userName)) {
                metadata = metadataOf(*m_state, *invitation, invitationToken);
            } else {
                error =
                    CloudError(CloudErrorCode::unknownItem, QStringLiteral("Invitation not found"));
            }
        }
        lock.unlock();
        deliver([completion, metadata, error] { completion(metadata, error); });
    });
}

void MemoryCloudContainer::acceptShares(
    std::vector<ShareMetadata> metadatas,
    std::function<void(const ShareMetadata&, const std::optional<Record>&, const OptionalError&)>
        perShareCompletion,
    std::function<void(const OptionalError&)> completion) {
    run([this, metadatas, perShareCompletion, completion] {
        std::unique_lock lock(m_state->mutex);
        // A call fault reaches only the completion; no per-share call is made.
        if (OptionalError fault = m_state->takeFault(MemoryCall::acceptShares)) {
            lock.unlock();
            deliver([completion, fault] { completion(fault); });
            return;
        }
        std::vector<std::tuple<ShareMetadata, std::optional<Record>, OptionalError>> results;
        CloudError::RecordErrors errors;
        std::set<ZoneKey> changed;
        for (const ShareMetadata& metadata : metadatas) {
            // Only the token in each metadata counts; its other fields are not checked. A token
            // repeated within one call fails the second time, since the first use marked it used.
            Invitation* invitation = openInvitation(*m_state, metadata.invitationToken, m_userName);
            if (!invitation) {
                const CloudError error(CloudErrorCode::unknownItem,
                                       QStringLiteral("Invitation not found"));
                errors.emplace(metadata.shareRecordID, error);
                results.emplace_back(metadata, std::nullopt, error);
                continue;
            }
            invitation->used = true;
            // From here acceptedIn and canRead let the user see the zone and the records under the
            // share's root.
            m_state->participants[invitation->share].insert(m_userName);
            // Accepting saves the share, as the server does: a new change
            // tag and sequence, and a push once the participant is in.
            StoredRecord& stored = m_state->records.at(invitation->share);
            Record& record = stored.record;
            record.setSystemFields(newTag(), record.creatorUserRecordName(), record.creationDate(),
                                   toDate(m_state->now()));
            stored.sequence = ++m_state->sequence;
            changed.insert({std::get<0>(invitation->share), std::get<1>(invitation->share)});
            OptionalError outputError;
            // Returned as the shared database shows it, so the zone owner is the real owner.
            const Record share = static_cast<MemoryCloudDatabase&>(sharedCloudDatabase())
                                     .output(stored, &outputError);
            results.emplace_back(metadata, share, std::nullopt);
        }
        // One push round for all shares accepted, after every membership is in, so the new
        // participants are among its targets.
        m_state->notify(changed);
        lock.unlock();
        deliver([perShareCompletion, completion, results, errors] {
            for (const auto& [metadata, share, error] : results) {
                if (perShareCompletion) perShareCompletion(metadata, share, error);
            }
            completion(errors.empty() ? OptionalError() : CloudError::partialFailure(errors));
        });
    });
}

void MemoryCloudContainer::setNotificationHandler(
    std::function<void(const foundation::PlistDictionary&)> handler) {
    // Pushes already posted but not yet run use the handler set here.
    std::lock_guard lock(m_link->mutex);
    m_link->handler = std::move(handler);
}

}  // namespace cloud::testing
