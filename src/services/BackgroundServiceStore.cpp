#include "services/BackgroundServiceStore.h"

#include "core/Log.h"
#include "database/CloudKitStore.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "platform/foundation/UserDefaults.h"

#include <mutex>

using foundation::OperationQueue;
using foundation::PlistArray;
using foundation::PlistValue;
using foundation::QualityOfService;

namespace {

std::unique_ptr<BackgroundServiceStore>& sharedInstance() {
    static std::unique_ptr<BackgroundServiceStore> instance;
    return instance;
}

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

BackgroundServiceStore& BackgroundServiceStore::shared() {
    std::lock_guard lock(sharedMutex());
    if (!sharedInstance()) {
        sharedInstance() = std::make_unique<BackgroundServiceStore>();
    }
    return *sharedInstance();
}

void BackgroundServiceStore::resetSharedForTesting() {
    std::unique_ptr<BackgroundServiceStore> old;
    std::lock_guard lock(sharedMutex());
    old.swap(sharedInstance());
}

BackgroundServiceStore::BackgroundServiceStore()
    : m_highPriorityQueue(QStringLiteral("BackgroundServiceStore.high"),
                          QualityOfService::userInitiated),
      m_mediumPriorityQueue(QStringLiteral("BackgroundServiceStore.medium"),
                            QualityOfService::utility),
      m_lowPriorityQueue(QStringLiteral("BackgroundServiceStore.low"),
                         QualityOfService::background) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(
        CalSyncSettings::changeNotificationName(),
        [this](const foundation::Notification&) { addExportToDeviceEventStoreOperation(); }));
    m_observers.push_back(center.addObserver(
        CloudKitStore::didChangeNotification(),
        [this](const foundation::Notification&) { handlePersistentContentChange(); }));
}

BackgroundServiceStore::~BackgroundServiceStore() {
    for (auto token : m_observers) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
    for (OperationQueue* queue :
         {&m_highPriorityQueue, &m_mediumPriorityQueue, &m_lowPriorityQueue}) {
        queue->cancelAllOperations();
    }
    // The queues' destructors wait for what runs.
}

void BackgroundServiceStore::cancelOperations(const QString& name) {
    for (OperationQueue* queue :
         {&m_highPriorityQueue, &m_mediumPriorityQueue, &m_lowPriorityQueue}) {
        queue->cancelOperations(name);
    }
}

void BackgroundServiceStore::addToSequentialQueue(const QString& name,
                                                  OperationQueue::Block block) {
    m_mediumPriorityQueue.addOperation(name, std::move(block));
}

std::vector<CalSyncDeletionRequest> BackgroundServiceStore::calSyncDeletionRequests() const {
    std::vector<CalSyncDeletionRequest> requests;
    const std::optional<PlistValue> stored =
        foundation::UserDefaults::standard().object(calSyncDeletionRequestsKey());
    if (!stored) {
        return requests;
    }
    if (!stored->array()) {
        LOG_ERROR(QStringLiteral("Unable to read the pending deletion requests"),
                  QStringLiteral("calSyncDeletionRequests"));
        return requests;
    }
    for (const PlistValue& item : *stored->array()) {
        if (auto request = CalSyncDeletionRequest::fromPropertyList(item)) {
            requests.push_back(std::move(*request));
        } else {
            LOG_ERROR(QStringLiteral("Unable to decode a deletion request; skipping it"),
                      QStringLiteral("calSyncDeletionRequests"));
        }
    }
    return requests;
}

void BackgroundServiceStore::storeDeletionRequests(
    const std::vector<CalSyncDeletionRequest>& requests) {
    PlistArray items;
    for (const CalSyncDeletionRequest& request : requests) {
        if (auto item = request.toPropertyList()) {
            items.push_back(std::move(*item));
        }
    }
    foundation::UserDefaults::standard().set(PlistValue(std::move(items)),
                                             calSyncDeletionRequestsKey());
}

void BackgroundServiceStore::appendCalSyncDeletionRequest(const CalSyncDeletionRequest& request) {
    std::vector<CalSyncDeletionRequest> requests = calSyncDeletionRequests();
    requests.push_back(request);
    storeDeletionRequests(requests);
}

void BackgroundServiceStore::removeHandledDeletionRequests(
    const std::vector<CalSyncDeletionRequest>& handled) {
    std::weak_ptr<int> alive = m_lifetime;
    foundation::MainQueue::async([this, alive, handled] {
        if (!alive.lock() || handled.empty()) {
            return;
        }
        std::vector<CalSyncDeletionRequest> requests = calSyncDeletionRequests();
        std::erase_if(requests, [&handled](const CalSyncDeletionRequest& request) {
            return std::find(handled.begin(), handled.end(), request) != handled.end();
        });
        storeDeletionRequests(requests);
    });
}
