#pragma once

// A journal store in a temporary folder, opened with the application's model,
// for the benchmarks that measure work on stored events. A store that cannot
// be opened ends the benchmark at once.

#include "database/StoreModel.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

struct TemporaryStore {
    QTemporaryDir folder;
    std::unique_ptr<objectstore::PersistentContainer> container;
    objectstore::ManagedObjectContext* context = nullptr;

    TemporaryStore() {
        container = std::make_unique<objectstore::PersistentContainer>(StoreModel::containerName(),
                                                                       StoreModel::shared());
        if (!container->loadPersistentStore(folder.filePath("store.sqlite"))) {
            std::abort();
        }
        context = container->viewContext();
    }
};
