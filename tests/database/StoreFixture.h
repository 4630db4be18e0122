/*
 * Gives each test a persistent container of the application's model whose store file lives in a
 * fresh temporary folder, plus that container's view context. SetUp has to run before the insert
 * helpers, because they create their objects in that context. The folder and the container belong
 * to the fixture and last for the whole test.
 */
#pragma once

// A store of the application's model in a temporary folder, loaded and ready,
// with helpers to insert Event and Person objects into a context.

#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"
#include "database/StoreModel.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class StoreFixture : public ::testing::Test {
public:
    void SetUp() override {
        // Stops the test here if the temporary folder could not be made, since the store path
        // below is built inside it.
        ASSERT_TRUE(folder.isValid());
        container = std::make_unique<objectstore::PersistentContainer>(StoreModel::containerName(),
                                                                       StoreModel::shared());
        const auto loaded = container->loadPersistentStore(folder.filePath("store.sqlite"));
        // On failure the container's error text is added to the assertion message.
        ASSERT_TRUE(loaded) << loaded.error().toStdString();
        // The context is not owned by the fixture; it comes from the container and is used only
        // while the container exists.
        context = container->viewContext();
    }

    std::shared_ptr<EventManagedObject> insertEvent(
        const QString& identifier, const QString& status = QStringLiteral("PLA"),
        const std::optional<QString>& accessLevel = QStringLiteral("owned")) {
        // dynamic_pointer_cast gives null when the inserted object is not an EventManagedObject;
        // the setters below rely on the model mapping "Event" to that class.
        auto event =
            std::dynamic_pointer_cast<EventManagedObject>(context->insertNewObject("Event"));
        event->setRawEventIdentifier(identifier);
        event->setRawStatus(status);
        // Passing std::nullopt leaves the event with no access level instead of the "owned"
        // default.
        event->setRawAccessLevel(accessLevel);
        return event;
    }

    std::shared_ptr<PersonManagedObject> insertPerson(
        const QString& identifier,
        const std::optional<QString>& accessLevel = QStringLiteral("owned")) {
        auto person =
            std::dynamic_pointer_cast<PersonManagedObject>(context->insertNewObject("Person"));
        person->setRawPersonIdentifier(identifier);
        person->setRawAccessLevel(accessLevel);
        return person;
    }

    QTemporaryDir folder;
    std::unique_ptr<objectstore::PersistentContainer> container;
    objectstore::ManagedObjectContext* context = nullptr;
};
