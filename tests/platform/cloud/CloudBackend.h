#pragma once

// The backends the cloud conformance suite runs against, and blocking
// wrappers of the asynchronous calls so that test bodies read top to bottom.

#include "platform/cloud/CloudContainer.h"
#include "platform/cloud/PostgresCloud.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace cloudtest {

using namespace cloud;

class CloudBackend {
public:
    virtual ~CloudBackend() = default;
    // A new user of the service, with no data.
    virtual QString newUser() = 0;
    virtual std::unique_ptr<CloudContainer> container(const QString& user,
                                                      const QString& assetFolder) = 0;
    // Moves every open invitation past its expiry.
    virtual void expireInvitations() = 0;
    // The server comes back from a backup: same data, new epoch.
    virtual void restoreFromBackup() = 0;
    // How a user signs in to a real server; absent for the in-memory double.
    virtual std::optional<CloudAccount> account(const QString&) { return std::nullopt; }
    // Drops the server side of the user's connections, as a server restart would.
    virtual void dropConnections(const QString&) {}

    // "memory" or "postgres"; a backend that cannot start fails the test.
    static std::unique_ptr<CloudBackend> create(const std::string& name);
};

// Waits for the one call of a callback; a generous guard keeps a lost
// callback from hanging the run.
template <class... T>
class Reply {
public:
    Reply() : m_future(m_promise.get_future()) {}
    std::function<void(const T&...)> callback() {
        return [this](const T&... values) { m_promise.set_value(std::make_tuple(values...)); };
    }
    std::tuple<T...> get() {
        if (m_future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no reply from the cloud service";
            return {};
        }
        return m_future.get();
    }

private:
    std::promise<std::tuple<T...>> m_promise;
    std::future<std::tuple<T...>> m_future;
};

struct ModifyResult {
    std::vector<Record> saved;
    std::vector<RecordID> deleted;
    OptionalError error;
    std::map<RecordID, CloudError> perRecordErrors;
    bool callbacksOffMainThread = true;
};

struct ChangesResult {
    std::vector<Record> changed;
    std::vector<RecordID> deleted;
    std::optional<ServerChangeToken> token;
    OptionalError zoneError;
    OptionalError error;
};

std::optional<std::map<RecordZoneID, RecordZone>> fetchZones(CloudDatabase& database,
                                                             OptionalError* error = nullptr);
OptionalError saveZone(CloudDatabase& database, const QString& zoneName);
OptionalError deleteZone(CloudDatabase& database, const RecordZoneID& zoneID);
ModifyResult modify(CloudDatabase& database, std::vector<Record> save,
                    std::vector<RecordID> remove = {}, bool atomic = true,
                    RecordSavePolicy policy = RecordSavePolicy::ifServerRecordUnchanged);
std::pair<std::map<RecordID, Record>, OptionalError> fetch(CloudDatabase& database,
                                                           std::vector<RecordID> ids);
ChangesResult changes(
    CloudDatabase& database, const RecordZoneID& zoneID,
    std::optional<ServerChangeToken> since = std::nullopt,
    std::function<bool(const QString&, const QString&, qint64)> takesAssetInMemory = {});
OptionalError subscribe(CloudDatabase& database, const QString& subscriptionID);

}  // namespace cloudtest
