/*
 * Sets up a test fixture that points the standard user defaults at a plist in a fresh temporary
 * folder, resets the default notification centre and the shared store to that folder, and counts
 * each store change notification. A test calls loadStore first. It starts the store's sync and
 * runs pending events once, and every later helper reaches the data through the persistent
 * container's view context. addContentAndSyncState builds on addEvent to give three zones events,
 * server change tokens, incompatibility marks, linked identifiers and share records. It then
 * zeroes the counter, so a test counts only the notifications its own calls post.
 */
#pragma once

// The shared store, loaded in a temporary folder, with its own settings file
// and notification centre, and helpers that put owned and obtained content
// and the sync state of three zones (the user's own, _ann's and _bob's) in
// place.

#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"
#include "sync/CloudKitStoreSync.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

#include <gtest/gtest.h>

class CloudKitStoreSyncFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        foundation::UserDefaults::resetStandardForTesting(folder.filePath("defaults.plist"));
        foundation::NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.path());
        // The observer is added after the centre has been reset, so it is registered on the fresh
        // default centre rather than on the one being discarded.
        foundation::NotificationCenter::defaultCenter().addObserver(
            CloudKitStore::didChangeNotification(),
            [this](const foundation::Notification&) { ++changeNotifications; });
    }
    // Undoes SetUp in reverse order: store, then centre, then defaults.
    void TearDown() override {
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
        foundation::UserDefaults::resetStandardForTesting();
    }

    static CloudKitStore& store() { return CloudKitStore::shared(); }
    // These return by value, yet tests write through one call and read through the next, so the
    // tests rely on no state held inside the returned object itself.
    static CloudKitStoreSync sync() { return CloudKitStoreSync::shared(); }
    static SettingsStore settings() { return SettingsStore::standard(); }
    // Only valid after loadStore, since it goes through the persistent container.
    objectstore::ManagedObjectContext& context() {
        return *store().persistentContainer()->viewContext();
    }

    // Fills one batch of the container's kind with the waiting events: the
    // identifiers it took, sorted, and whether it reached its item limit.
    template <class BatchContainer>
    std::pair<QStringList, bool> filledEventBatch() {
        BatchContainer container;
        container.fill(EventManagedObject::syncableClassInstance(), context(),
                       CloudKitStoreSync::zoneID());
        QStringList identifiers;
        for (const auto& [recordID, item] : container.items) {
            // section with index 1 keeps only the field after the first dot, so a record name such
            // as "X.E1" yields "E1".
            identifiers << recordID.recordName.section(QLatin1Char('.'), 1);
        }
        // Sorting makes the result independent of the order in which the container holds its
        // items.
        identifiers.sort();
        return {identifiers, container.reachedItemsLimit};
    }

    void loadStore() {
        store().startStoreSync();
        QCoreApplication::processEvents();
        ASSERT_NE(store().persistentContainer(), nullptr);
        // Start-up notifications are not counted against the test.
        changeNotifications = 0;
    }

    // An event of the user's own (no sharing user name) or of a share's owner.
    std::shared_ptr<EventManagedObject> addEvent(const QString& identifier,
                                                 const QString& sharingUserName = {}) {
        auto event = std::dynamic_pointer_cast<EventManagedObject>(
            context().insertNewObject(EventManagedObject::entityName()));
        event->setRawEventIdentifier(identifier);
        event->setRawStatus(QStringLiteral("PLA"));
        event->setRawSharingUserName(sharingUserName);
        // The access level follows the sharing user name: an empty name gives "owned", and any
        // other name gives "sharedReadOnly".
        event->setRawAccessLevel(sharingUserName.isEmpty() ? QStringLiteral("owned")
                                                           : QStringLiteral("sharedReadOnly"));
        event->setRawUploadNeed(QString());
        // A known tag such as "tag-ANN" lets tests tell whether an operation cleared or kept the
        // change tag. The object is inserted but not saved.
        event->setRawChangeTag(QStringLiteral("tag-") + identifier);
        return event;
    }

    QStringList eventIdentifiers() {
        QStringList identifiers;
        const auto objects = context().fetch(EventManagedObject::fetchRequest());
        for (const auto& object : objects.value()) {
            // An event without an identifier is listed as an empty string.
            identifiers << static_cast<EventManagedObject&>(*object).rawEventIdentifier().value_or(
                "");
        }
        identifiers.sort();
        return identifiers;
    }

    // Owned event OWN, _ann's ANN and _bob's BOB, saved; and the sync state of
    // the three zones.
    void addContentAndSyncState() {
        addEvent("OWN");
        addEvent("ANN", "_ann");
        addEvent("BOB", "_bob");
        // An ASSERT inside a void helper returns from this helper only, so the calling test goes
        // on after a failed save.
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
        for (const QString& owner :
             {cloud::currentUserDefaultName(), QString("_ann"), QString("_bob")}) {
            // Each zone gets its own token, such as "t-_ann", so the tests can check zone by zone
            // which tokens a purge forgets.
            settings().setServerChangeToken(cloud::ServerChangeToken("t-" + owner.toUtf8()),
                                            CloudKitStoreSync::zoneID(owner));
            store().incompatibleElementByZoneID[CloudKitStoreSync::zoneID(owner)] =
                CloudKitStore::IncompatibleElement::newerVersionContentRecord;
        }
        sync().setLinkedUserName("_me");
        sync().setLinkedMasterRecordUniqueIdentifier("M-1");
        sync().setLinkedShareRecordUniqueIdentifiersByUserName({{"_ann", "S-A"}, {"_bob", "S-B"}});
        sync().setLastCorrectSyncDate(foundation::Date(100));
        const cloud::RecordID masterID{"MASTER", CloudKitStoreSync::zoneID()};
        store().privateMasterZone = cloud::RecordZone{CloudKitStoreSync::zoneID()};
        store().privateMasterRecord = cloud::Record("MasterRecord", masterID);
        // The private share record lives in the user's own zone and points at the master record.
        store().privateShareRecord = cloud::Record::makeShare(
            masterID, {"MasterShare.Version2", CloudKitStoreSync::zoneID()});
        for (const QString& owner : {QString("_ann"), QString("_bob")}) {
            const cloud::RecordID shareID{"MasterShare.Version2", CloudKitStoreSync::zoneID(owner)};
            // Each obtained share is keyed by its owner and lies in that owner's zone.
            store().obtainedShareRecordsByUserName[owner] =
                cloud::Record::makeShare({"MASTER", shareID.zoneID}, shareID);
        }
        // Pending metadata for _carl, a zone with no content, lets tests see whether this map is
        // cleared.
        store().pendingShareMetadataByShareRecordID[{"S", CloudKitStoreSync::zoneID("_carl")}] =
            cloud::ShareMetadata{};
        changeNotifications = 0;
    }

    bool hasToken(const QString& owner) {
        return settings().serverChangeToken(CloudKitStoreSync::zoneID(owner)).has_value();
    }
    bool isIncompatible(const QString& owner) {
        return store().incompatibleElementByZoneID.contains(CloudKitStoreSync::zoneID(owner));
    }

    // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir folder;
    int changeNotifications = 0;
};
