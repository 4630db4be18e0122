#include "app/editor/CustodyEventEditorStore.h"

#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"

#include "platform/foundation/Log.h"

#include "platform/foundation/NotificationCenter.h"

CloudKitEditorStore::CloudKitEditorStore(CloudKitStore* store) : m_store(store) {}

CloudKitStore& CloudKitEditorStore::store() const {
    return m_store ? *m_store : CloudKitStore::shared();
}

std::optional<CustodyEvent> CloudKitEditorStore::event(const QString& identifier,
                                                       bool withAttachments) {
    return store().event(identifier, withAttachments);
}
std::vector<CustodyPerson> CloudKitEditorStore::persons() {
    return store().persons(PersonScope::primary);
}
std::map<QString, std::vector<CustodyPerson>>
CloudKitEditorStore::primaryPersonsBySharingUserName() {
    return store().primaryPersonsBySharingUserName();
}
std::vector<CustodyEvent> CloudKitEditorStore::editedOccurrences(
    const CustodyEvent& recurringEvent) {
    return store().editedOccurrences(recurringEvent);
}
std::vector<CustodyEvent> CloudKitEditorStore::events(const foundation::DateInterval& interval) {
    return store().events(EventScope::all, interval, std::nullopt, std::nullopt, std::nullopt);
}
QStringList CloudKitEditorStore::proposedTitles(const CustodyEvent& event) {
    return store().proposedTitles(event);
}
std::vector<foundation::Decimal> CloudKitEditorStore::proposedAmounts(const CustodyEvent& event,
                                                                      bool matchingTitle) {
    return store().proposedAmounts(event, matchingTitle);
}
bool CloudKitEditorStore::updateOrInsertEvent(const CustodyEvent& event, bool saveAndSync,
                                              int syncDelaySeconds) {
    return store().updateOrInsertEvent(event, saveAndSync, syncDelaySeconds);
}
bool CloudKitEditorStore::deleteEvent(const CustodyEvent& event, bool saveAndSync) {
    return store().deleteEvent(event, saveAndSync);
}
bool CloudKitEditorStore::saveAndSyncNow() { return store().saveAndScheduleSync(0); }
QString CloudKitEditorStore::persistentContentChangeToken() {
    return store().persistentContentChangeToken();
}
std::optional<foundation::Date> CloudKitEditorStore::userInitiatedContentChangesLockDate() {
    return store().userInitiatedContentChangesLockDate();
}
std::uint64_t CloudKitEditorStore::addChangeObserver(std::function<void()> callback) {
    return foundation::NotificationCenter::defaultCenter().addObserver(
        CloudKitStore::didChangeNotification(),
        [callback = std::move(callback)](const foundation::Notification&) { callback(); });
}
void CloudKitEditorStore::removeObserver(std::uint64_t token) {
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}
