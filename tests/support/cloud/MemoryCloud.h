#pragma once

// An in-memory cloud record service for tests: one MemoryCloudServer holds
// the data of every user, and each MemoryCloudContainer is one user's
// running application. It keeps the same rules as the real server
// (ownership, read-only participants, change tokens, atomic batches) and
// takes scripted faults: a failure of the next call of a kind, an error for
// one record, a network failure in the middle of a batch, duplicated change
// deliveries and pushes, and held (delayed) callbacks.
//
// Every callback runs on the container's worker thread.

#include "platform/cloud/CloudContainer.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace foundation {
class OperationQueue;
}

namespace cloud::testing {

enum class MemoryCall {
    accountStatus,
    fetchUserRecordID,
    fetchAllRecordZones,
    modifyRecordZones,
    fetchRecords,
    modifyRecords,
    fetchRecordZoneChanges,
    fetchAllSubscriptions,
    modifySubscriptions,
    createShareInvitation,
    fetchShareMetadata,
    acceptShares,
    removeShareParticipant,
};

class MemoryCloudContainer;

class MemoryCloudServer : public std::enable_shared_from_this<MemoryCloudServer> {
public:
    MemoryCloudServer();

    // Users must be added before their containers can sign in.
    void addUser(const QString& userName);
    std::unique_ptr<MemoryCloudContainer> container(const QString& userName,
                                                    const QString& assetFolder);

    // Scripted faults.
    void failNextCall(MemoryCall call, CloudError error, int times = 1);
    // The record's next fetch or save answers this error for it alone.
    void failRecord(const RecordID& recordID, CloudError error);
    // The next modify-records call stops with network failure (4) after
    // handling this many records; nothing of it is stored.
    void failModifyRecordsAfter(int records);
    void setAccountStatus(const QString& userName, AccountStatus status);
    void setDuplicateDelivery(bool duplicate);
    // At most this many changed records per zone before a token update.
    void setChangesPerBatch(int records);
    // While held, callbacks wait and are delivered by releaseCallbacks, in order.
    void holdCallbacks();
    void releaseCallbacks();
    // Blocks until this many callbacks are held.
    void waitForHeldCallbacks(std::size_t count);
    // Replaces the server by a restored copy: same data, new epoch.
    void restoreFromBackup();
    void setNow(std::function<QDateTime()> now);

    struct State;

private:
    friend class MemoryCloudContainer;
    friend class MemoryCloudDatabase;

    std::shared_ptr<State> m_state;
};

class MemoryCloudDatabase;

class MemoryCloudContainer : public CloudContainer {
public:
    ~MemoryCloudContainer() override;

    QString containerIdentifier() const override;
    void accountStatus(
        std::function<void(AccountStatus, const OptionalError&)> completion) override;
    void fetchUserRecordID(std::function<void(const std::optional<RecordID>&, const OptionalError&)>
                               completion) override;
    CloudDatabase& privateCloudDatabase() override;
    CloudDatabase& sharedCloudDatabase() override;
    void createShareInvitation(
        const RecordID& shareRecordID, const QString& participantUserName, int validForSeconds,
        std::function<void(const std::optional<QString>&, const OptionalError&)> completion)
        override;
    void removeShareParticipant(
        const RecordID& shareRecordID, const QString& participantUserName,
        std::function<void(const std::optional<Record>&, const OptionalError&)> completion)
        override;
    void fetchShareMetadata(
        const QString& invitationToken,
        std::function<void(const std::optional<ShareMetadata>&, const OptionalError&)> completion)
        override;
    void acceptShares(std::vector<ShareMetadata> metadatas,
                      std::function<void(const ShareMetadata&, const std::optional<Record>&,
                                         const OptionalError&)>
                          perShareCompletion,
                      std::function<void(const OptionalError&)> completion) override;
    void setNotificationHandler(
        std::function<void(const foundation::PlistDictionary&)> handler) override;

    struct Link;

private:
    friend class MemoryCloudServer;
    friend class MemoryCloudDatabase;

    MemoryCloudContainer(std::shared_ptr<MemoryCloudServer::State> state, QString userName,
                         QString assetFolder);
    // Runs the work on the worker; its callbacks go through deliver().
    void run(std::function<void()> work);
    void deliver(std::function<void()> callback);

    std::shared_ptr<MemoryCloudServer::State> m_state;
    std::shared_ptr<Link> m_link;
    QString m_userName;
    QString m_assetFolder;
    std::unique_ptr<foundation::OperationQueue> m_queue;
    std::unique_ptr<MemoryCloudDatabase> m_private;
    std::unique_ptr<MemoryCloudDatabase> m_shared;
};

}  // namespace cloud::testing
