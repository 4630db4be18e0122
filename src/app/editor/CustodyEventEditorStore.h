#pragma once

// What the event editor reads from and writes to the store, in one small
// interface: the application backs it with the shared CloudKitStore; tests
// use the real store in a temporary folder and override single operations
// (a write that fails, a held lock date).

#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateInterval.h"
#include "platform/foundation/Decimal.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class CloudKitStore;
namespace objectstore {
class ManagedObjectContext;
}

class CustodyEventEditorStore {
public:
    virtual ~CustodyEventEditorStore() = default;

    // The stored event of the identifier (with its attachments when asked);
    // none when absent or when the store has not loaded.
    virtual std::optional<CustodyEvent> event(const QString& identifier, bool withAttachments) = 0;
    // The readable persons, caregivers first, then children.
    virtual std::vector<CustodyPerson> persons() = 0;
    // Each sharing user's persons ("" for the user's own), caregivers first.
    virtual std::map<QString, std::vector<CustodyPerson>> primaryPersonsBySharingUserName() = 0;
    // The stored occurrences of the series that are no longer generated ones.
    virtual std::vector<CustodyEvent> editedOccurrences(const CustodyEvent& recurringEvent) = 0;
    // The events (every status but removed and deleted) overlapping the interval.
    virtual std::vector<CustodyEvent> events(const foundation::DateInterval& interval) = 0;
    // The distinct titles of stored events of the type, ascending.
    virtual QStringList proposedTitles(const CustodyEvent& event) = 0;
    // The distinct amounts of stored events of the type (and title), ascending.
    virtual std::vector<foundation::Decimal> proposedAmounts(const CustodyEvent& event,
                                                             bool matchingTitle) = 0;

    // Inserts or updates the event; false when nothing was written or the
    // save failed.
    virtual bool updateOrInsertEvent(const CustodyEvent& event, bool saveAndSync,
                                     int syncDelaySeconds) = 0;
    // Deletes the event; false when it was not deleted.
    virtual bool deleteEvent(const CustodyEvent& event, bool saveAndSync) = 0;
    // Saves pending changes posting the change notification, cancels a
    // pending delayed pass and starts a pass at once; false when the save failed.
    virtual bool saveAndSyncNow() = 0;

    virtual QString persistentContentChangeToken() = 0;
    // Set while a synchronisation pass transfers records.
    virtual std::optional<foundation::Date> userInitiatedContentChangesLockDate() = 0;

    // Calls the callback after every change notification of the store until
    // the returned token is handed to removeObserver.
    virtual std::uint64_t addChangeObserver(std::function<void()> callback) = 0;
    virtual void removeObserver(std::uint64_t token) = 0;
};

// The editor store over a CloudKitStore (the shared one by default) and the
// default notification centre.
class CloudKitEditorStore : public CustodyEventEditorStore {
public:
    explicit CloudKitEditorStore(CloudKitStore* store = nullptr);

    std::optional<CustodyEvent> event(const QString& identifier, bool withAttachments) override;
    std::vector<CustodyPerson> persons() override;
    std::map<QString, std::vector<CustodyPerson>> primaryPersonsBySharingUserName() override;
    std::vector<CustodyEvent> editedOccurrences(const CustodyEvent& recurringEvent) override;
    std::vector<CustodyEvent> events(const foundation::DateInterval& interval) override;
    QStringList proposedTitles(const CustodyEvent& event) override;
    std::vector<foundation::Decimal> proposedAmounts(const CustodyEvent& event,
                                                     bool matchingTitle) override;
    bool updateOrInsertEvent(const CustodyEvent& event, bool saveAndSync,
                             int syncDelaySeconds) override;
    bool deleteEvent(const CustodyEvent& event, bool saveAndSync) override;
    bool saveAndSyncNow() override;
    QString persistentContentChangeToken() override;
    std::optional<foundation::Date> userInitiatedContentChangesLockDate() override;
    std::uint64_t addChangeObserver(std::function<void()> callback) override;
    void removeObserver(std::uint64_t token) override;

protected:
    CloudKitStore& store() const;
    objectstore::ManagedObjectContext* viewContext(const QString& function) const;

private:
    CloudKitStore* m_store;
};
