#pragma once

// One database of a cloud container: the signed-in user's private database
// (scope 2), or the shared database (scope 3) that shows, read-only, the
// records other users shared with the signed-in user.
//
// Every operation runs on the container's own worker and reports there, on a
// thread that is not the main thread; callers hand results to the main queue
// themselves. Each operation calls its completion exactly once, after its
// per-item callbacks. A server that cannot be reached, or that stops
// answering within the container's time limit, fails with network
// unavailable (3) or network failure (4).

#include "platform/cloud/CloudError.h"
#include "platform/cloud/Record.h"
#include "platform/cloud/RecordZoneID.h"
#include "platform/cloud/ServerChangeToken.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace cloud {

enum class DatabaseScope : int { publicScope = 1, privateScope = 2, sharedScope = 3 };

enum class RecordSavePolicy : int { ifServerRecordUnchanged = 0, changedKeys = 1, allKeys = 2 };

// A subscription to every change of one database, answered by a
// content-available push to the subscriber's running applications.
struct DatabaseSubscription {
    QString subscriptionID;
    bool shouldSendContentAvailable = true;

    bool operator==(const DatabaseSubscription&) const = default;
};

struct FetchRecordsOperation {
    std::vector<RecordID> recordIDs;
    // Per record: the record, or its error (unknown item 11, zone not found 26, ...).
    std::function<void(const RecordID&, const std::optional<Record>&, const OptionalError&)>
        perRecordCompletion;
    // The records found; a partial failure (2) when one or more failed.
    std::function<void(const std::map<RecordID, Record>&, const OptionalError&)> completion;
};

struct ModifyRecordsOperation {
    std::vector<Record> recordsToSave;
    std::vector<RecordID> recordIDsToDelete;
    RecordSavePolicy savePolicy = RecordSavePolicy::ifServerRecordUnchanged;
    // All or nothing: when one record fails, the others fail with batch
    // request failed (22) and nothing is stored.
    bool atomic = true;
    std::function<void(const RecordID&, const std::optional<Record>&, const OptionalError&)>
        perRecordSaveCompletion;
    std::function<void(const std::vector<Record>& savedRecords,
                       const std::vector<RecordID>& deletedRecordIDs, const OptionalError&)>
        completion;
};

struct FetchRecordZoneChangesOperation {
    std::vector<RecordZoneID> recordZoneIDs;
    // The token each zone's changes start after; no token fetches the whole zone.
    std::map<RecordZoneID, std::optional<ServerChangeToken>> previousServerChangeTokens;
    std::function<void(const Record&)> recordWasChanged;
    // Asked, on the operation's thread, for each asset of a changed record as
    // it arrives: true hands the asset's bytes in memory (Asset::data, no
    // file). Unset or false, and with a service that does not offer it, the
    // asset comes as a copy in the asset folder for the caller to remove.
    std::function<bool(const QString& recordType, const QString& key, qint64 bytes)>
        takesAssetInMemory;
    std::function<void(const RecordID&, const QString& recordType)> recordWithIDWasDeleted;
    std::function<void(const RecordZoneID&, const std::optional<ServerChangeToken>&,
                       const std::optional<QByteArray>& clientChangeToken)>
        recordZoneChangeTokensUpdated;
    std::function<void(const RecordZoneID&, const std::optional<ServerChangeToken>&,
                       const std::optional<QByteArray>& clientChangeToken, bool moreComing,
                       const OptionalError&)>
        recordZoneFetchCompletion;
    std::function<void(const OptionalError&)> completion;
};

class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    virtual DatabaseScope databaseScope() const = 0;

    // Zones keyed by identity; the private database answers the user's own
    // zones (owner currentUserDefaultName()), the shared database the zones of
    // other users that hold a share the user accepted.
    virtual void fetchAllRecordZones(
        std::function<void(const std::optional<std::map<RecordZoneID, RecordZone>>&,
                           const OptionalError&)>
            completion) = 0;
    // Deleting a zone drops its records, and change tokens of it read as expired.
    virtual void modifyRecordZones(
        std::vector<RecordZone> zonesToSave, std::vector<RecordZoneID> zoneIDsToDelete,
        std::function<void(const std::vector<RecordZone>&, const std::vector<RecordZoneID>&,
                           const OptionalError&)>
            completion) = 0;

    virtual void fetchRecords(FetchRecordsOperation operation) = 0;
    virtual void modifyRecords(ModifyRecordsOperation operation) = 0;
    virtual void fetchRecordZoneChanges(FetchRecordZoneChangesOperation operation) = 0;

    virtual void fetchAllSubscriptions(
        std::function<void(const std::optional<std::map<QString, DatabaseSubscription>>&,
                           const OptionalError&)>
            completion) = 0;
    virtual void modifySubscriptions(
        std::vector<DatabaseSubscription> subscriptionsToSave,
        std::vector<QString> subscriptionIDsToDelete,
        std::function<void(const std::vector<DatabaseSubscription>&, const std::vector<QString>&,
                           const OptionalError&)>
            completion) = 0;
};

}  // namespace cloud
