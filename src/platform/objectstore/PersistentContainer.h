#pragma once

// The store of one model in one SQLite file: loads (creates, checks and
// migrates) the file, owns the main-thread view context and makes private
// contexts for background work, each with its own connection. The file is in
// WAL mode, so readers never wait for a writer and writers queue behind one
// another (busy timeout).
//
// The schema follows the model: a table per entity, a column per attribute,
// an index per indexed attribute and per compound index; tables, columns and
// indexes the file lacks are added at every load. Numbered migrations then run in order, each in
// its own transaction that also records its number (PRAGMA user_version); a migration must be safe
// to run again on a file it already changed. The store's own layout (a version column in every
// table, for the contexts' conflict checks) follows numbered revisions of its own, recorded in the
// file.
//
// An existing file is checked through a read-only connection before it is
// opened for writing, so a file that is damaged or another program's is
// refused without touching it, its journal or its WAL file.

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/Result.h"
#include "platform/objectstore/StoreCoordinator.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace objectstore {

class SqliteDatabase;

struct SchemaMigration {
    int version = 0;  // from 1 upward
    QString name;
    std::function<Status(SqliteDatabase&)> apply;
};

class PersistentContainer {
public:
    PersistentContainer(QString name, std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentContainer();
    PersistentContainer(const PersistentContainer&) = delete;
    PersistentContainer& operator=(const PersistentContainer&) = delete;

    const QString& name() const { return m_name; }
    const ManagedObjectModel& model() const { return *m_model; }
    // The store's file name in its folder: the container's name + ".sqlite".
    QString storeFileName() const;

    // Set before loading.
    void setMigrations(std::vector<SchemaMigration> migrations);

    // Opens or creates the store file at the path (and its folder), then
    // builds the schema and runs the migrations. A file that is damaged or no
    // store of ours gives an error and stays as it is. Call on the main thread:
    // the view context belongs to the calling thread.
    Status loadPersistentStore(const QString& path);
    bool isLoaded() const { return m_coordinator != nullptr; }
    QString storePath() const;
    // The highest migration number the file has seen; 0 before loading.
    int schemaVersion() const { return m_schemaVersion; }

    // The main-thread context; none before the store is loaded.
    ManagedObjectContext* viewContext() const { return m_viewContext.get(); }
    // A new private context; none before the store is loaded.
    std::shared_ptr<ManagedObjectContext> newBackgroundContext() const;
    // Runs the block on a new private context's queue.
    void performBackgroundTask(std::function<void(ManagedObjectContext&)> block) const;

    // See WriteHook. Applies to every context of the container.
    void setWriteHook(WriteHook hook);

private:
    Status buildSchema(SqliteDatabase& database);
    Status migrate(SqliteDatabase& database);

    const QString m_name;
    const std::shared_ptr<const ManagedObjectModel> m_model;
    std::vector<SchemaMigration> m_migrations;
    WriteHook m_pendingHook;
    std::shared_ptr<StoreCoordinator> m_coordinator;
    std::unique_ptr<ManagedObjectContext> m_viewContext;
    int m_schemaVersion = 0;
};

}  // namespace objectstore
