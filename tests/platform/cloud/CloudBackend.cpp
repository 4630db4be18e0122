#include "CloudBackend.h"

#include "platform/foundation/MainQueue.h"

namespace cloudtest {

std::optional<std::map<RecordZoneID, RecordZone>> fetchZones(CloudDatabase& database,
                                                             OptionalError* error) {
    Reply<std::optional<std::map<RecordZoneID, RecordZone>>, OptionalError> reply;
    database.fetchAllRecordZones(reply.callback());
    auto [zones, failure] = reply.get();
    if (error) {
        *error = failure;
    }
    return zones;
}

OptionalError saveZone(CloudDatabase& database, const QString& zoneName) {
    Reply<std::vector<RecordZone>, std::vector<RecordZoneID>, OptionalError> reply;
    database.modifyRecordZones({RecordZone{RecordZoneID{zoneName}}}, {}, reply.callback());
    return std::get<2>(reply.get());
}

OptionalError deleteZone(CloudDatabase& database, const RecordZoneID& zoneID) {
    Reply<std::vector<RecordZone>, std::vector<RecordZoneID>, OptionalError> reply;
    database.modifyRecordZones({}, {zoneID}, reply.callback());
    return std::get<2>(reply.get());
}

ModifyResult modify(CloudDatabase& database, std::vector<Record> save, std::vector<RecordID> remove,
                    bool atomic, RecordSavePolicy policy) {
    auto result = std::make_shared<ModifyResult>();
    Reply<std::vector<Record>, std::vector<RecordID>, OptionalError> reply;
    ModifyRecordsOperation operation;
    operation.recordsToSave = std::move(save);
    operation.recordIDsToDelete = std::move(remove);
    operation.atomic = atomic;
    operation.savePolicy = policy;
    operation.perRecordSaveCompletion = [result](const RecordID& id, const std::optional<Record>&,
                                                 const OptionalError& error) {
        if (error) {
            result->perRecordErrors.emplace(id, *error);
        }
        result->callbacksOffMainThread &= !foundation::MainQueue::isMainThread();
    };
    operation.completion = reply.callback();
    database.modifyRecords(std::move(operation));
    std::tie(result->saved, result->deleted, result->error) = reply.get();
    return *result;
}

std::pair<std::map<RecordID, Record>, OptionalError> fetch(CloudDatabase& database,
                                                           std::vector<RecordID> ids) {
    Reply<std::map<RecordID, Record>, OptionalError> reply;
    FetchRecordsOperation operation;
    operation.recordIDs = std::move(ids);
    operation.completion = reply.callback();
    database.fetchRecords(std::move(operation));
    auto [records, error] = reply.get();
    return {records, error};
}

ChangesResult changes(
    CloudDatabase& database, const RecordZoneID& zoneID, std::optional<ServerChangeToken> since,
    std::function<bool(const QString&, const QString&, qint64)> takesAssetInMemory) {
    auto result = std::make_shared<ChangesResult>();
    Reply<OptionalError> reply;
    FetchRecordZoneChangesOperation operation;
    operation.recordZoneIDs = {zoneID};
    operation.takesAssetInMemory = std::move(takesAssetInMemory);
    operation.previousServerChangeTokens[zoneID] = since;
    operation.recordWasChanged = [result](const Record& record) {
        result->changed.push_back(record);
    };
    operation.recordWithIDWasDeleted = [result](const RecordID& id, const QString&) {
        result->deleted.push_back(id);
    };
    operation.recordZoneChangeTokensUpdated =
        [result](const RecordZoneID&, const std::optional<ServerChangeToken>& token,
                 const std::optional<QByteArray>&) { result->token = token; };
    operation.recordZoneFetchCompletion =
        [result](const RecordZoneID&, const std::optional<ServerChangeToken>& token,
                 const std::optional<QByteArray>&, bool, const OptionalError& error) {
            result->token = token;
            result->zoneError = error;
        };
    operation.completion = reply.callback();
    database.fetchRecordZoneChanges(std::move(operation));
    result->error = std::get<0>(reply.get());
    return *result;
}

OptionalError subscribe(CloudDatabase& database, const QString& subscriptionID) {
    Reply<std::vector<DatabaseSubscription>, std::vector<QString>, OptionalError> reply;
    database.modifySubscriptions({DatabaseSubscription{subscriptionID, true}}, {},
                                 reply.callback());
    return std::get<2>(reply.get());
}

}  // namespace cloudtest
