#pragma once

// Stand-ins for what the month calendar reads: a journal in memory that
// counts its fetches and records its reads, and device event requests that
// are recorded instead of run; and, for tests that read a real journal, the
// shared store opened in a folder.

#include "app/maincalendar/MainCalendarViewController.h"

#include "database/CloudKitStore.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class MemoryJournal : public MainCalendarStore {
public:
    QString token = QStringLiteral("T1");
    std::vector<CustodyPerson> storedPersons;
    std::vector<CustodyEvent> storedEvents;
    int personsCalls = 0;
    int eventsCalls = 0;
    std::optional<foundation::DateInterval> lastInterval;
    // Each read of one event: its identifier and whether attachments were asked for.
    std::vector<std::pair<QString, bool>> reads;

    QString persistentContentChangeToken() const override { return token; }
    std::vector<CustodyPerson> persons() override {
        ++personsCalls;
        return storedPersons;
    }
    std::vector<CustodyEvent> events(const foundation::DateInterval& interval) override {
        ++eventsCalls;
        lastInterval = interval;
        return storedEvents;
    }
    std::vector<CustodyEvent> editedOccurrences(const CustodyEvent&) override { return {}; }
    // A read with attachments gives the event its (empty) attachment container.
    std::optional<CustodyEvent> event(const QString& identifier, bool withAttachments) override {
        reads.emplace_back(identifier, withAttachments);
        for (const CustodyEvent& stored : storedEvents) {
            if (stored.identifier == identifier) {
                CustodyEvent copy = stored;
                if (withAttachments) {
                    copy.blobContainer = BlobContainer{};
                }
                return copy;
            }
        }
        return std::nullopt;
    }
    bool refusesUserChanges() const override { return false; }
    bool updateOrInsertEvent(const CustodyEvent&, bool, int) override { return false; }
};

class RecordingDeviceRequests : public DeviceEventRequests {
public:
    std::vector<DeviceEventStoreRequest> registered;
    QStringList unregistered;
    void registerRequest(const DeviceEventStoreRequest& request) override {
        registered.push_back(request);
    }
    void unregisterRequest(const QString& identifier) override { unregistered.append(identifier); }
};

// The shared store opened in the folder as a start opens it, with a fresh
// notification centre; null when it did not load.
inline CloudKitStore* openSharedStore(const QString& folder) {
    foundation::NotificationCenter::resetDefaultForTesting();
    CloudKitStore::resetSharedForTesting(folder);
    CloudKitStore& store = CloudKitStore::shared();
    store.startStoreSync();
    QCoreApplication::processEvents();
    return store.persistentContainer() ? &store : nullptr;
}
