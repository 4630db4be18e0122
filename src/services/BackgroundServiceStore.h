#pragma once

// The background work of the application: three serial operation queues of
// falling priority, and what is queued on them.
//
// So far it runs the device-calendar export ("exportToDeviceEventStore"): at
// launch, after every new persistent content change token and whenever the
// export rules change. The export's pending deletion requests (rules whose
// exported events are to be removed) are kept in the settings
// ("tovquel.calSyncDeletionRequests") until an export has removed their events
// and committed, so a failed or cancelled run, or quitting, loses none.
//
// Everything here belongs to the main thread, except the operations' blocks.

#include "devicecalendars/CalSyncSettings.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace objectstore {
class PersistentContainer;
}

class BackgroundServiceStore {
public:
    using DeletionRequestsCompletion =
        std::function<void(const std::vector<CalSyncDeletionRequest>& handled)>;

    static BackgroundServiceStore& shared();
    // Replaces the shared store by a new one (for tests).
    static void resetSharedForTesting();

    static QString exportToDeviceEventStoreOperationName() {
        return QStringLiteral("exportToDeviceEventStore");
    }
    static QString calSyncDeletionRequestsKey() {
        return QStringLiteral("tovquel.calSyncDeletionRequests");
    }

    BackgroundServiceStore();
    ~BackgroundServiceStore();
    BackgroundServiceStore(const BackgroundServiceStore&) = delete;
    BackgroundServiceStore& operator=(const BackgroundServiceStore&) = delete;

    foundation::OperationQueue& highPriorityQueue() { return m_highPriorityQueue; }
    foundation::OperationQueue& mediumPriorityQueue() { return m_mediumPriorityQueue; }
    foundation::OperationQueue& lowPriorityQueue() { return m_lowPriorityQueue; }

    // Cancels every operation of the name in all three queues.
    void cancelOperations(const QString& name);
    // Queues the operation on the queue its name belongs to (one operation at
    // a time per queue).
    void addToSequentialQueue(const QString& name, foundation::OperationQueue::Block block);

    // --- deletion requests
    std::vector<CalSyncDeletionRequest> calSyncDeletionRequests() const;
    void appendCalSyncDeletionRequest(const CalSyncDeletionRequest& request);
    // Removes, on the main queue, every pending request equal to a handled
    // one; requests added meanwhile stay.
    void removeHandledDeletionRequests(const std::vector<CalSyncDeletionRequest>& handled);

    // --- the calendar export (BackgroundServiceStoreCalSync.cpp)

    // Launch: queues everything the store runs.
    void startAllOperations();
    // A save of the journal: queues the export when the change token is new.
    void handlePersistentContentChange();
    // Cancels the running or waiting export and queues a new one with the
    // pending deletion requests; logs "No operation" when none can be made.
    void addExportToDeviceEventStoreOperation();
    // The export operation's block, or none without a loaded store. It first
    // removes what the deletion requests name, then exports every rule and
    // commits once; the completion gets the requests carried out, or none
    // when the run was cancelled, had no access or could not commit.
    static std::optional<foundation::OperationQueue::Block> makeExportToDeviceEventStoreOperation(
        const std::vector<CalSyncDeletionRequest>& deletionRequests,
        DeletionRequestsCompletion completion, const objectstore::PersistentContainer* container,
        std::optional<QString> calendarsRootPath = std::nullopt);

private:
    void storeDeletionRequests(const std::vector<CalSyncDeletionRequest>& requests);

    foundation::OperationQueue m_highPriorityQueue;
    foundation::OperationQueue m_mediumPriorityQueue;
    foundation::OperationQueue m_lowPriorityQueue;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
    QString m_lastPersistentContentChangeToken;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
