/*
 * Gives each test a fresh journal in its own temporary folder: SetUp resets the notification
 * centre, points the shared store at the folder, installs an empty string table and starts the
 * store, and TearDown undoes these after closing the windows. The static helpers write through the
 * shared store and save with notifications posted, and failSaves installs a write hook that
 * TearDown removes.
 */
#pragma once

// A loaded journal in a temporary folder with the environment pinned and the
// string table empty (texts show as their keys), and helpers that store
// persons and events as another window or another device would.

#include "core/Localization.h"
#include "core/StringTable.h"
#include "database/CloudKitStore.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

class PeopleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder that could not be made stops the test before anything is reset.
        ASSERT_TRUE(folder.isValid());
        foundation::NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.path());
        Localization::setActiveTable(std::make_shared<const StringTable>());
        store().startStoreSync();
        // Processes pending events once so work posted during startup runs before the container is
        // checked.
        QCoreApplication::processEvents();
        ASSERT_NE(store().persistentContainer(), nullptr);
    }

    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->close();
        }
        // Delivers pending deferred deletions so objects scheduled with deleteLater go before the
        // store is reset.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Removes a failSaves hook before the store is reset.
        store().persistentContainer()->setWriteHook({});
        Localization::reset();
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
    }

    static CloudKitStore& store() { return CloudKitStore::shared(); }

    // Stores a new person and posts the change; the stored copy.
    static CustodyPerson addPerson(const QString& nick, CustodyPersonType type,
                                   RecordAccessLevel access = RecordAccessLevel::owned,
                                   qint64 colorIndex = 3) {
        CustodyPerson person = CustodyPerson::initNew(type);
        person.nick = nick;
        person.name = nick + QStringLiteral(" Example");
        person.accessLevel = access;
        person.colorEncoded.index = colorIndex;
        if (access != RecordAccessLevel::owned) {
            person.sharingUserName = QStringLiteral("other-parent");
        }
        EXPECT_TRUE(store().updateOrInsertPerson(person, std::nullopt, false));
        EXPECT_TRUE(store().savePersistentContentChangesPostingNotification(true));
        // Reads the person back so the caller sees what was saved; if it is not found, the local
        // copy is returned.
        return stored(person.identifier).value_or(person);
    }

    static std::optional<CustodyPerson> stored(const QString& identifier) {
        // A linear search over every person; no match gives nullopt.
        for (const CustodyPerson& person : store().persons(PersonScope::all)) {
            if (person.identifier == identifier) {
                return person;
            }
        }
        return std::nullopt;
    }

    // An event naming the person as caregiver.
    static void addEventNaming(const CustodyPerson& person) {
        CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, QStringLiteral("E1"));
        event.caregiver = person.identifier;
        event.status = CustodyEventStatus::planned;
        event.plannedDateFrom = foundation::now();
        // The event spans one hour from the pinned current time.
        event.plannedDateTo = foundation::now() + 3600.0;
        event.alignRelatedProperties();
        EXPECT_TRUE(store().updateOrInsertEvent(event, false, 0));
        EXPECT_TRUE(store().savePersistentContentChangesPostingNotification(true));
    }

    // Every save of the journal fails until the hook is removed.
    static void failSaves() {
        store().persistentContainer()->setWriteHook(
            [](const objectstore::ManagedObject&, objectstore::WriteOperation) {
                // Every write of every object fails with this message.
                return std::optional<QString>(QStringLiteral("disk full"));
            });
    }

    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
};
